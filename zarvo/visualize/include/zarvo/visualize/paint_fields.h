#pragma once

// Paints and strokes as element fields and arguments: their casts and their field operations
// (value form, hash, equality).

#include "zarvo/foundations/field_value.h"
#include "zarvo/visualize/stroke.h"

namespace zarvo {

template <>
struct CastTraits<Paint> {
  static bool castable(const Value& v) noexcept { return v.is(Tag::Color) || v.is(Tag::Gradient) || v.is(Tag::Pattern); }
  static StrResult<Paint> convert(Value v) { return paint_from_value(v); }
  static InputSpec input() { return InputSpec::of(kColorType) | InputSpec::of(kGradientType) | InputSpec::of(kPatternType); }
};

template <>
struct FieldOps<Paint> {
  static Value into(const Paint& p) { return p.to_value(); }
  static void hash(HashSink& sink, const Paint& p) { p.hash_into(sink); }
  static bool eq(const Paint& a, const Paint& b, ContentPairs&) { return a == b; }
  static void visit(const Paint&, ContentVisitor) {}
};

template <>
struct CastTraits<Stroke> {
  static bool castable(const Value& v) noexcept {
    return v.is(Tag::Length) || v.is(Tag::Dict) || CastTraits<Paint>::castable(v) || stroke_of_value(v) != nullptr;
  }
  static StrResult<Stroke> convert(Value v) { return stroke_from_value(v); }
  static InputSpec input();
};

template <>
struct FieldOps<Stroke> {
  static Value into(const Stroke& s) { return stroke_into_value(s); }
  static void hash(HashSink& sink, const Stroke& s);
  static bool eq(const Stroke& a, const Stroke& b, ContentPairs&) { return a == b; }
  static void visit(const Stroke&, ContentVisitor) {}
};

// The stroke of a shape with one outline: `auto`, none or a stroke. Along the style chain the
// inner value stands when either is auto; otherwise they fold as optional strokes.
using ShapeStroke = AutoOr<std::optional<Stroke>>;
ShapeStroke fold_shape_stroke(ShapeStroke inner, ShapeStroke outer);

}  // namespace zarvo
