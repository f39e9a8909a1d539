#pragma once

// Metadata that travels with content through the style system: links, markers of located
// elements, and hiding. The `meta` element's one field, `data`, is folded along the chain (the
// outer items first), so every element laid out under a property receives its items.

#include <cstdint>
#include <variant>

#include "zarvo/foundations/element_fields.h"

namespace zarvo {

// A place on a page: the page number (from 1) and a point in points.
struct Position {
  std::uint64_t page = 1;
  Abs x;
  Abs y;
  friend bool operator==(const Position&, const Position&) = default;
};

// Where a link goes: a URL, a position, or a located element.
using Destination = std::variant<Str, Position, Location>;

// One metadata item, in variant order: a link, an element to locate, the hide mark.
struct Meta {
  struct Link {
    Destination dest;
  };
  struct Elem {
    Content content;
  };
  struct Hide {};
  std::variant<Link, Elem, Hide> v;

  // A `meta` value holding a copy of the item.
  Value into_value() const;
  void hash_into(HashSink& sink) const;
  bool equals(const Meta& other, ContentPairs& deferred) const;
  void visit_content(ContentVisitor visit) const;
};

extern const TypeDescriptor kMetaType;

// Only a `meta` value gives its item; anything else is the type mismatch naming meta.
template <>
struct CastTraits<Meta> {
  static bool castable(const Value& v) noexcept;
  static StrResult<Meta> convert(Value v);
  static InputSpec input() { return InputSpec::of(kMetaType); }
};

struct MetaElem {
  static constexpr ElementKey kKey = element_key("meta");
  static const ElementDescriptor kElem;

  Settable<CowVec<Meta>> data;
};

namespace meta {
inline constexpr FoldedField<&MetaElem::data> data{&MetaElem::kElem, 0, [] { return CowVec<Meta>(); },
                                                     &fold_concat<Meta>};
}  // namespace meta

// The content under a property of `meta`'s data holding the one item.
Content content_styled_property(Content content, Meta item);
// The content under a marker that the element at `location` can link back to: an empty content
// located there, as a data item, which a `meta` element before the content places.
Content content_with_backlink(Content content, const Location& location);
// Whether a style entry only marks located elements: a located element styles its output with
// its marker, and the marker stays with that output.
bool marks_located_only(const StyleEntry& entry);

}  // namespace zarvo
