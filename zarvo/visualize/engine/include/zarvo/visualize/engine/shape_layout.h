#pragma once

// The frames of the shape elements from their resolved settings: the closed shapes (rect,
// square, ellipse, circle, with an optional body laid out inside), paths, polygons and lines.

#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "zarvo/foundations/cast_traits.h"
#include "zarvo/visualize/stroke.h"
#include "zarvo/visualize/styled_rect.h"

namespace zarvo {

// An element's stroke after the style lookup: automatic, none, or a resolved stroke. Automatic
// draws the default stroke only when there is no fill.
std::optional<FixedStroke> shape_stroke(const AutoOr<std::optional<ResolvedStroke>>& stroke, bool has_fill);

enum class ShapeKind : std::uint8_t { Square, Rect, Circle, Ellipse };

// The layout of a shape's body, padded by the inset: one frame for a single region of the
// given size, expanded on the given axes.
using ShapeBodyLayout = std::function<SourceResult<Frame>(Size region, Axes<bool> expand)>;

// The inset a body gets: absent sides 0; for circles and ellipses each side grows by the
// margin between the bounding box and the inscribed box (0.5 - sqrt(2) / 4 of the padded size).
Sides<RelAbs> shape_body_inset(ShapeKind kind, const Sides<std::optional<RelAbs>>& inset);

struct ShapeLayoutInput {
  ShapeKind kind = ShapeKind::Rect;
  Size base{};                      // the current region's width and full height
  Axes<std::optional<Abs>> given{}; // width and height resolved against the base; absent: auto
  ShapeBodyLayout body{};           // empty without a body
  std::optional<Paint> fill{};
  // Automatic, or per side: absent for unset or none, else the resolved stroke.
  AutoOr<Sides<std::optional<ResolvedStroke>>> stroke{};
  Sides<RelAbs> outset{};
  Corners<RelAbs> radius{};         // rect and square only
  Span span = Span::detached();
};

SourceResult<Frame> layout_shape(const ShapeLayoutInput& input);

// A path vertex with its control offsets resolved (offsets from the vertex's position).
struct PathPoint {
  Point pos{};
  Point in{};   // shapes the segment ending here
  Point out{};  // shapes the segment leaving here
};
// A soft frame as large as the path reaches right and down, with the one shape item; an
// empty frame without vertices.
SourceResult<Frame> path_frame(std::span<const PathPoint> vertices, bool closed, std::optional<Paint> fill,
                               std::optional<FixedStroke> stroke, Span span);
// A hard frame as large as the corners reach right and down, with the closed straight path.
SourceResult<Frame> polygon_frame(std::span<const Point> vertices, std::optional<Paint> fill,
                                  std::optional<FixedStroke> stroke, Span span);
// A soft frame holding the line from `start` to `start + delta`; an expanded axis takes the
// region's size.
SourceResult<Frame> line_frame(Point start, Point delta, FixedStroke stroke, Size region, Axes<bool> expand, Span span);

}  // namespace zarvo

namespace zarvo {

struct RectElem;
struct SquareElem;
struct EllipseElem;
struct CircleElem;
struct StyleChain;
struct Regions;

// Lays out a shape's body padded by the inset (the content layout with a pad around it),
// into one region of the given size expanded on the given axes.
using PaddedBodyLayout =
    std::function<SourceResult<Frame>(const Content& body, const Sides<RelAbs>& inset, Size region, Axes<bool> expand)>;

// The layouts of the closed shape elements, from their fields and the style chain.
SourceResult<Frame> layout_rect_elem(const RectElem& e, const StyleChain& styles, const Regions& regions, Abs text_size,
                                     const PaddedBodyLayout& body, Span span);
SourceResult<Frame> layout_square_elem(const SquareElem& e, const StyleChain& styles, const Regions& regions,
                                       Abs text_size, const PaddedBodyLayout& body, Span span);
SourceResult<Frame> layout_ellipse_elem(const EllipseElem& e, const StyleChain& styles, const Regions& regions,
                                        Abs text_size, const PaddedBodyLayout& body, Span span);
SourceResult<Frame> layout_circle_elem(const CircleElem& e, const StyleChain& styles, const Regions& regions,
                                       Abs text_size, const PaddedBodyLayout& body, Span span);

}  // namespace zarvo

namespace zarvo {

struct PathElem;
struct PolygonElem;
struct LineElem;

SourceResult<Frame> layout_path_elem(const PathElem& e, const StyleChain& styles, const Regions& regions, Abs text_size,
                                     Span span);
SourceResult<Frame> layout_polygon_elem(const PolygonElem& e, const StyleChain& styles, const Regions& regions,
                                        Abs text_size, Span span);
SourceResult<Frame> layout_line_elem(const LineElem& e, const StyleChain& styles, const Regions& regions,
                                     Abs text_size, Span span);

}  // namespace zarvo
