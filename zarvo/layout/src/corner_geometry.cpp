/*
 * Computes the points needed to draw a rectangle's rounded corners and their strokes, whose two
 * sides may differ in width. Radii are limited to a maximum, then bundled per corner with the half
 * stroke widths of the adjoining sides. Every corner is worked out as if it were the top-left one
 * and turned into place at the end. Separate helpers give the Bézier control points of an arc and
 * the box grown by an outset.
 */
#include "zarvo/layout/corner_geometry.h"

#include <cmath>

namespace zarvo {

namespace {

struct Vec {
  double x = 0;
  double y = 0;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(double k, Vec a) { return {k * a.x, k * a.y}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
double nan_to_zero(double v) { return v != v ? 0.0 : v; }
// A zero vector divides 0 by 0; the NaN becomes 0, so a mid point built on it falls back to the
// arc's centre.
Vec unit(Vec v) {
  const double len = std::sqrt(dot(v, v));
  return {nan_to_zero(v.x / len), nan_to_zero(v.y / len)};
}
Vec vec(Point p) { return {p.x.pt.get(), p.y.pt.get()}; }
Point point(Vec v) { return Point::of(v.x, v.y); }

}  // namespace

Abs corner_max_radius(Size size, const Sides<Abs>& half) noexcept {
  const Abs thinnest = abs_min(abs_min(half.left, half.top), abs_min(half.right, half.bottom));
  // Half the shorter side plus the thinnest half stroke: a 100pt by 40pt box with half strokes of
  // 1, 2, 2 and 2pt allows 21pt.
  return abs_min(size.x, size.y) * 0.5 + thinnest;
}

Corners<Abs> clamp_corner_radii(const Corners<RelAbs>& radius, Abs m) noexcept {
  // Ratios are taken of twice the maximum, so 50% is exactly `m`. With m = 20pt, 25% + 3pt gives
  // 13pt, and 80% is cut to 20pt. Only the upper end is limited.
  return radius.map([&](const RelAbs& r) { return abs_min(finite_product(r.ratio.v.get(), m * 2.0) + r.abs, m); });
}

std::array<CornerControlPoints, 4> corners_control_points(Size size, const Corners<Abs>& radii, const Sides<Abs>& half,
                                                         const Corners<bool>& same_look) noexcept {
  std::array<CornerControlPoints, 4> out;
  for (Corner c : kCorners) {
    // The corner's enum value is its array index, so the result can be indexed by corner.
    out[static_cast<std::size_t>(c)] = CornerControlPoints{
        .size = size,
        .radius = radii.at(c),
        .stroke_after = side_after(half, c),
        .stroke_before = side_before(half, c),
        .corner = c,
        .same = same_look.at(c),
    };
  }
  return out;
}

// Local x runs along the side after the corner, clockwise, and local y along the side before it.
// In a 100 by 40 box the local point (3, 5) lands on (95, 3) at the top right, (97, 35) at the
// bottom right and (5, 37) at the bottom left.
Point corner_to_rect(const CornerControlPoints& c, Point p) noexcept {
  const Abs w = c.size.x;
  const Abs h = c.size.y;
  switch (c.corner) {
    case Corner::TopLeft: return p;
    case Corner::TopRight: return {{w - p.y, p.x}};
    case Corner::BottomRight: return {{w - p.x, h - p.y}};
    case Corner::BottomLeft: break;
  }
  return {{p.y, h - p.x}};
}

Abs corner_outline_radius(const CornerControlPoints& c) noexcept {
  return abs_max(Abs::zero(), c.radius - abs_min(c.stroke_after, c.stroke_before));
}

Abs corner_inner_radius(const CornerControlPoints& c) noexcept {
  // Half strokes are doubled because the inner edge lies a full stroke width inside the outer one.
  // With radius 10 and half strokes 1 and 2, the inner radius is 6 and the outline radius 9; thick
  // strokes end at 0, a square inner corner.
  return abs_max(Abs::zero(), c.radius - abs_max(c.stroke_after, c.stroke_before) * 2.0);
}

Point corner_point(const CornerControlPoints& c, CornerPoint which) noexcept {
  const double r = c.radius.pt.get();
  const double a = c.stroke_after.pt.get();
  const double b = c.stroke_before.pt.get();
  const double ro = corner_outline_radius(c).pt.get();
  const double ri = corner_inner_radius(c).pt.get();
  // The local origin is the outline's own corner, so the outer edge lies at negative offsets and
  // the inner edge at positive ones. Local y is shifted by the stroke after the corner and local x
  // by the one before.
  const Vec p{r - b, r - a};   // centre of the outer edge's arc
  const Vec q{-b, -a};         // outer corner point
  const Vec ctr{b + ri, a + ri};  // centre of the inner arc
  Vec local;
  switch (which) {
    case CornerPoint::OutlineStart: local = {0, ro}; break;
    case CornerPoint::OutlineEnd: local = {ro, 0}; break;
    case CornerPoint::OutlineCenter: local = {ro, ro}; break;
    case CornerPoint::OutlineMid: local = p + ro * unit(q - p); break;
    case CornerPoint::InnerStart: local = {b, a + ri}; break;
    case CornerPoint::InnerEnd: local = {b + ri, a}; break;
    case CornerPoint::InnerCenter: local = ctr; break;
    case CornerPoint::InnerCorner: local = {b, a}; break;
    case CornerPoint::InnerMid: local = ctr + ri * unit(q - ctr); break;
    case CornerPoint::OuterStart: local = {-b, r - a}; break;
    case CornerPoint::OuterEnd: local = {r - b, -a}; break;
    case CornerPoint::OuterCorner: local = q; break;
    case CornerPoint::OuterArcCenter: local = p; break;
    case CornerPoint::OuterMid: {
      // The larger root t of |C + t·(Q − C) − P|² = r².
      const Vec d = q - ctr;
      const Vec e = ctr - p;
      const double dd = dot(d, d);
      const double de = dot(d, e);
      // Walks from the inner arc's centre towards the outer corner until it meets the outer arc,
      // on the same ray as InnerMid. Clamping at 0 keeps rounding from giving the root a negative
      // argument. With r = 10 and both half strokes 1, t is about 0.707 and the point about (1.93,
      // 1.93). If `d` is zero, t becomes 0 and the centre is returned.
      const double disc = std::sqrt(std::fmax(0.0, 4 * de * de - 4 * dd * (dot(e, e) - r * r)));
      const double t = nan_to_zero((disc - 2 * de) / (2 * dd));
      local = ctr + t * d;
      break;
    }
  }
  return corner_to_rect(c, point(local));
}

std::array<Point, 2> arc_control_points(Point start, Point center, Point end) noexcept {
  const Vec m = vec(center);
  const Vec a = vec(start) - m;
  const Vec b = vec(end) - m;
  const double q1 = dot(a, a);
  const double q2 = q1 + dot(a, b);
  // Assumes both ends are equally far from the centre, since `q1` uses the start alone. A quarter
  // circle gives |k| of about 0.552, and the sign of the cross product makes either turning
  // direction work. A zero radius gives 0/0, so k is 0 and both control points fall on the centre.
  const double k = nan_to_zero(4.0 / 3.0 * (std::sqrt(2 * q1 * q2) - q2) / (a.x * b.y - a.y * b.x));
  return {point(m + Vec{a.x - k * a.y, a.y + k * a.x}), point(m + Vec{b.x + k * b.y, b.y - k * b.x})};
}

OutsetBox outset_box(Size frame, const Sides<RelAbs>& outset) noexcept {
  const Abs l = relative_to(outset.left, frame.x);
  const Abs r = relative_to(outset.right, frame.x);
  const Abs t = relative_to(outset.top, frame.y);
  const Abs b = relative_to(outset.bottom, frame.y);
  // Left and right ratios refer to the width, top and bottom to the height. A 10% left outset on a
  // 200pt wide frame moves the corner to x = −20pt and adds 20pt of width, which keeps the right
  // edge in place.
  return {Point{{-l, -t}}, Size{{frame.x + l + r, frame.y + t + b}}};
}

}  // namespace zarvo
