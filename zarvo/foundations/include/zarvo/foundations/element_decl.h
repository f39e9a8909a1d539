#pragma once

// One declaration per element kind, from which every routine of the kind is made: the field
// names and ids, the parameter list, construct, set, field access with and without styles,
// filling from styles, equality, hashing, cloning, the walk over held contents and the repr.
//
//   constexpr auto kQuoteDecl = element_decl<QuoteElem>(
//       field(quote::block, "block", "Whether this is a block quote."),
//       field(quote::body, "body", "The quote."));
//   constinit const ElementDescriptor QuoteElem::kElem{
//       .name = "quote", .qualified_name = QuoteElem::kKey.key, .title = "Quote", .docs = "...",
//       .routines = ElementGlue<kQuoteDecl>::kRoutines, .params = Lazy(&ElementGlue<kQuoteDecl>::params)};
//
// A field entry may replace the cast of its arguments (`.cast`), its accepted-input description
// (`.input`), its conversion into a value (`.into`) and the form of its argument (`.positional`,
// `.variadic`), or hide the field from field access (`.hidden`). A parameter that is no field
// (`param_only`) needs the kind's own construct or set. The few irregular kinds add hooks as
// static members of their element type:
//   static SourceResult<Content> construct(Engine*, Arguments&);
//   static SourceResult<Styles> set(Engine*, Arguments&);
//   static Str repr(const E&);
// and may call the generated forms (`ElementGlue<kDecl>::generated_construct`, ...) from them.
//
// This header is heavy by design; only the source files that declare kinds include it.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "zarvo/foundations/args_typed.h"
#include "zarvo/foundations/element_fields.h"
#include "zarvo/foundations/repr.h"

namespace zarvo {

enum class ArgForm : std::uint8_t {
  Default,     // required fields by position, settable ones by name
  Named,
  Positional,  // a settable field taken from the first positional argument that casts
  Variadic,    // a list field gathering every positional argument
};

template <class H>
struct FieldDecl {
  using Handle = H;
  // The value type of the field (the item type for a variadic list).
  using Type = typename H::Type;

  H handle;
  std::string_view name;
  std::string_view docs;
  StrResult<Type> (*cast_fn)(Value) = nullptr;
  InputSpec (*input_fn)() = nullptr;
  Value (*into_fn)(const Type&) = nullptr;
  ArgForm form = ArgForm::Default;
  // Which of the three are given (flags, so the routines can tell at compile time).
  bool has_cast = false;
  bool has_input = false;
  bool has_into = false;
  // Held and read by the layout, but field access treats it as absent (`.unreported`).
  bool unreported = false;

  constexpr FieldDecl cast(StrResult<Type> (*f)(Value)) const {
    FieldDecl d = *this;
    d.cast_fn = f;
    d.has_cast = true;
    return d;
  }
  constexpr FieldDecl input(InputSpec (*f)()) const {
    FieldDecl d = *this;
    d.input_fn = f;
    d.has_input = true;
    return d;
  }
  constexpr FieldDecl into(Value (*f)(const Type&)) const {
    FieldDecl d = *this;
    d.into_fn = f;
    d.has_into = true;
    return d;
  }
  constexpr FieldDecl positional() const {
    FieldDecl d = *this;
    d.form = ArgForm::Positional;
    return d;
  }
  constexpr FieldDecl variadic() const {
    FieldDecl d = *this;
    d.form = ArgForm::Variadic;
    return d;
  }
  // A field that acts only through construct and set rules: never present, not among the
  // fields, not in the repr.
  constexpr FieldDecl hidden() const {
    FieldDecl d = *this;
    d.unreported = true;
    return d;
  }
};

struct ReservedDecl {
  using Handle = ReservedField;
  ReservedField handle;
  std::string_view name;
};

// A parameter that is no field; the kind's own construct or set reads it.
struct ParamOnlyDecl {
  std::string_view name;
  std::string_view docs;
  InputSpec (*input_fn)() = nullptr;
  Value (*default_value)() = nullptr;
  bool positional = false;
  bool named = false;
  bool variadic = false;
  bool required = false;
  bool settable = false;
};

template <class H>
constexpr FieldDecl<H> field(H handle, std::string_view name, std::string_view docs = {}) {
  return FieldDecl<H>{handle, name, docs};
}
constexpr ReservedDecl reserved(FieldId id, std::string_view name) { return ReservedDecl{ReservedField{id}, name}; }
constexpr ParamOnlyDecl param_only(ParamOnlyDecl decl) { return decl; }

template <class E, class... Entries>
struct ElementDecl {
  using Elem = E;
  std::tuple<Entries...> entries;
};

template <class E, class... Entries>
constexpr ElementDecl<E, Entries...> element_decl(Entries... entries) {
  return ElementDecl<E, Entries...>{std::tuple<Entries...>(entries...)};
}

namespace detail {

template <class T>
inline constexpr bool kIsParamOnly = std::is_same_v<T, ParamOnlyDecl>;

template <class T>
struct CowVecItem;
template <class T>
struct CowVecItem<CowVec<T>> {
  using Type = T;
};

// Hash, equality and walk of a stored member: a Settable feeds its state first.
template <class S>
struct Stored {
  static void hash(HashSink& sink, const S& v) { FieldOps<S>::hash(sink, v); }
  static bool eq(const S& a, const S& b, ContentPairs& d) { return FieldOps<S>::eq(a, b, d); }
  static void visit(const S& v, ContentVisitor visit) { FieldOps<S>::visit(v, visit); }
};
template <class T>
struct Stored<Settable<T>> {
  static void hash(HashSink& sink, const Settable<T>& v) {
    sink.write_u64(v.is_set() ? 1 : 0);
    if (v.is_set()) FieldOps<T>::hash(sink, *v.get());
  }
  static bool eq(const Settable<T>& a, const Settable<T>& b, ContentPairs& d) {
    if (a.is_set() != b.is_set()) return false;
    return !a.is_set() || FieldOps<T>::eq(*a.get(), *b.get(), d);
  }
  static void visit(const Settable<T>& v, ContentVisitor visit) {
    if (v.is_set()) FieldOps<T>::visit(*v.get(), visit);
  }
};

// The argument readers of the generated routines, behind one cast entry per field, so the
// reading loops are compiled once rather than per field. A cast stores its result in `out` (a
// std::optional of the field's type) or gives the message.
using ErasedCast = std::optional<Str> (*)(Value v, void* out);
// Every named item of the name, removed and cast in order; true when one was given.
SourceResult<bool> read_named_erased(Arguments& args, std::string_view name, ErasedCast cast, void* out);
// The first positional item that `castable` accepts; true when one was found.
SourceResult<bool> read_find_erased(Arguments& args, bool (*castable)(const Value&), ErasedCast cast, void* out);
// The first positional item; the missing-argument error naming `name` when there is none.
SourceResult<void> read_expect_erased(Arguments& args, std::string_view name, ErasedCast cast, void* out);
ParamSpec param_only_spec(const ParamOnlyDecl& decl);
// "name(field: value, ...)" from the fields the element reports.
Str element_repr_from_fields(std::string_view name, const Dict& fields);

template <const auto& Decl, std::size_t I>
using EntryT = std::remove_cvref_t<std::tuple_element_t<I, std::remove_cvref_t<decltype(Decl.entries)>>>;

template <const auto& Decl>
inline constexpr std::size_t kEntryCount = std::tuple_size_v<std::remove_cvref_t<decltype(Decl.entries)>>;

template <const auto& Decl, class F>
constexpr void each_entry(F&& f) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (f(std::integral_constant<std::size_t, I>{}), ...);
  }(std::make_index_sequence<kEntryCount<Decl>>{});
}

// The groups of entries that the routines visit; code is made only for the entries picked.
enum class Pick : std::uint8_t {
  Field,        // every field (a parameter-only entry is none)
  Stored,       // fields the record holds
  Setting,      // settable parameters (stored or style-only)
  NamedArg,     // read by name in construct: named settings and named required fields
  PositionalArg,  // read by position: required fields and positional settings
  Param,        // entries of the parameter list
};

template <const auto& Decl, Pick P, std::size_t I>
constexpr bool picks() {
  using En = EntryT<Decl, I>;
  if constexpr (kIsParamOnly<En>) {
    return P == Pick::Param;
  } else {
    constexpr FieldKind k = En::Handle::kKind;
    if constexpr (k == FieldKind::Reserved) {
      return P == Pick::Field;
    } else {
      constexpr const auto& en = std::get<I>(Decl.entries);
      constexpr bool setting = [] {
        if constexpr (k == FieldKind::Settable) return true;
        if constexpr (k == FieldKind::StyleOnly) return !std::get<I>(Decl.entries).handle.internal;
        return false;
      }();
      switch (P) {
        case Pick::Field: return true;
        case Pick::Stored:
          return k == FieldKind::Required || k == FieldKind::Settable || k == FieldKind::Internal ||
                 k == FieldKind::Synthesized;
        case Pick::Setting: return setting;
        case Pick::NamedArg:
          return (setting && en.form != ArgForm::Positional) || (k == FieldKind::Required && en.form == ArgForm::Named);
        case Pick::PositionalArg:
          return (k == FieldKind::Required && en.form != ArgForm::Named) || (setting && en.form == ArgForm::Positional);
        case Pick::Param: return k == FieldKind::Required || setting;
      }
      return false;
    }
  }
}

template <const auto& Decl, Pick P>
constexpr std::size_t pick_count() {
  std::size_t n = 0;
  each_entry<Decl>([&](auto i) {
    if constexpr (picks<Decl, P, decltype(i)::value>()) ++n;
  });
  return n;
}

template <const auto& Decl, Pick P>
constexpr std::array<std::size_t, pick_count<Decl, P>()> picked() {
  std::array<std::size_t, pick_count<Decl, P>()> out{};
  std::size_t k = 0;
  each_entry<Decl>([&](auto i) {
    if constexpr (picks<Decl, P, decltype(i)::value>()) out[k++] = decltype(i)::value;
  });
  return out;
}

template <const auto& Decl, Pick P>
inline constexpr auto kPicked = picked<Decl, P>();

// Calls f with the index of each picked entry, in declaration order.
template <const auto& Decl, Pick P, class F>
void for_picked(F&& f) {
  [&]<std::size_t... K>(std::index_sequence<K...>) {
    (f(std::integral_constant<std::size_t, kPicked<Decl, P>[K]>{}), ...);
  }(std::make_index_sequence<kPicked<Decl, P>.size()>{});
}

template <const auto& Decl>
constexpr auto decl_field_names() {
  std::array<std::string_view, kPicked<Decl, Pick::Field>.size()> names{};
  each_entry<Decl>([&](auto i) {
    constexpr std::size_t I = decltype(i)::value;
    if constexpr (picks<Decl, Pick::Field, I>()) names[std::get<I>(Decl.entries).handle.id] = std::get<I>(Decl.entries).name;
  });
  return names;
}

// Field ids are the positions among the fields, and names are distinct.
template <const auto& Decl>
constexpr bool decl_numbering_holds() {
  bool ok = true;
  std::size_t next = 0;
  each_entry<Decl>([&](auto i) {
    constexpr std::size_t I = decltype(i)::value;
    if constexpr (picks<Decl, Pick::Field, I>()) ok = ok && std::get<I>(Decl.entries).handle.id == next++;
  });
  if (!ok) return false;
  constexpr auto names = decl_field_names<Decl>();
  for (std::size_t a = 0; a < names.size(); ++a) {
    for (std::size_t b = a + 1; b < names.size(); ++b) ok = ok && names[a] != names[b];
  }
  return ok;
}

}  // namespace detail

template <const auto& Decl>
struct ElementGlue {
  using D = std::remove_cvref_t<decltype(Decl)>;
  using E = typename D::Elem;
  using Pick = detail::Pick;

  template <std::size_t I>
  using EntryType = detail::EntryT<Decl, I>;
  template <std::size_t I>
  static constexpr const auto& entry() {
    return std::get<I>(Decl.entries);
  }
  template <std::size_t I>
  static constexpr FieldKind kind() {
    return EntryType<I>::Handle::kKind;
  }
  template <std::size_t I>
  using StoredType = std::remove_cvref_t<decltype(std::declval<const E&>().*EntryType<I>::Handle::kMember)>;
  template <std::size_t I>
  static const StoredType<I>& member(const E& e) {
    return e.*EntryType<I>::Handle::kMember;
  }
  template <std::size_t I>
  static StoredType<I>& member(E& e) {
    return e.*EntryType<I>::Handle::kMember;
  }

  // ---- numbering ----

  static constexpr std::size_t kFieldCount = detail::kPicked<Decl, Pick::Field>.size();
  static_assert(kFieldCount < 255, "field id 255 names the label");
  static constexpr std::array<std::string_view, kFieldCount> kNames = detail::decl_field_names<Decl>();
  static_assert(detail::decl_numbering_holds<Decl>(),
                "field ids must count up from 0 in declaration order, and names must be distinct");
  // Field ids are positions among the fields, so the entry of field id n is the n-th field.
  static constexpr const auto& kEntryOfField = detail::kPicked<Decl, Pick::Field>;

  static std::optional<FieldId> field_id(std::string_view name) noexcept {
    for (std::size_t i = 0; i < kFieldCount; ++i) {
      if (kNames[i].size() == name.size() && kNames[i] == name) return static_cast<FieldId>(i);
    }
    return std::nullopt;
  }
  static std::optional<std::string_view> field_name(FieldId id) noexcept {
    if (id >= kFieldCount) return std::nullopt;
    return kNames[id];
  }

  // ---- record access ----

  static const E& elem(const ElementRecord& r) noexcept { return static_cast<const ElementBox<E>&>(r).elem; }
  static E& elem_mut(ElementRecord& r) noexcept { return static_cast<ElementBox<E>&>(r).elem; }

  template <std::size_t I>
  static Value into(const typename EntryType<I>::Type& v) {
    if constexpr (entry<I>().has_into) {
      return entry<I>().into_fn(v);
    } else {
      return FieldOps<typename EntryType<I>::Type>::into(v);
    }
  }

  // ---- field routines: one small function per field, dispatched on the id by a table ----

  template <std::size_t I>
  static bool entry_has(const E& e) {
    if constexpr (kind<I>() == FieldKind::Required) {
      return true;
    } else {
      return member<I>(e).is_set();
    }
  }
  template <std::size_t I>
  static std::optional<Value> entry_field(const E& e) {
    if constexpr (kind<I>() == FieldKind::Required) {
      return into<I>(member<I>(e));
    } else {
      const auto* v = member<I>(e).get();
      if (!v) return std::nullopt;
      return into<I>(*v);
    }
  }
  // The chain's value of a setting, folded only where the field folds.
  template <std::size_t I>
  static typename EntryType<I>::Type lookup(const typename EntryType<I>::Type* own, const StyleChain& styles) {
    return entry<I>().handle.lookup(own, styles);
  }
  template <std::size_t I>
  static std::optional<Value> entry_field_in_styles(const E& e, const StyleChain& styles) {
    if constexpr (kind<I>() == FieldKind::Settable) {
      return into<I>(lookup<I>(member<I>(e).get(), styles));
    } else if constexpr (kind<I>() == FieldKind::StyleOnly) {
      return into<I>(lookup<I>(nullptr, styles));
    } else {
      return entry_field<I>(e);
    }
  }
  template <std::size_t I>
  static std::optional<Value> entry_from_styles(const StyleChain& styles) {
    return into<I>(lookup<I>(nullptr, styles));
  }
  static bool no_has(const E&) { return false; }
  static std::optional<Value> no_field(const E&) { return std::nullopt; }
  static std::optional<Value> no_field_in_styles(const E&, const StyleChain&) { return std::nullopt; }
  static std::optional<Value> no_from_styles(const StyleChain&) { return std::nullopt; }

  // Whether the field shows through field access (required, set settable, synthesized).
  template <std::size_t I>
  static constexpr bool shown() {
    constexpr FieldKind k = kind<I>();
    if constexpr (requires { entry<I>().unreported; }) {
      if (entry<I>().unreported) return false;
    }
    return k == FieldKind::Required || k == FieldKind::Settable || k == FieldKind::Synthesized;
  }

  template <class Fn, class Make>
  static constexpr std::array<Fn, kFieldCount> field_table(Make make) {
    return [&]<std::size_t... Id>(std::index_sequence<Id...>) {
      return std::array<Fn, kFieldCount>{make.template operator()<kEntryOfField[Id]>()...};
    }(std::make_index_sequence<kFieldCount>{});
  }

  static bool has(const ElementRecord& r, FieldId id) {
    using Fn = bool (*)(const E&);
    static constexpr auto table = field_table<Fn>([]<std::size_t I>() -> Fn {
      if constexpr (shown<I>()) {
        return &entry_has<I>;
      } else {
        return &no_has;
      }
    });
    return id < kFieldCount && table[id](elem(r));
  }

  static std::optional<Value> field(const ElementRecord& r, FieldId id) {
    using Fn = std::optional<Value> (*)(const E&);
    static constexpr auto table = field_table<Fn>([]<std::size_t I>() -> Fn {
      if constexpr (shown<I>()) {
        return &entry_field<I>;
      } else {
        return &no_field;
      }
    });
    if (id >= kFieldCount) return std::nullopt;
    return table[id](elem(r));
  }

  static std::optional<Value> field_in_styles(const ElementRecord& r, FieldId id, const StyleChain& styles) {
    using Fn = std::optional<Value> (*)(const E&, const StyleChain&);
    static constexpr auto table = field_table<Fn>([]<std::size_t I>() -> Fn {
      if constexpr (shown<I>() || detail::picks<Decl, Pick::Setting, I>()) {
        return &entry_field_in_styles<I>;
      } else {
        return &no_field_in_styles;
      }
    });
    if (id >= kFieldCount) return std::nullopt;
    return table[id](elem(r), styles);
  }

  static std::optional<Value> field_from_styles(FieldId id, const StyleChain& styles) {
    using Fn = std::optional<Value> (*)(const StyleChain&);
    static constexpr auto table = field_table<Fn>([]<std::size_t I>() -> Fn {
      if constexpr (detail::picks<Decl, Pick::Setting, I>()) {
        return &entry_from_styles<I>;
      } else {
        return &no_from_styles;
      }
    });
    if (id >= kFieldCount) return std::nullopt;
    return table[id](styles);
  }

  static void fill_from_styles(ElementRecord& r, const StyleChain& styles) {
    E& e = elem_mut(r);
    detail::for_picked<Decl, Pick::Setting>([&](auto i) {
      constexpr std::size_t I = decltype(i)::value;
      if constexpr (kind<I>() == FieldKind::Settable) {
        auto& m = member<I>(e);
        // A folded field takes the fold of the whole chain with its own value innermost.
        if constexpr (EntryType<I>::Handle::kFolded) {
          m.set(lookup<I>(m.get(), styles));
        } else if (!m.is_set()) {
          m.set(lookup<I>(nullptr, styles));
        }
      }
    });
  }

  static Dict fields(const ElementRecord& r) {
    Dict out;
    const E& e = elem(r);
    detail::for_picked<Decl, Pick::Stored>([&](auto i) {
      constexpr std::size_t I = decltype(i)::value;
      if constexpr (shown<I>()) {
        if (auto v = entry_field<I>(e)) out.insert(Str(entry<I>().name), std::move(*v));
      }
    });
    return out;
  }

  // ---- identity, hashing, equality, cloning ----

  static void hash_into(const ElementRecord& r, HashSink& sink) {
    const E& e = elem(r);
    sink.write_u64(E::kKey.id.hi);
    detail::for_picked<Decl, Pick::Stored>([&](auto i) {
      constexpr std::size_t I = decltype(i)::value;
      detail::Stored<StoredType<I>>::hash(sink, member<I>(e));
    });
  }

  static bool equals(const ElementRecord& a, const ElementRecord& b, ContentPairs& deferred) {
    const E& x = elem(a);
    const E& y = elem(b);
    bool same = true;
    detail::for_picked<Decl, Pick::Stored>([&](auto i) {
      constexpr std::size_t I = decltype(i)::value;
      same = same && detail::Stored<StoredType<I>>::eq(member<I>(x), member<I>(y), deferred);
    });
    return same;
  }

  static void visit_children(const ElementRecord& r, ContentVisitor visit) {
    const E& e = elem(r);
    detail::for_picked<Decl, Pick::Stored>([&](auto i) {
      constexpr std::size_t I = decltype(i)::value;
      detail::Stored<StoredType<I>>::visit(member<I>(e), visit);
    });
  }

  static Rc<ElementRecord> clone(const ElementRecord& r) {
    return Rc<ElementBox<E>>::make(static_cast<const ElementBox<E>&>(r));
  }
  static void free(ElementRecord* r) noexcept { delete static_cast<ElementBox<E>*>(r); }

  // The name and the fields the element holds: strong(delta: 300, body: [Hi]).
  static Str generated_repr(const ElementRecord& r) { return detail::element_repr_from_fields(E::kElem.name, fields(r)); }
  static Str repr(const ElementRecord& r) {
    if constexpr (requires(const E& e) {
                    { E::repr(e) } -> std::same_as<Str>;
                  }) {
      return E::repr(elem(r));
    } else {
      return generated_repr(r);
    }
  }

  // ---- arguments ----

  template <std::size_t I>
  static StrResult<typename EntryType<I>::Type> cast(Value v) {
    if constexpr (entry<I>().has_cast) {
      return entry<I>().cast_fn(std::move(v));
    } else {
      return cast_value<typename EntryType<I>::Type>(std::move(v));
    }
  }
  template <std::size_t I>
  static bool castable(const Value& v) noexcept {
    return is_castable<typename EntryType<I>::Type>(v);
  }
  template <std::size_t I>
  static InputSpec input() {
    if constexpr (entry<I>().has_input) {
      return entry<I>().input_fn();
    } else if constexpr (entry<I>().form == ArgForm::Variadic) {
      return CastTraits<typename detail::CowVecItem<typename EntryType<I>::Type>::Type>::input();
    } else {
      return CastTraits<typename EntryType<I>::Type>::input();
    }
  }

  // A value read for entry I: stored in the element, or a style property of the result.
  template <std::size_t I>
  static void store(E& e, Styles& styles, typename EntryType<I>::Type value) {
    if constexpr (kind<I>() == FieldKind::Settable) {
      member<I>(e).set(std::move(value));
    } else if constexpr (kind<I>() == FieldKind::StyleOnly) {
      styles.set(entry<I>().handle.property(std::move(value)));
    } else {
      member<I>(e) = std::move(value);
    }
  }

  template <std::size_t I>
  static std::optional<Str> erased_cast(Value v, void* out) {
    auto r = cast<I>(std::move(v));
    if (!r) return std::move(r.error());
    static_cast<std::optional<typename EntryType<I>::Type>*>(out)->emplace(std::move(*r));
    return std::nullopt;
  }

  // Reads one argument of entry I; absent when not given (a required one fails instead).
  template <std::size_t I>
  static SourceResult<std::optional<typename EntryType<I>::Type>> read(Arguments& args) {
    using T = typename EntryType<I>::Type;
    std::optional<T> out;
    if constexpr (kind<I>() == FieldKind::Required && entry<I>().form == ArgForm::Variadic) {
      using Item = typename detail::CowVecItem<T>::Type;
      auto all = args_all(args, CastTo<Item>{});
      if (!all) return std::unexpected(std::move(all.error()));
      T list;
      list.reserve(all->size());
      for (auto& item : *all) list.push_back(std::move(item.v));
      out.emplace(std::move(list));
    } else if constexpr (kind<I>() == FieldKind::Required && entry<I>().form != ArgForm::Named) {
      ZARVO_TRY_VOID(detail::read_expect_erased(args, entry<I>().name, &erased_cast<I>, &out));
    } else if constexpr (kind<I>() != FieldKind::Required && entry<I>().form == ArgForm::Positional) {
      ZARVO_TRY_VOID(detail::read_find_erased(args, &castable<I>, &erased_cast<I>, &out));
    } else {
      ZARVO_TRY(found, detail::read_named_erased(args, entry<I>().name, &erased_cast<I>, &out));
      if (kind<I>() == FieldKind::Required && !found) {
        return std::unexpected(args_missing_argument(args, entry<I>().name));
      }
    }
    return out;
  }

  // Named arguments first, whatever the order of the call, then positional ones, each group in
  // field order; style-only fields become properties of the result.
  static SourceResult<Content> generated_construct(Engine*, Arguments& args) {
    E e{};
    Styles styles;
    std::optional<DiagList> error;
    auto step = [&](auto i) {
      constexpr std::size_t I = decltype(i)::value;
      if (error) return;
      auto r = read<I>(args);
      if (!r) {
        error = std::move(r.error());
      } else if (*r) {
        store<I>(e, styles, std::move(**r));
      }
    };
    detail::for_picked<Decl, Pick::NamedArg>(step);
    detail::for_picked<Decl, Pick::PositionalArg>(step);
    if (error) return std::unexpected(std::move(*error));
    return content_styled_with_list(pack(std::move(e)), std::move(styles));
  }

  // One property per settable argument given, in field order.
  static SourceResult<Styles> generated_set(Engine*, Arguments& args) {
    Styles out;
    std::optional<DiagList> error;
    detail::for_picked<Decl, Pick::Setting>([&](auto i) {
      constexpr std::size_t I = decltype(i)::value;
      if (error) return;
      auto r = read<I>(args);
      if (!r) {
        error = std::move(r.error());
      } else if (*r) {
        out.set(property_new(E::kElem, entry<I>().handle.id, std::move(**r)));
      }
    });
    if (error) return std::unexpected(std::move(*error));
    return out;
  }

  static SourceResult<Content> construct(Engine* engine, Arguments& args) {
    if constexpr (requires { E::construct(engine, args); }) {
      return E::construct(engine, args);
    } else {
      return generated_construct(engine, args);
    }
  }
  static SourceResult<Styles> set(Engine* engine, Arguments& args) {
    if constexpr (requires { E::set(engine, args); }) {
      return E::set(engine, args);
    } else {
      return generated_set(engine, args);
    }
  }

  // ---- parameters ----

  template <std::size_t I>
  static Value param_default() {
    return into<I>(entry<I>().handle.dflt());
  }

  static ParamList params() {
    ParamList list;
    list.reserve(detail::kPicked<Decl, Pick::Param>.size());
    detail::for_picked<Decl, Pick::Param>([&](auto i) {
      constexpr std::size_t I = decltype(i)::value;
      if constexpr (detail::kIsParamOnly<EntryType<I>>) {
        list.push_back(detail::param_only_spec(entry<I>()));
      } else if constexpr (kind<I>() == FieldKind::Required) {
        constexpr bool named = entry<I>().form == ArgForm::Named;
        list.push_back(ParamSpec{.name = entry<I>().name, .docs = entry<I>().docs, .input = input<I>(),
                                 .positional = !named, .named = named,
                                 .variadic = entry<I>().form == ArgForm::Variadic, .required = true});
      } else {
        constexpr bool positional = entry<I>().form == ArgForm::Positional;
        list.push_back(ParamSpec{.name = entry<I>().name, .docs = entry<I>().docs, .input = input<I>(),
                                 .default_value = &param_default<I>, .positional = positional,
                                 .named = !positional, .settable = true});
      }
    });
    return list;
  }

  static constexpr ElementOps kOps{
      .record = RecordOps{.kind = E::kKey.key, .destroy = &element_record_release},
      .descriptor = &E::kElem,
      .type_id = E::kKey.id,
      .free = &free,
      .repr = &repr,
      .has = &has,
      .field = &field,
      .field_in_styles = &field_in_styles,
      .fill_from_styles = &fill_from_styles,
      .fields = &fields,
      .clone = &clone,
      .hash_into = &hash_into,
      .equals = &equals,
      .visit_children = &visit_children,
  };

  static constexpr ElementRoutines kRoutines{
      .ops = &kOps,
      .construct = &construct,
      .set = &set,
      .field_id = &field_id,
      .field_name = &field_name,
      .field_from_styles = &field_from_styles,
  };
};

}  // namespace zarvo
