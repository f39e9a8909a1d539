#pragma once

// The element record behind a content value and the part of its operation table that values
// need (repr, hash, equality, fields). The content model builds every element kind on this and
// adds the rest of the table; the few elements made here (text, raw code, an empty sequence)
// are what the display of values needs.

#include <cstdint>
#include <optional>
#include <string_view>

#include "zarvo/foundations/value.h"
#include "zarvo/utils/hash.h"

namespace zarvo {

// A located element's identity in the laid-out document.
struct Location {
  Hash128 hash;
  std::uint64_t disambiguator = 0;
  std::uint64_t variant = 0;
  friend bool operator==(const Location&, const Location&) = default;
};

struct ElementOps {
  const ElementDescriptor* descriptor = nullptr;
  // The element's repr (the repr of the content value).
  Str (*repr)(const ElementRecord& element) = nullptr;
  // Feeds the element's identity, then its fields.
  void (*hash_into)(const ElementRecord& element, HashSink& sink) = nullptr;
  // Field-by-field equality with another element of the same kind.
  bool (*equals)(const ElementRecord& a, const ElementRecord& b) = nullptr;
  // The stored value of a field by name (absent when unset or unknown).
  std::optional<Value> (*field)(const ElementRecord& element, std::string_view name) = nullptr;
  // Every field that has a value, in field order.
  Dict (*fields)(const ElementRecord& element) = nullptr;
};

// The header every element record starts with.
struct ElementRecord : Record {
  explicit ElementRecord(const RecordOps* ops) noexcept : Record(ops) {}
  ElementRecord(const ElementRecord& o) noexcept
      : Record(o.ops), label(o.label), location(o.location), lifecycle(o.lifecycle),
        lifecycle_more(o.lifecycle_more), element_hash(o.element_hash) {}

  std::optional<Label> label;
  std::optional<Location> location;
  std::uint64_t lifecycle = 0;
  CowVec<std::uint64_t> lifecycle_more{};
  HashCell element_hash;
};

// The digest of the element part, computed once and kept in the record.
Hash128 content_element_digest(const Content& content);
// The content record feed (label, location, lifecycle, element digest); the span is not part.
void content_hash_record(const Content& content, HashSink& sink);
Str content_repr(const Content& content);
bool content_eq(const Content& a, const Content& b);
std::string_view content_element_name(const Content& content) noexcept;
std::optional<Value> content_field_by_name(const Content& content, std::string_view name);
Dict content_fields(const Content& content);

// Elements the value display makes.
Content content_empty();                        // a sequence without children
Content pack_text(Str text);                     // a text element
Content pack_raw_inline(Str text, Str lang);     // inline raw code with a language
// A sequence of children, for tests and simple building.
Content content_sequence(CowVec<Content> children);
// The two in order: one sequence of the children of both (a sequence contributes its children).
Content content_add(Content a, Content b);

// The element name of a placeholder-built content, and its text for text and raw elements.
std::optional<std::string_view> content_plain_text(const Content& content);

}  // namespace zarvo
