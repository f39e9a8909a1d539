#pragma once

// The corner geometry shared by container backgrounds, borders and clip paths. Strokes are
// centred on the rectangle's edge; a corner radius is the radius of the outer edge of the
// border. The visualize library builds the shapes and paths from these numbers.

#include <array>

#include "zarvo/layout/sides.h"

namespace zarvo {

// Radii of ratio + length clamped to m: ratio × 2m (0 when not finite) + length, at most m.
// No lower limit: zero or negative radii make square corners.
Corners<Abs> clamp_corner_radii(const Corners<RelAbs>& radius, Abs max_radius) noexcept;
// min(width, height) / 2 + the smallest half thickness: the m of both callers.
Abs corner_max_radius(Size size, const Sides<Abs>& half_thickness) noexcept;

struct CornerControlPoints {
  Size size;
  Abs radius;
  Abs stroke_after;   // half thickness of the side leaving the corner clockwise
  Abs stroke_before;  // half thickness of the side arriving at it
  Corner corner = Corner::TopLeft;
  bool same = false;  // the two sides look alike (the stroke library's comparison)
};

// `same_look` tells, per corner, whether the strokes of its two sides match.
std::array<CornerControlPoints, 4> corners_control_points(Size size, const Corners<Abs>& radii,
                                                         const Sides<Abs>& half_thickness,
                                                         const Corners<bool>& same_look) noexcept;

// A point given in the corner's own frame (x along the side after, y along the side before,
// both into the rectangle) in rectangle coordinates.
Point corner_to_rect(const CornerControlPoints& c, Point local) noexcept;

// Radii of one corner: of the stroke centre line and fill, of the inner edge of the strokes.
Abs corner_outline_radius(const CornerControlPoints& c) noexcept;
Abs corner_inner_radius(const CornerControlPoints& c) noexcept;

// The named points of a corner, in rectangle coordinates.
enum class CornerPoint : std::uint8_t {
  OutlineStart, OutlineEnd, OutlineCenter, OutlineMid,
  InnerStart, InnerEnd, InnerCenter, InnerCorner, InnerMid,
  OuterStart, OuterEnd, OuterCorner, OuterMid,
  OuterArcCenter,  // P: the centre of the outer edge's arc
};
Point corner_point(const CornerControlPoints& c, CornerPoint which) noexcept;

// The two control points of one cubic that approximates the circular arc from `start` to
// `end` around `center`.
std::array<Point, 2> arc_control_points(Point start, Point center, Point end) noexcept;

// The box of a container's background and border: the frame enlarged by the outset (ratios
// of the frame's width and height), placed at (−left, −top).
struct OutsetBox {
  Point pos;
  Size size;
};
OutsetBox outset_box(Size frame_size, const Sides<RelAbs>& outset) noexcept;

}  // namespace zarvo
