#pragma once

// Affine maps of the plane: a point (x, y) goes to (sx·x + kx·y + tx, ky·x + sy·y + ty).
// Products follow the Scalar rules, and a product that moves a translation counts as 0 when
// it is not finite. Since y grows downwards, a positive angle turns content clockwise.

#include "zarvo/layout/geometry.h"

namespace zarvo {

struct Transform {
  Ratio sx = Ratio::of(1.0);
  Ratio ky;
  Ratio kx;
  Ratio sy = Ratio::of(1.0);
  Abs tx;
  Abs ty;

  static constexpr Transform identity() noexcept { return {}; }
  static Transform translate(Abs dx, Abs dy) noexcept;
  static Transform scale(Ratio x, Ratio y) noexcept;
  static Transform rotate(Angle angle) noexcept;

  bool is_identity() const noexcept { return *this == identity(); }
  Point apply(Point p) const noexcept;
  // This transform first, then `next`.
  Transform then(const Transform& next) const noexcept;

  friend constexpr bool operator==(const Transform&, const Transform&) = default;
};

// translate(−origin), then t, then translate(origin): t applied about the origin point.
Transform transform_about(const Transform& t, Point origin) noexcept;

// The size a reflowing `scale` makes room for: (|x · width|, |y · height|) of the base.
Size scale_reflow_size(Ratio x, Ratio y, Size base) noexcept;
// The size a reflowing `rotate` makes room for: the image of the base's far corner,
// (|cos·w − sin·h|, |sin·w + cos·h|), not the bounding box of the rotated base.
Size rotate_reflow_size(Angle angle, Size base) noexcept;

// The box that the transform maps the rectangle (0, 0)–size onto: its top-left corner and
// its extent. A reflowing transform moves the content by −corner and takes the extent.
struct TransformedBounds {
  Point min;
  Size size;
};
TransformedBounds transformed_bounds(const Transform& t, Size size) noexcept;

}  // namespace zarvo
