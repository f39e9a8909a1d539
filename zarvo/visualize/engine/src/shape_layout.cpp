/*
 * Builds the frames of shapes, paths, polygons and lines from values that are already resolved.
 * layout_shape first settles the size, from the body or from given and default sizes, and only
 * then draws fill and strokes, because the outline follows the final size. The other three measure
 * from the origin to the largest coordinates, so parts at negative coordinates lie outside the
 * frame and stroke widths add nothing to it. Sizes that are not finite are turned into errors
 * before they can reach the drawn item.
 */
#include "zarvo/visualize/engine/shape_layout.h"

#include <cmath>

#include "zarvo/layout/corner_geometry.h"

namespace zarvo {

namespace {

// Used per axis for a shape without a body when that axis is not given, and limited by the base.
constexpr Size kDefaultShapeSize = Size::of(45, 30);
// 0.5 - sqrt(2) / 4: the relative margin between a circle's bounding square and the square
// inscribed in it.
constexpr double kRoundInset = 0.1464466094067262;

bool is_quadratic(ShapeKind k) { return k == ShapeKind::Square || k == ShapeKind::Circle; }
bool is_round(ShapeKind k) { return k == ShapeKind::Circle || k == ShapeKind::Ellipse; }

Abs nan_checked_max(Abs a, Abs b) { return abs_max(a, b); }

// Grows the shorter side to the longer one, so a frame of 80 by 50 becomes 80 by 80.
void make_square(Frame& frame) {
  const Abs side = nan_checked_max(frame.width(), frame.height());
  frame.set_size(Size{{side, side}});
}

// The largest value a cubic coordinate reaches for t in [0, 1].
double cubic_max(double p0, double p1, double p2, double p3) {
  // The maximum lies at an end point or where the curve turns, so only those are compared; the
  // control points themselves would overstate it. For 0, 100, 100, 0 the turn at t = 0.5 gives 75,
  // not 100.
  double best = std::fmax(p0, p3);
  for (double t : cubic_extrema(p0, p1, p2, p3)) {
    const double u = 1 - t;
    best = std::fmax(best, u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3);
  }
  // fmax passes over a NaN operand, so best is NaN only if no candidate was a number.
  return std::isnan(best) ? 0.0 : best;
}

}  // namespace

// An automatic stroke is the default stroke on an unfilled shape and nothing on a filled one, so
// that a shape with neither setting is still visible.
std::optional<FixedStroke> shape_stroke(const AutoOr<std::optional<ResolvedStroke>>& stroke, bool has_fill) {
  if (stroke.is_auto()) return has_fill ? std::nullopt : std::optional<FixedStroke>(FixedStroke{});
  if (!stroke.get()) return std::nullopt;
  return stroke_unwrap_or(*stroke.get());
}

Sides<RelAbs> shape_body_inset(ShapeKind kind, const Sides<std::optional<RelAbs>>& inset) {
  return inset.map([&](const std::optional<RelAbs>& side) {
    RelAbs r = side.value_or(RelAbs{});
    if (is_round(kind)) r.ratio = Ratio::of(r.ratio.v.get() + kRoundInset);
    return r;
  });
}

SourceResult<Frame> layout_shape(const ShapeLayoutInput& in) {
  const ShapeKind kind = in.kind;
  Frame frame;
  if (in.body) {
    // 2. The body, in a region of the given size (else the base), expanded where given.
    const Size region{{in.given.x.value_or(in.base.x), in.given.y.value_or(in.base.y)}};
    const Axes<bool> expand{in.given.x.has_value(), in.given.y.has_value()};
    // Forces the given axes onto a frame, whatever size the body came out at; the other axes keep
    // the body's size.
    auto apply_given = [&](Frame& f) {
      Size s = f.size();
      if (in.given.x) s.x = region.x;
      if (in.given.y) s.y = region.y;
      f.set_size(s);
    };
    ZARVO_TRY(first, in.body(region, expand));
    frame = std::move(first);
    apply_given(frame);
    // Squares and circles need two passes, as the side is known only once the body has been
    // measured. A body of 80 by 50 asks for a side of 80; in a region of 60 by 200 the side is 60,
    // and the second pass fits the body to 60 by 60.
    if (is_quadratic(kind)) {
      make_square(frame);
      // The side, limited to the region's smaller side; the body is laid out again into it.
      const Abs length = abs_min(frame.width(), abs_min(region.x, region.y));
      if (!abs_is_finite(length)) return error_at(in.span, "cannot create shape with infinite size");
      ZARVO_TRY(second, in.body(Size{{length, length}}, Axes<bool>{true, true}));
      frame = std::move(second);
    }
    apply_given(frame);
    // With just one axis given, apply_given may have made the sides unequal again, so the frame is
    // squared once more.
    if (is_quadratic(kind)) make_square(frame);
    if (!frame.size().is_finite()) return error_at(in.span, "cannot create shape with infinite size");
  } else {
    // 3. Without a body: the given size, else the default within the base.
    Size size{{in.given.x.value_or(abs_min(in.base.x, kDefaultShapeSize.x)),
               in.given.y.value_or(abs_min(in.base.y, kDefaultShapeSize.y))}};
    // Here the smaller side wins, unlike in make_square: the default 45 by 30 becomes 30 by 30.
    if (is_quadratic(kind)) size.x = size.y = abs_min(size.x, size.y);
    ZARVO_TRY(empty, frame_new_checked(size, FrameKind::Soft, in.span));
    frame = std::move(empty);
  }

  // 4. The strokes per side.
  SideStrokes strokes;
  // Follows the same rule as shape_stroke, but for each side: automatic gives the default stroke
  // only if there is no fill.
  if (in.stroke.is_auto()) {
    if (!in.fill) strokes = SideStrokes::splat(FixedStroke{});
  } else {
    strokes = in.stroke.get().map([](const std::optional<ResolvedStroke>& s) {
      return s ? std::optional<FixedStroke>(stroke_unwrap_or(*s)) : std::nullopt;
    });
  }

  // 5. Nothing to draw.
  const bool any_stroke = strokes.left || strokes.top || strokes.right || strokes.bottom;
  // The frame still keeps its size and its body, so an invisible shape takes up room as a visible
  // one does.
  if (!in.fill && !any_stroke) return frame;

  if (is_round(kind)) {
    // 6. The ellipse, enlarged by the outset, beneath the body.
    const OutsetBox box = outset_box(frame.size(), in.outset);
    // An ellipse has a single outline, whose stroke is read from the left side.
    Shape shape = ellipse_shape(box.size, in.fill, strokes.left);
    frame_insert(frame, 0, box.pos, shape_item(std::move(shape), in.span));
  } else {
    // 7. The rectangle's fill and border.
    frame_fill_and_stroke(frame, in.fill, strokes, in.outset, in.radius, in.span);
  }
  return frame;
}

SourceResult<Frame> path_frame(std::span<const PathPoint> vertices, bool closed, std::optional<Paint> fill,
                               std::optional<FixedStroke> stroke, Span span) {
  // Must come before front() and back(), which need at least one vertex.
  if (vertices.empty()) return frame_new(Size{}, FrameKind::Soft);
  Path path;
  // Room for the move, up to one curve per vertex and the closing: a closed path of 3 vertices
  // takes 1 + 3 + 1 entries.
  path.reserve(vertices.size() + 2);
  path.move_to(vertices.front().pos);
  double width = 0, height = 0;
  auto segment = [&](const PathPoint& a, const PathPoint& b) {
    const Point c1 = a.pos + a.out, c2 = b.pos + b.in;
    path.cubic_to(c1, c2, b.pos);
    width = std::fmax(width, cubic_max(a.pos.x.pt.get(), c1.x.pt.get(), c2.x.pt.get(), b.pos.x.pt.get()));
    height = std::fmax(height, cubic_max(a.pos.y.pt.get(), c1.y.pt.get(), c2.y.pt.get(), b.pos.y.pt.get()));
  };
  for (std::size_t i = 0; i + 1 < vertices.size(); ++i) segment(vertices[i], vertices[i + 1]);
  if (closed) {
    // The closing edge is a curve too, shaped by the last vertex's outgoing and the first one's
    // incoming control point, and it counts towards the size.
    segment(vertices.back(), vertices.front());
    path.close_path();
  }
  ZARVO_TRY(frame, frame_new_checked(Size::of(width, height), FrameKind::Soft, span));
  frame_push(frame, Point{}, shape_item(Shape{Geometry::path(std::move(path)), std::move(fill), std::move(stroke)}, span));
  return frame;
}

SourceResult<Frame> polygon_frame(std::span<const Point> vertices, std::optional<Paint> fill,
                                  std::optional<FixedStroke> stroke, Span span) {
  Abs width = Abs::zero(), height = Abs::zero();
  for (Point p : vertices) {
    width = abs_max(width, p.x);
    height = abs_max(height, p.y);
  }
  if (!abs_is_finite(width) || !abs_is_finite(height)) return error_at(span, "cannot create polygon with infinite size");
  Frame frame = frame_new(Size{{width, height}}, FrameKind::Hard);
  if (vertices.empty()) return frame;
  Path path;
  path.reserve(vertices.size() + 1);
  path.move_to(vertices.front());
  for (Point p : vertices.subspan(1)) path.line_to(p);
  path.close_path();
  frame_push(frame, Point{}, shape_item(Shape{Geometry::path(std::move(path)), std::move(fill), std::move(stroke)}, span));
  return frame;
}

// The size covers both ends, whichever way the line runs: from (10, 20) with a delta of (30, -5)
// it ends at (40, 15) and the frame is 40 by 20. An expanded axis takes the region's size instead,
// even if the line is longer.
SourceResult<Frame> line_frame(Point start, Point delta, FixedStroke stroke, Size region, Axes<bool> expand, Span span) {
  const Point end = start + delta;
  Size size{{abs_max(Abs::zero(), abs_max(start.x, end.x)), abs_max(Abs::zero(), abs_max(start.y, end.y))}};
  if (expand.x) size.x = region.x;
  if (expand.y) size.y = region.y;
  if (!size.is_finite()) return error_at(span, "cannot create line with infinite length");
  Frame frame = frame_new(size, FrameKind::Soft);
  // The geometry holds only the delta; the start is the item's position in the frame.
  frame_push(frame, start, shape_item(Shape{Geometry::line(delta), std::nullopt, std::move(stroke)}, span));
  return frame;
}

}  // namespace zarvo
