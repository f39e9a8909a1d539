#pragma once

// Styles: what set and show rules produce, and the chain that element fields are read through.
//
// A set rule yields a `Styles` list of property entries (one field of one element kind and a
// value); a show rule yields a recipe. Content carries lists (the `styled` element); realizing
// content joins the lists around it into a `StyleChain` of borrowed links, which every field
// lookup walks from the innermost entry outward. Each entry keeps its hash in a hash cell, so
// chains key memoisation caches without rehashing, also when lists are shared between threads.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "zarvo/foundations/cast_traits.h"
#include "zarvo/foundations/content.h"
#include "zarvo/foundations/selector.h"
#include "zarvo/foundations/type_identity.h"

namespace zarvo {

// ---- property values -----------------------------------------------------------------------

struct PropertyBox;

// The operations of one value type of style properties.
struct PropertyValueOps {
  Hash128 type_id;
  std::string_view type_name;
  // The low word of the type's identity, then the value's own hash form.
  void (*hash)(const PropertyBox& box, HashSink& sink);
  bool (*equals)(const PropertyBox& a, const PropertyBox& b, ContentPairs& deferred);
  // The value's repr, for the debug text of entries.
  Str (*debug)(const PropertyBox& box);
  void (*visit)(const PropertyBox& box, ContentVisitor visit);
};

// The boxed value of a property: never changed once made, so copies share it.
struct PropertyBox : Record {
  PropertyBox(const RecordOps* ops, const PropertyValueOps* vops) noexcept : Record(ops), vops(vops) {}
  const PropertyValueOps* vops;
};
template <class T>
struct TypedPropertyBox final : PropertyBox {
  TypedPropertyBox(const RecordOps* ops, const PropertyValueOps* vops, T v)
      : PropertyBox(ops, vops), value(std::move(v)) {}
  T value;
};

class PropertyValue {
 public:
  explicit PropertyValue(Rc<PropertyBox> box) noexcept : box_(std::move(box)) {}

  const PropertyValueOps& ops() const noexcept { return *box_->vops; }
  const PropertyBox& box() const noexcept { return *box_; }
  // The value when it has type T, else null.
  template <class T>
  const T* get_if() const noexcept {
    if (!(box_->vops->type_id == kTypeIdentity<T>)) return nullptr;
    return &static_cast<const TypedPropertyBox<T>*>(box_.get())->value;
  }
  bool same_box(const PropertyValue& o) const noexcept { return Rc<PropertyBox>::ptr_eq(box_, o.box_); }

 private:
  Rc<PropertyBox> box_;
};

// ---- entries -------------------------------------------------------------------------------

// A value for one field of one element kind.
struct Property {
  const ElementDescriptor* element;
  FieldId field;
  PropertyValue value;
  // Absent when built; set-rule evaluation stamps the rule's span.
  std::optional<Span> span;
};

struct Style;
struct StyleEntry;
struct StylesRecord;

// A shared, copy-on-write list of style entries, outermost first; an empty list holds nothing.
class Styles {
 public:
  Styles() noexcept = default;
  static Styles of(Style style);

  std::size_t size() const noexcept;
  bool empty() const noexcept { return size() == 0; }
  std::span<const StyleEntry> entries() const noexcept;
  // Mutable entries after making the list this handle's own (their hashes are kept; reset the
  // hash of an entry you change).
  std::span<StyleEntry> entries_mut();

  // Appends one property as the innermost entry (`styles_set`).
  void set(Property property);
  void push(Style style);
  // Puts `outer`'s entries before this list's (`styles_apply`).
  void apply(Styles outer);
  // Appends `inner`'s entries after this list's.
  void append(const Styles& inner);
  // Inserts one entry as the outermost.
  void push_front(Style style);

  bool ptr_eq(const Styles& o) const noexcept;
  Value into_value() const;
  static std::optional<Styles> from_value(const Value& v);

  // The hash of the whole list: its length and each entry's cached hash.
  void hash_into(HashSink& sink) const;
  // Entries equal pairwise (spans take no part, like the spans of content).
  bool equals(const Styles& other, ContentPairs& deferred) const;
  void visit_content(ContentVisitor visit) const;

 private:
  StylesRecord& make_mut();
  Rc<StylesRecord> rec_;
};

// What a show rule does with a matched element: replace it, call a function with it, or style it.
using Transformation = std::variant<Content, Function, Styles>;

struct Recipe {
  Span span;
  std::optional<Selector> selector;  // absent: every element
  Transformation transform;
};

// Switches one recipe of the chain off for the content that carries it.
struct Revocation {
  std::size_t index = 0;
};

struct Style : std::variant<Property, Recipe, Revocation> {
  using variant::variant;
};

struct StyleEntry {
  mutable HashCell hash;  // of `style`; reset by whoever changes the entry
  Style style;
};

// A style list as its own value: "expected styles, found {type}" for anything else.
StrResult<Styles> styles_from_value(Value v);

template <>
struct CastTraits<Styles> : OneKindCast<Tag::Styles, kStylesType> {
  static StrResult<Styles> convert(Value v) { return styles_from_value(std::move(v)); }
};

// The cached hash of an entry, computed on first need.
Hash128 style_entry_hash(const StyleEntry& entry);
// The feed of one style: its variant, then the property (element, field, value, span), the
// recipe (span, selector, transformation) or the revocation's index.
void style_hash(const Style& style, HashSink& sink);
// Equal styles (spans of properties and recipes take no part).
bool style_eq(const Style& a, const Style& b, ContentPairs& deferred);
// "Set(text.size: 12pt)", "Show(heading, ..)", "RecipeIndex(2)".
Str style_debug(const Style& style);

// The first entry that targets the element: a property of it, or a recipe whose selector is an
// element selector of it; with its span (absent for a property without one).
std::optional<std::optional<Span>> styles_interruption(const Styles& styles, const ElementDescriptor& element);

// ---- chains --------------------------------------------------------------------------------

// One link of a chain: a borrowed run of entries and the outer link. Links live on the stack of
// the code that chains them; the lists they borrow outlive them.
struct StyleChain {
  const StyleEntry* head = nullptr;
  std::size_t len = 0;
  const StyleChain* tail = nullptr;

  // The chain for content carrying `local` inside this chain: this chain itself for an empty
  // list, else a new innermost link (`style_chain_push`). An empty link is passed over, so a
  // chain made on an empty root (`StyleChain{}.chain(list)`) does not point at it.
  StyleChain chain(const Styles& local) const noexcept {
    if (local.empty()) return *this;
    return StyleChain{local.entries().data(), local.size(), len == 0 ? tail : this};
  }
  // The number of non-empty links.
  std::size_t links() const noexcept;
};

// Per link from the innermost: its entry count, each entry's hash, whether an outer link follows.
void style_chain_hash(const StyleChain& chain, HashSink& sink);
Hash128 style_chain_hash128(const StyleChain& chain);
// Every entry of every link, outermost link first, entries in their order.
Styles style_chain_to_map(const StyleChain& chain);
// The entries of the innermost (links - n) links, outermost of them first.
Styles style_chain_suffix(const StyleChain& chain, std::size_t n);

// The style lookups begun on this thread, for benchmarks that report lookups per second.
inline thread_local std::uint64_t style_lookups_on_thread = 0;

// The walk over the properties of one field of one element kind, innermost first.
class StyleWalk {
 public:
  StyleWalk(const StyleChain& chain, const ElementDescriptor& element, FieldId field) noexcept
      : next_(&chain), element_(&element), field_(field) {
    ++style_lookups_on_thread;
  }
  // The next matching property, or null at the end.
  const Property* next() noexcept;

 private:
  const StyleEntry* begin_ = nullptr;
  const StyleEntry* end_ = nullptr;
  const StyleChain* next_;
  const ElementDescriptor* element_;
  FieldId field_;
};

// A property read with another type than was written: a fault of the engine, never of input.
[[noreturn]] void style_type_fault(const ElementDescriptor& element, FieldId field);

template <class T>
const T* style_value_as(const Property& p) {
  const T* v = p.value.get_if<T>();
  if (!v) style_type_fault(*p.element, p.field);
  return v;
}

// The innermost value of the field in the chain, or null.
template <class T>
const T* style_find(const StyleChain& chain, const ElementDescriptor& element, FieldId field) {
  StyleWalk walk(chain, element, field);
  const Property* p = walk.next();
  return p ? style_value_as<T>(*p) : nullptr;
}

// The element's own value, else the innermost one of the chain, else the default.
template <class T>
T style_get(const StyleChain& chain, const ElementDescriptor& element, FieldId field, const T* own, T (*dflt)()) {
  if (own) return *own;
  if (const T* v = style_find<T>(chain, element, field)) return *v;
  return dflt();
}

// The element's own value, else the innermost one of the chain, else the field's default,
// by reference: nothing is copied, and the default is built once per process (`dflt_cell`
// gives the same value on every call).
template <class T>
const T& style_get_ref(const StyleChain& chain, const ElementDescriptor& element, FieldId field, const T* own,
                       const T& (*dflt_cell)()) {
  if (own) return *own;
  if (const T* v = style_find<T>(chain, element, field)) return *v;
  return dflt_cell();
}

// All values of the field, the own value innermost, folded from the outside in onto the
// default: fold(x1, fold(x2, ... fold(xk, default))). The values are gathered first and folded
// in a loop, so a chain of any length folds without deep recursion; the first few need no
// allocation.
template <class T>
T style_get_folded(const StyleChain& chain, const ElementDescriptor& element, FieldId field, const T* own,
                   T (*dflt)(), T (*fold)(T inner, T outer)) {
  constexpr std::size_t kInline = 8;
  const T* inline_values[kInline];
  std::vector<const T*> more;
  std::size_t n = 0;
  const auto add = [&](const T* v) {
    if (n < kInline) {
      inline_values[n] = v;
    } else {
      more.push_back(v);
    }
    ++n;
  };
  if (own) add(own);
  StyleWalk walk(chain, element, field);
  while (const Property* p = walk.next()) add(style_value_as<T>(*p));
  T acc = dflt();
  for (std::size_t i = n; i-- > 0;) acc = fold(i < kInline ? *inline_values[i] : *more[i - kInline], std::move(acc));
  return acc;
}

// ---- recipes -------------------------------------------------------------------------------

// The cast of a show rule's transformation: none, symbols, strings and content replace the
// element; functions (and types, as their constructors) are called with it.
StrResult<Transformation> transformation_from_value(Value v);
// The content that replaces `content` under the recipe.
SourceResult<Content> recipe_apply(Engine* engine, Context* context, const Recipe& recipe, Content content);

// Applies a style list (empty: unchanged; to styled content: in front of its own entries;
// otherwise a new styled element).
Content content_styled_with_list(Content content, Styles styles);
// Applies one entry (put in front of a styled content's list).
Content content_styled(Content content, Style style);
// A recipe without a selector transforms the content now; one with a selector styles it.
SourceResult<Content> content_styled_with_recipe(Engine* engine, Context* context, Content content, Recipe recipe);

}  // namespace zarvo
