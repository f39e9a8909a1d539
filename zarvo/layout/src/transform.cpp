/*
 * Implements 2D affine transforms: constructors for the basic kinds, application to a point,
 * composition and re-centring about an origin. The size helpers work out how much room transformed
 * content takes, with transformed_bounds running the four corners through apply. Products that
 * feed a translation go through finite_mul, which drops non-finite results.
 */
#include "zarvo/layout/transform.h"

#include <cmath>

namespace zarvo {

namespace {

Scalar mul(Scalar a, Scalar b) noexcept { return a * b; }
// A product that moves a translation: 0 when not finite.
Scalar finite_mul(Scalar a, Scalar b) noexcept {
  // Zero times infinity is NaN, which would spoil the whole sum; counting it as 0 keeps the other
  // terms.
  const double p = a.get() * b.get();
  return std::isfinite(p) ? Scalar(p) : Scalar(0.0);
}

}  // namespace

Transform Transform::translate(Abs dx, Abs dy) noexcept {
  Transform t;
  t.tx = dx;
  t.ty = dy;
  return t;
}

Transform Transform::scale(Ratio x, Ratio y) noexcept {
  Transform t;
  t.sx = x;
  t.sy = y;
  return t;
}

Transform Transform::rotate(Angle angle) noexcept {
  const Scalar c = std::cos(angle.rad.get());
  const Scalar s = std::sin(angle.rad.get());
  Transform t;
  t.sx = {c};
  t.ky = {s};
  t.kx = {-s};
  t.sy = {c};
  return t;
}

Point Transform::apply(Point p) const noexcept {
  return {{Abs{mul(sx.v, p.x.pt) + mul(kx.v, p.y.pt) + tx.pt}, Abs{mul(ky.v, p.x.pt) + mul(sy.v, p.y.pt) + ty.pt}}};
}

// Applies this transform first and b second: translating by 10, then scaling by 2, moves the
// origin to 20, while the other order gives 10.
Transform Transform::then(const Transform& b) const noexcept {
  // b ∘ a: the linear parts multiply, a's translation is moved by b's linear part.
  Transform r;
  r.sx = {mul(b.sx.v, sx.v) + mul(b.kx.v, ky.v)};
  r.kx = {mul(b.sx.v, kx.v) + mul(b.kx.v, sy.v)};
  r.ky = {mul(b.ky.v, sx.v) + mul(b.sy.v, ky.v)};
  r.sy = {mul(b.ky.v, kx.v) + mul(b.sy.v, sy.v)};
  r.tx = {finite_mul(b.sx.v, tx.pt) + finite_mul(b.kx.v, ty.pt) + b.tx.pt};
  r.ty = {finite_mul(b.ky.v, tx.pt) + finite_mul(b.sy.v, ty.pt) + b.ty.pt};
  return r;
}

// Keeps o fixed when t has no translation: scaling x by 2 about 10 gives tx = 10 - 20 = -10, so 10
// maps to 20 - 10 = 10.
Transform transform_about(const Transform& t, Point o) noexcept {
  // tx' = ox + tx − (sx·ox + kx·oy), ty' = oy + ty − (ky·ox + sy·oy).
  Transform r = t;
  r.tx = {o.x.pt + t.tx.pt - (finite_mul(t.sx.v, o.x.pt) + finite_mul(t.kx.v, o.y.pt))};
  r.ty = {o.y.pt + t.ty.pt - (finite_mul(t.ky.v, o.x.pt) + finite_mul(t.sy.v, o.y.pt))};
  return r;
}

Size scale_reflow_size(Ratio x, Ratio y, Size base) noexcept {
  return {{abs_magnitude(finite_product(x.v.get(), base.x)), abs_magnitude(finite_product(y.v.get(), base.y))}};
}

Size rotate_reflow_size(Angle angle, Size base) noexcept {
  const Scalar c = std::cos(angle.rad.get());
  const Scalar s = std::sin(angle.rad.get());
  const Scalar w = c * base.x.pt - s * base.y.pt;
  const Scalar h = s * base.x.pt + c * base.y.pt;
  return {{Abs{std::fabs(w.get())}, Abs{std::fabs(h.get())}}};
}

TransformedBounds transformed_bounds(const Transform& t, Size size) noexcept {
  const Point corners[] = {t.apply(Point{}), t.apply(Point{{size.x, Abs{}}}), t.apply(Point{{Abs{}, size.y}}),
                           t.apply(to_point(size))};
  // A quarter turn of a 30 by 20 box sends its corners to x from -20 to 0 and y from 0 to 30,
  // hence min (-20, 0) and size 20 by 30.
  Point lo = corners[0];
  Point hi = corners[0];
  for (const Point& p : corners) {
    lo = {{abs_min(lo.x, p.x), abs_min(lo.y, p.y)}};
    hi = {{abs_max(hi.x, p.x), abs_max(hi.y, p.y)}};
  }
  return {lo, {{abs_magnitude(hi.x - lo.x), abs_magnitude(hi.y - lo.y)}}};
}

}  // namespace zarvo
