/*
 * Implements Paint, which is a solid colour, a gradient or a pattern, and the hashing of fixed
 * strokes. The kind decides which member counts, `color_` for a solid paint and `value_` for the
 * other two, and conversion, comparison and hashing branch on it.
 */
#include "zarvo/visualize/paint.h"

#include "zarvo/foundations/descriptors.h"
#include "zarvo/foundations/input_spec.h"
#include "zarvo/foundations/value_hash.h"
#include "zarvo/visualize/color.h"
#include "zarvo/visualize/fixed_stroke.h"
#include "zarvo/visualize/pattern.h"

namespace zarvo {

Paint::Paint() noexcept : color_(make_luma(0, 1)) {}

Paint Paint::solid(Color color) noexcept {
  Paint p;
  p.color_ = color;
  return p;
}

Paint Paint::gradient(Gradient gradient) noexcept {
  Paint p;
  p.kind_ = PaintKind::Gradient;
  p.value_ = Value::gradient(std::move(gradient));
  return p;
}

Paint Paint::pattern(Value pattern) noexcept {
  Paint p;
  p.kind_ = PaintKind::Pattern;
  p.value_ = std::move(pattern);
  return p;
}

// Valid only for a pattern paint, since pattern_data casts the value's record without checking it.
const PatternData& Paint::as_pattern() const noexcept { return pattern_data(value_); }

Value Paint::to_value() const { return kind_ == PaintKind::Solid ? color_value(color_) : value_; }

// Gradients and patterns are equal when the 128-bit hashes of their values are, so whatever those
// hashes leave out doesn't count here.
bool operator==(const Paint& a, const Paint& b) {
  if (a.kind_ != b.kind_) return false;
  if (a.kind_ == PaintKind::Solid) return color_eq(a.color_, b.color_);
  return value_hash128(a.value_) == value_hash128(b.value_);
}

void Paint::hash_into(HashSink& sink) const {
  // Written first, so that paints of different kinds start with different bytes.
  sink.write_u8(static_cast<std::uint8_t>(kind_));
  if (kind_ == PaintKind::Solid)
    hash_color(color_, sink);
  else
    value_hash(value_, sink);
}

StrResult<Paint> paint_from_value(const Value& value) {
  switch (value.tag()) {
    case Tag::Color: return Paint::solid(value.as_color());
    case Tag::Gradient: return Paint::gradient(value.as_gradient());
    case Tag::Pattern: return Paint::pattern(value);
    default: break;
  }
  const InputSpec spec = InputSpec::of(kColorType) | InputSpec::of(kGradientType) | InputSpec::of(kPatternType);
  return std::unexpected(input_spec_error(spec, value));
}

void FixedStroke::hash_into(HashSink& sink) const {
  paint.hash_into(sink);
  sink.write_f64(double(thickness.pt));
  sink.write_u8(static_cast<std::uint8_t>(cap));
  sink.write_u8(static_cast<std::uint8_t>(join));
  // The flag and the element count come before the dash's data, so that its numbers can't be
  // mistaken for the fields that follow.
  sink.write_bool(dash.has_value());
  if (dash) {
    sink.write_size(dash->array.size());
    for (Abs a : dash->array) sink.write_f64(double(a.pt));
    sink.write_f64(double(dash->phase.pt));
  }
  sink.write_f64(miter_limit);
}

}  // namespace zarvo
