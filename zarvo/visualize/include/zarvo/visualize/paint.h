#pragma once

// What fills or strokes an area: a solid colour, a gradient or a tiling pattern. A paint is a
// small value; gradients and patterns are shared records, copied by reference.

#include <cstdint>

#include "zarvo/foundations/value.h"
#include "zarvo/foundations/diag.h"
#include "zarvo/foundations/record.h"

namespace zarvo {

struct PatternData;

enum class PaintKind : std::uint8_t { Solid = 0, Gradient = 1, Pattern = 2 };

class Paint {
 public:
  // Solid black (luma 0, alpha 1).
  Paint() noexcept;
  static Paint solid(Color color) noexcept;
  static Paint gradient(Gradient gradient) noexcept;
  // `pattern` must be a pattern value.
  static Paint pattern(Value pattern) noexcept;

  PaintKind kind() const noexcept { return kind_; }
  const Color& as_solid() const noexcept { return color_; }
  const Gradient& as_gradient() const noexcept { return value_.as_gradient(); }
  const PatternData& as_pattern() const noexcept;
  // The paint as the value it came from (color, gradient or pattern).
  Value to_value() const;

  // Kinds must match; colours compare by `color_eq`, gradients and patterns by value.
  friend bool operator==(const Paint& a, const Paint& b);
  void hash_into(HashSink& sink) const;

 private:
  PaintKind kind_ = PaintKind::Solid;
  Color color_;
  Value value_;  // the gradient or pattern
};

// A colour, gradient or pattern value as a paint; anything else is the type-mismatch error of
// those three inputs.
StrResult<Paint> paint_from_value(const Value& value);

}  // namespace zarvo
