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
// `.variadic`). A parameter that is no field (`param_only`) needs the kind's own construct or
// set. The few irregular kinds add hooks as static members of their element type:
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

  constexpr FieldDecl cast(StrResult<Type> (*f)(Value)) const {
    FieldDecl d = *this;
    d.cast_fn = f;
    return d;
  }
  constexpr FieldDecl input(InputSpec (*f)()) const {
    FieldDecl d = *this;
    d.input_fn = f;
    return d;
  }
  constexpr FieldDecl into(Value (*f)(const Type&)) const {
    FieldDecl d = *this;
    d.into_fn = f;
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

template <const auto& Decl, std::size_t I>
inline constexpr bool kEntryIsField = !kIsParamOnly<EntryT<Decl, I>>;

template <const auto& Decl>
constexpr std::size_t decl_field_count() {
  std::size_t n = 0;
  each_entry<Decl>([&](auto i) {
    if constexpr (kEntryIsField<Decl, decltype(i)::value>) ++n;
  });
  return n;
}

template <const auto& Decl>
constexpr auto decl_field_names() {
  std::array<std::string_view, decl_field_count<Decl>()> names{};
  each_entry<Decl>([&](auto i) {
    constexpr std::size_t I = decltype(i)::value;
    if constexpr (kEntryIsField<Decl, I>) names[std::get<I>(Decl.entries).handle.id] = std::get<I>(Decl.entries).name;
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
    if constexpr (kEntryIsField<Decl, I>) ok = ok && std::get<I>(Decl.entries).handle.id == next++;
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

  template <std::size_t I>
  using EntryType = detail::EntryT<Decl, I>;
  template <std::size_t I>
  static constexpr const auto& entry() {
    return std::get<I>(Decl.entries);
  }
  template <std::size_t I>
  static constexpr bool is_field() {
    return detail::kEntryIsField<Decl, I>;
  }
  template <std::size_t I>
  static constexpr FieldKind kind() {
    return EntryType<I>::Handle::kKind;
  }
  template <class F>
  static constexpr void each(F&& f) {
    detail::each_entry<Decl>(std::forward<F>(f));
  }

  // ---- numbering ----

  static constexpr std::size_t kFieldCount = detail::decl_field_count<Decl>();
  static_assert(kFieldCount < 255, "field id 255 names the label");
  static constexpr std::array<std::string_view, kFieldCount> kNames = detail::decl_field_names<Decl>();
  static_assert(detail::decl_numbering_holds<Decl>(),
                "field ids must count up from 0 in declaration order, and names must be distinct");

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
    if constexpr (entry<I>().into_fn != nullptr) {
      return entry<I>().into_fn(v);
    } else {
      return FieldOps<typename EntryType<I>::Type>::into(v);
    }
  }
  // The value of a stored field as the member holds it (a list for a variadic one).
  template <std::size_t I, class S>
  static Value into_stored(const S& v) {
    return into<I>(v);
  }

  // ---- field routines ----

  template <std::size_t I>
  static bool entry_has(const E& e) {
    constexpr FieldKind k = kind<I>();
    if constexpr (k == FieldKind::Required) {
      return true;
    } else if constexpr (k == FieldKind::Settable || k == FieldKind::Synthesized) {
      return (e.*EntryType<I>::Handle::kMember).is_set();
    } else {
      return false;
    }
  }

  template <std::size_t I>
  static std::optional<Value> entry_field(const E& e) {
    constexpr FieldKind k = kind<I>();
    if constexpr (k == FieldKind::Required) {
      return into<I>(e.*EntryType<I>::Handle::kMember);
    } else if constexpr (k == FieldKind::Settable || k == FieldKind::Synthesized) {
      const auto* v = (e.*EntryType<I>::Handle::kMember).get();
      if (!v) return std::nullopt;
      return into<I>(*v);
    } else {
      return std::nullopt;
    }
  }

  template <std::size_t I>
  static std::optional<Value> entry_field_in_styles(const E& e, const StyleChain& styles) {
    constexpr FieldKind k = kind<I>();
    if constexpr (k == FieldKind::Settable) {
      return into<I>(entry<I>().handle.get(e, styles));
    } else if constexpr (k == FieldKind::StyleOnly) {
      if (entry<I>().handle.internal) return std::nullopt;
      return into<I>(entry<I>().handle.get(styles));
    } else {
      return entry_field<I>(e);
    }
  }

  template <std::size_t I>
  static std::optional<Value> entry_from_styles(const StyleChain& styles) {
    constexpr FieldKind k = kind<I>();
    if constexpr (k == FieldKind::Settable) {
      return into<I>(entry<I>().handle.get(styles));
    } else if constexpr (k == FieldKind::StyleOnly) {
      if (entry<I>().handle.internal) return std::nullopt;
      return into<I>(entry<I>().handle.get(styles));
    } else {
      return std::nullopt;
    }
  }

  static bool has(const ElementRecord& r, FieldId id) {
    bool out = false;
    each([&](auto i) {
      constexpr std::size_t I = decltype(i)::value;
      if constexpr (is_field<I>()) {
        if (entry<I>().handle.id == id) out = entry_has<I>(elem(r));
      }
    });
    return out;
  }

  static std::optional<Value> field(const ElementRecord& r, FieldId id) {
    std::optional<Value> out;
    each([&](auto i) {
      constexpr std::size_t I = decltype(i)::value;
      if constexpr (is_field<I>()) {
        if (entry<I>().handle.id == id) out = entry_field<I>(elem(r));
      }
    });
    return out;
  }

  static std::optional<Value> field_in_styles(const ElementRecord& r, FieldId id, const StyleChain& styles) {
    std::optional<Value> out;
    each([&](auto i) {
      constexpr std::size_t I = decltype(i)::value;
      if constexpr (is_field<I>()) {
        if (entry<I>().handle.id == id) out = entry_field_in_styles<I>(elem(r), styles);
      }
    });
    return out;
  }

  static std::optional<Value> field_from_styles(FieldId id, const StyleChain& styles) {
    std::optional<Value> out;
    each([&](auto i) {
      constexpr std::size_t I = decltype(i)::value;
      if constexpr (is_field<I>()) {
        if (entry<I>().handle.id == id) out = entry_from_styles<I>(styles);
      }
    });
    return out;
  }

  static void fill_from_styles(ElementRecord& r, const StyleChain& styles) {
    E& e = elem_mut(r);
    each([&](auto i) {
      constexpr std::size_t I = decltype(i)::value;
      if constexpr (is_field<I>()) {
        if constexpr (kind<I>() == FieldKind::Settable) {
          const auto& h = entry<I>().handle;
          auto& member = e.*EntryType<I>::Handle::kMember;
          // A folded field takes the fold of the whole chain with its own value innermost.
          if (h.fold || !member.is_set()) member.set(h.get(e, styles));
        }
      }
    });
  }

  static Dict fields(const ElementRecord& r) {
    Dict out;
    const E& e = elem(r);
    each([&](auto i) {
      constexpr std::size_t I = decltype(i)::value;
      if constexpr (is_field<I>()) {
        if (auto v = entry_field<I>(e)) out.insert(Str(entry<I>().name), std::move(*v));
      }
    });
    return out;
  }

  // ---- identity, hashing, equality, cloning ----

  template <std::size_t I>
  static constexpr bool is_stored() {
    if constexpr (!is_field<I>()) {
      return false;
    } else {
      constexpr FieldKind k = kind<I>();
      return k == FieldKind::Required || k == FieldKind::Settable || k == FieldKind::Internal ||
             k == FieldKind::Synthesized;
    }
  }
  template <std::size_t I>
  using StoredType = std::remove_cvref_t<decltype(std::declval<const E&>().*EntryType<I>::Handle::kMember)>;

  static void hash_into(const ElementRecord& r, HashSink& sink) {
    const E& e = elem(r);
    sink.write_u64(E::kKey.id.hi);
    each([&](auto i) {
      constexpr std::size_t I = decltype(i)::value;
      if constexpr (is_stored<I>()) {
        detail::Stored<StoredType<I>>::hash(sink, e.*EntryType<I>::Handle::kMember);
      }
    });
  }

  static bool equals(const ElementRecord& a, const ElementRecord& b, ContentPairs& deferred) {
    const E& x = elem(a);
    const E& y = elem(b);
    bool same = true;
    each([&](auto i) {
      constexpr std::size_t I = decltype(i)::value;
      if constexpr (is_stored<I>()) {
        constexpr auto m = EntryType<I>::Handle::kMember;
        same = same && detail::Stored<StoredType<I>>::eq(x.*m, y.*m, deferred);
      }
    });
    return same;
  }

  static void visit_children(const ElementRecord& r, ContentVisitor visit) {
    const E& e = elem(r);
    each([&](auto i) {
      constexpr std::size_t I = decltype(i)::value;
      if constexpr (is_stored<I>()) detail::Stored<StoredType<I>>::visit(e.*EntryType<I>::Handle::kMember, visit);
    });
  }

  static Rc<ElementRecord> clone(const ElementRecord& r) {
    return Rc<ElementBox<E>>::make(static_cast<const ElementBox<E>&>(r));
  }
  static void free(ElementRecord* r) noexcept { delete static_cast<ElementBox<E>*>(r); }

  // The name and the fields the element holds: strong(delta: 300, body: [Hi]).
  static Str generated_repr(const ElementRecord& r) {
    const Dict d = fields(r);
    std::vector<std::string> pieces;
    pieces.reserve(d.size());
    for (std::size_t i = 0; i < d.size(); ++i) {
      pieces.push_back(d.key_at(i).str() + ": " + value_repr(d.value_at(i)).str());
    }
    return Str(std::string(E::kElem.name) + format_paren_list(pieces, false));
  }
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
    if constexpr (entry<I>().cast_fn != nullptr) {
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
    if constexpr (entry<I>().input_fn != nullptr) return entry<I>().input_fn();
    using T = typename EntryType<I>::Type;
    if constexpr (requires { typename detail::CowVecItem<T>::Type; }) {
      if (entry<I>().form == ArgForm::Variadic) return CastTraits<typename detail::CowVecItem<T>::Type>::input();
    }
    return CastTraits<T>::input();
  }
  template <std::size_t I>
  static constexpr bool settable_param() {
    if constexpr (!is_field<I>()) {
      return false;
    } else {
      constexpr FieldKind k = kind<I>();
      if constexpr (k == FieldKind::Settable) return true;
      if constexpr (k == FieldKind::StyleOnly) return !entry<I>().handle.internal;
      return false;
    }
  }
  template <std::size_t I>
  static constexpr bool positional_param() {
    if constexpr (!is_field<I>()) {
      return false;
    } else if constexpr (kind<I>() == FieldKind::Required) {
      return entry<I>().form != ArgForm::Named;
    } else if constexpr (settable_param<I>()) {
      return entry<I>().form == ArgForm::Positional;
    } else {
      return false;
    }
  }

  // Reads one settable argument: by name, or the first positional one that casts.
  template <std::size_t I>
  static SourceResult<std::optional<typename EntryType<I>::Type>> read_setting(Arguments& args) {
    if (entry<I>().form == ArgForm::Positional) {
      return args_find(args, &castable<I>, &cast<I>);
    }
    return args_named(args, entry<I>().name, &cast<I>);
  }

  // Settable fields by name (and positional settings), in field order; style-only fields
  // become properties of the result.
  static SourceResult<Content> generated_construct(Engine*, Arguments& args) {
    E e{};
    Styles styles;
    std::optional<DiagList> error;
    // Named arguments are read before positional ones, whatever the order of the call.
    each([&](auto i) {
      constexpr std::size_t I = decltype(i)::value;
      if constexpr (settable_param<I>()) {
        if (error || entry<I>().form == ArgForm::Positional) return;
        auto r = read_setting<I>(args);
        if (!r) {
          error = std::move(r.error());
        } else if (*r) {
          if constexpr (kind<I>() == FieldKind::Settable) {
            (e.*EntryType<I>::Handle::kMember).set(std::move(**r));
          } else {
            styles.set(entry<I>().handle.property(std::move(**r)));
          }
        }
      }
    });
    each([&](auto i) {
      constexpr std::size_t I = decltype(i)::value;
      if constexpr (positional_param<I>()) {
        if (error) return;
        if constexpr (kind<I>() == FieldKind::Required) {
          auto& member = e.*EntryType<I>::Handle::kMember;
          if (entry<I>().form == ArgForm::Variadic) {
            if constexpr (requires { typename detail::CowVecItem<std::remove_cvref_t<decltype(member)>>::Type; }) {
              using Item = typename detail::CowVecItem<std::remove_cvref_t<decltype(member)>>::Type;
              auto all = args_all(args, CastTo<Item>{});
              if (!all) {
                error = std::move(all.error());
                return;
              }
              member.clear();
              member.reserve(all->size());
              for (auto& item : *all) member.push_back(std::move(item.v));
            }
          } else {
            auto r = args_expect(args, entry<I>().name, &cast<I>);
            if (!r) {
              error = std::move(r.error());
              return;
            }
            member = std::move(*r);
          }
        } else {
          auto r = read_setting<I>(args);
          if (!r) {
            error = std::move(r.error());
          } else if (*r) {
            if constexpr (kind<I>() == FieldKind::Settable) {
              (e.*EntryType<I>::Handle::kMember).set(std::move(**r));
            } else {
              styles.set(entry<I>().handle.property(std::move(**r)));
            }
          }
        }
      }
    });
    if (error) return std::unexpected(std::move(*error));
    return content_styled_with_list(pack(std::move(e)), std::move(styles));
  }

  // One property per settable argument given, in field order.
  static SourceResult<Styles> generated_set(Engine*, Arguments& args) {
    Styles out;
    std::optional<DiagList> error;
    each([&](auto i) {
      constexpr std::size_t I = decltype(i)::value;
      if constexpr (settable_param<I>()) {
        if (error) return;
        auto r = read_setting<I>(args);
        if (!r) {
          error = std::move(r.error());
        } else if (*r) {
          out.set(property_new(E::kElem, entry<I>().handle.id, std::move(**r)));
        }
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

  template <std::size_t I>
  static constexpr bool is_param() {
    if constexpr (!is_field<I>()) {
      return true;
    } else {
      return kind<I>() == FieldKind::Required || settable_param<I>();
    }
  }

  static ParamList params() {
    std::size_t count = 0;
    each([&](auto i) {
      if constexpr (is_param<decltype(i)::value>()) ++count;
    });
    ParamList list;
    list.reserve(count);
    each([&](auto i) {
      constexpr std::size_t I = decltype(i)::value;
      if constexpr (!is_field<I>()) {
        constexpr const ParamOnlyDecl& p = entry<I>();
        static_assert(p.input_fn != nullptr, "a parameter-only entry needs its accepted input");
        list.push_back(ParamSpec{.name = p.name, .docs = p.docs, .input = p.input_fn(),
                                 .default_value = p.default_value, .positional = p.positional, .named = p.named,
                                 .variadic = p.variadic, .required = p.required, .settable = p.settable});
      } else if constexpr (kind<I>() == FieldKind::Required) {
        const bool variadic = entry<I>().form == ArgForm::Variadic;
        const bool named = entry<I>().form == ArgForm::Named;
        list.push_back(ParamSpec{.name = entry<I>().name, .docs = entry<I>().docs, .input = input<I>(),
                                 .positional = !named, .named = named, .variadic = variadic, .required = true});
      } else if constexpr (settable_param<I>()) {
        const bool positional = entry<I>().form == ArgForm::Positional;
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
