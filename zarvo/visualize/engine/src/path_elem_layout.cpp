/*
 * Resolves the settings of path, polygon and line elements to absolute points and strokes, then
 * hands them to path_frame, polygon_frame and line_frame, which build the geometry and settle the
 * frame's size. Points in all three go through resolve_point with the base of the regions and one
 * text size. Paths and polygons share the stroke rule of outline_stroke, while a line, which has
 * no fill, resolves its stroke directly.
 */
#include <cmath>

#include "zarvo/foundations/styles.h"
#include "zarvo/layout/regions.h"
#include "zarvo/visualize/elements/path_elems.h"
#include "zarvo/visualize/engine/shape_layout.h"

namespace zarvo {

namespace {

// Em parts at the text size, then ratios of the base (the region's width and full height).
Point resolve_point(const RelPoint& p, Size base, Abs text_size) {
  return Point{{relative_to(resolve_rel(p.x, text_size), base.x), relative_to(resolve_rel(p.y, text_size), base.y)}};
}

// Keeps three cases apart for shape_stroke: a setting left automatic stays automatic, so the fill
// decides; an explicit none stays none; a given stroke is resolved at the text size.
std::optional<FixedStroke> outline_stroke(const ShapeStroke& s, bool has_fill, Abs text_size) {
  AutoOr<std::optional<ResolvedStroke>> resolved;
  if (s.is_custom()) {
    resolved = AutoOr<std::optional<ResolvedStroke>>::custom(
        s.get() ? std::optional<ResolvedStroke>(resolve_stroke(*s.get(), text_size)) : std::nullopt);
  }
  return shape_stroke(resolved, has_fill);
}

}  // namespace

SourceResult<Frame> layout_path_elem(const PathElem& e, const StyleChain& styles, const Regions& regions, Abs text_size,
                                     Span span) {
  const Size base = regions.base();
  std::vector<PathPoint> points;
  points.reserve(e.vertices.size());
  // The two control points are offsets from the vertex, not positions: path_frame adds them to
  // pos.
  for (const PathVertex& v : e.vertices)
    points.push_back({resolve_point(v.pos, base, text_size), resolve_point(v.incoming(), base, text_size),
                      resolve_point(v.outgoing(), base, text_size)});
  const std::optional<Paint> fill = path_elem::fill.get(e, styles);
  std::optional<FixedStroke> stroke = outline_stroke(path_elem::stroke.get(e, styles), fill.has_value(), text_size);
  return path_frame(points, path_elem::closed.get(e, styles), fill, std::move(stroke), span);
}

SourceResult<Frame> layout_polygon_elem(const PolygonElem& e, const StyleChain& styles, const Regions& regions,
                                        Abs text_size, Span span) {
  const Size base = regions.base();
  std::vector<Point> points;
  points.reserve(e.vertices.size());
  for (const RelPoint& p : e.vertices) points.push_back(resolve_point(p, base, text_size));
  // Without vertices neither fill nor stroke is looked up, and the result is an empty frame of
  // zero size.
  if (points.empty()) return polygon_frame(points, std::nullopt, std::nullopt, span);
  const std::optional<Paint> fill = polygon_elem::fill.get(e, styles);
  std::optional<FixedStroke> stroke = outline_stroke(polygon_elem::stroke.get(e, styles), fill.has_value(), text_size);
  return polygon_frame(points, fill, std::move(stroke), span);
}

SourceResult<Frame> layout_line_elem(const LineElem& e, const StyleChain& styles, const Regions& regions,
                                     Abs text_size, Span span) {
  const Size base = regions.base();
  const Point start = resolve_point(line_elem::start.get(e, styles), base, text_size);
  Point delta;
  // An end point takes precedence: length and angle are read only when there is none.
  if (const std::optional<RelPoint> end = line_elem::end.get(e, styles)) {
    delta = resolve_point(*end, base, text_size) - start;
  } else {
    const Rel length = line_elem::length.get(e, styles);
    const double angle = line_elem::angle.get(e, styles).rad.get();
    double c = std::cos(angle), k = std::sin(angle);
    // The cosine and sine of an infinite angle are not numbers; they count as 0.
    if (std::isnan(c)) c = 0;
    if (std::isnan(k)) k = 0;
    const Abs a = resolve_length(length.abs, text_size);
    const double q = length.rel.v.get();
    // The relative part is taken of the width for x and of the height for y, so it is no plain
    // length along the angle: 100% at 45 degrees in a base of 200 by 100 gives about (141.4,
    // 70.7).
    delta = Point{{a * c + finite_product(q * c, base.x), a * k + finite_product(q * k, base.y)}};
  }
  FixedStroke stroke = stroke_unwrap_or(resolve_stroke(line_elem::stroke.get(e, styles), text_size));
  return line_frame(start, delta, std::move(stroke), regions.size, regions.expand, span);
}

}  // namespace zarvo
