#pragma once

// Directions and alignments as element fields and style property values: stored by value,
// converted to their dynamic values, hashed with their type identity first so that equal bytes
// of different types never hash alike.

#include "zarvo/foundations/alignment.h"
#include "zarvo/foundations/direction.h"
#include "zarvo/foundations/field_value.h"

namespace zarvo {

template <>
struct FieldOps<Direction> {
  static Value into(const Direction& d) { return direction_into_value(d); }
  // The identity word, then the number as a signed machine word.
  static void hash(HashSink& sink, const Direction& d) {
    sink.write_u64(kDirectionTypeId);
    sink.write_i64(static_cast<std::int64_t>(d));
  }
  static bool eq(const Direction& a, const Direction& b, ContentPairs&) { return a == b; }
  static void visit(const Direction&, ContentVisitor) {}
};

template <>
struct FieldOps<Alignment> {
  static Value into(const Alignment& a) { return alignment_into_value(a); }
  static void hash(HashSink& sink, const Alignment& a) {
    sink.write_u64(record_type_id("alignment"));
    sink.write_u8(a.x ? 1 + static_cast<std::uint8_t>(*a.x) : 0);
    sink.write_u8(a.y ? 1 + static_cast<std::uint8_t>(*a.y) : 0);
  }
  static bool eq(const Alignment& a, const Alignment& b, ContentPairs&) { return a == b; }
  static void visit(const Alignment&, ContentVisitor) {}
};

}  // namespace zarvo
