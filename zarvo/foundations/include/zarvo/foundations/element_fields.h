#pragma once

// The fields of an element kind as the element's header declares them, one constant per
// field, through which element code reads them:
//
//   struct QuoteElem {
//     static constexpr ElementKey kKey = element_key("quote");
//     static const ElementDescriptor kElem;
//     Settable<bool> block;
//     Content body;
//   };
//   namespace quote {
//   inline constexpr SettableField<&QuoteElem::block> block{&QuoteElem::kElem, 0, [] { return false; }};
//   (a field whose values combine along the chain is a FoldedField, with its fold last)
//   inline constexpr RequiredField<&QuoteElem::body> body{1};
//   }
//   ... quote::block.get(elem, styles) ...   // own value, else the chain's, else the default
//
// The kind's source file lists these constants with names, docs and argument forms
// (element_decl.h); every routine of the kind is made from that list.

#include <cstdint>
#include <type_traits>

#include "zarvo/foundations/field_value.h"
#include "zarvo/foundations/property.h"
#include "zarvo/foundations/styles.h"

namespace zarvo {

enum class FieldKind : std::uint8_t {
  Required,     // always present, stored
  Settable,     // stored when given; else read from the style chain
  StyleOnly,    // only ever a style property (a set rule or the engine writes it)
  Internal,     // stored, set by the engine only; never shown by field access
  Synthesized,  // stored once the engine fills it in; shown when present
  Reserved,     // a numbered name whose behaviour the kind's module has not declared yet
};

namespace detail {
template <class M>
struct MemberOf;
template <class C, class T>
struct MemberOf<T C::*> {
  using Class = C;
  using Type = T;
};
template <class T>
struct SettableInner;
template <class T>
struct SettableInner<Settable<T>> {
  using Type = T;
};
}  // namespace detail

template <auto M>
struct RequiredField {
  static constexpr FieldKind kKind = FieldKind::Required;
  static constexpr auto kMember = M;
  using Elem = typename detail::MemberOf<decltype(M)>::Class;
  using Type = typename detail::MemberOf<decltype(M)>::Type;
  FieldId id;
  const Type& get(const Elem& e) const noexcept { return e.*M; }
};

template <auto M, bool Folded = false>
struct SettableField {
  static constexpr FieldKind kKind = FieldKind::Settable;
  static constexpr bool kFolded = Folded;
  static constexpr auto kMember = M;
  using Elem = typename detail::MemberOf<decltype(M)>::Class;
  using Type = typename detail::SettableInner<typename detail::MemberOf<decltype(M)>::Type>::Type;
  const ElementDescriptor* element;
  FieldId id;
  Type (*dflt)();
  // How a folded field combines the values of the chain (inner, outer) instead of replacing.
  Type (*fold)(Type inner, Type outer) = nullptr;

  // The element's own value, else the chain's (folded with it), else the default.
  Type get(const Elem& e, const StyleChain& styles) const { return lookup((e.*M).get(), styles); }
  // The chain's value alone.
  Type get(const StyleChain& styles) const { return lookup(nullptr, styles); }
  Type lookup(const Type* own, const StyleChain& styles) const {
    if constexpr (Folded) {
      return style_get_folded<Type>(styles, *element, id, own, dflt, fold);
    } else {
      return style_get<Type>(styles, *element, id, own, dflt);
    }
  }
  Property property(Type value) const { return property_new(*element, id, std::move(value)); }
};

// The process-wide default of a field read by reference: built on first use, by one thread
// while others wait, and never changed.
template <const auto& F>
const auto& style_default_cell() {
  static const auto value = F.dflt();
  return value;
}
// The own value, else the chain's, else the default, without copying (for fields holding
// large or shared values: font lists, numberings, track lists, content).
template <const auto& F>
const auto& style_get_ref(const typename std::remove_cvref_t<decltype(F)>::Elem& e, const StyleChain& styles) {
  using T = typename std::remove_cvref_t<decltype(F)>::Type;
  return style_get_ref<T>(styles, *F.element, F.id, (e.*F.kMember).get(), &style_default_cell<F>);
}
template <const auto& F>
const auto& style_get_ref(const StyleChain& styles) {
  using T = typename std::remove_cvref_t<decltype(F)>::Type;
  return style_get_ref<T>(styles, *F.element, F.id, nullptr, &style_default_cell<F>);
}

// A settable field whose values combine along the chain.
template <auto M>
using FoldedField = SettableField<M, true>;

// A field that exists only as style properties. `internal` ones are written by the engine
// (no argument, no parameter) and never shown by field access.
template <class T, bool Folded = false>
struct StyleField {
  static constexpr FieldKind kKind = FieldKind::StyleOnly;
  static constexpr bool kFolded = Folded;
  using Type = T;
  const ElementDescriptor* element;
  FieldId id;
  T (*dflt)();
  T (*fold)(T inner, T outer) = nullptr;
  bool internal = false;

  T get(const StyleChain& styles) const { return lookup(nullptr, styles); }
  T lookup(const T* own, const StyleChain& styles) const {
    if constexpr (Folded) {
      return style_get_folded<T>(styles, *element, id, own, dflt, fold);
    } else {
      return style_get<T>(styles, *element, id, own, dflt);
    }
  }
  Property property(T value) const { return property_new(*element, id, std::move(value)); }
};
template <class T>
using FoldedStyleField = StyleField<T, true>;

// Stored, written by the engine only (a document's children). The member may be a Settable.
template <auto M>
struct InternalField {
  static constexpr FieldKind kKind = FieldKind::Internal;
  static constexpr auto kMember = M;
  using Elem = typename detail::MemberOf<decltype(M)>::Class;
  using Type = typename detail::MemberOf<decltype(M)>::Type;
  FieldId id;
  const Type& get(const Elem& e) const noexcept { return e.*M; }
};

// Stored in a Settable once the engine computed it (the lines of highlighted raw text).
template <auto M>
struct SynthesizedField {
  static constexpr FieldKind kKind = FieldKind::Synthesized;
  static constexpr auto kMember = M;
  using Elem = typename detail::MemberOf<decltype(M)>::Class;
  using Type = typename detail::SettableInner<typename detail::MemberOf<decltype(M)>::Type>::Type;
  FieldId id;
  const Type* get(const Elem& e) const noexcept { return (e.*M).get(); }
};

struct ReservedField {
  static constexpr FieldKind kKind = FieldKind::Reserved;
  FieldId id;
};

// Folds shared by many fields.
// The outer value comes by value, so a fold can grow it in place: folding a long chain of
// lists stays linear.
template <class T>
T fold_sum(T inner, T outer) {
  return inner + outer;
}
// Lists: the outer items, then the inner ones.
template <class T>
CowVec<T> fold_concat(CowVec<T> inner, CowVec<T> outer) {
  if (outer.empty()) return inner;
  outer.append_range(inner.begin(), inner.end());
  return outer;
}

}  // namespace zarvo
