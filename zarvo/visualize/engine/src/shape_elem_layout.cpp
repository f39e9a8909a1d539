/*
 * Reads the settings of the rect, square, ellipse and circle elements and gathers them in one
 * ShapeLayoutInput for layout_shape. The four public functions differ only in the kind they pass
 * to layout_any, which finds each element's fields through ShapeFields. Lengths are resolved at
 * the text size here, but the ratios in radius, outset and inset are kept, since the shape's final
 * size is not known yet. The body is not laid out here: it goes along as a closure that
 * layout_shape calls.
 */
#include "zarvo/foundations/styles.h"
#include "zarvo/layout/auto_geometry.h"
#include "zarvo/layout/regions.h"
#include "zarvo/visualize/elements/shape_elems.h"
#include "zarvo/visualize/engine/shape_layout.h"

namespace zarvo {

namespace {

using ResolvedSides = Sides<std::optional<ResolvedStroke>>;

// Automatic must stay distinct from a custom value whose sides are all empty: layout_shape may
// draw a default border for the first, but draws none for the second.
AutoOr<ResolvedSides> resolve_rect_stroke(const AutoOr<RectStroke>& stroke, Abs text_size) {
  if (stroke.is_auto()) return AutoOr<ResolvedSides>();
  return AutoOr<ResolvedSides>::custom(stroke.get().v.map([&](const SideStroke& s) -> std::optional<ResolvedStroke> {
    if (!s || !*s) return std::nullopt;  // unset and none draw nothing
    return resolve_stroke(**s, text_size);
  }));
}

// One stroke for the whole outline is copied to all four sides, so that layout_shape deals with a
// single form; an explicit none becomes four empty sides.
AutoOr<ResolvedSides> resolve_outline_stroke(const ShapeStroke& stroke, Abs text_size) {
  if (stroke.is_auto()) return AutoOr<ResolvedSides>();
  if (!stroke.get()) return AutoOr<ResolvedSides>::custom(ResolvedSides{});
  return AutoOr<ResolvedSides>::custom(ResolvedSides::splat(resolve_stroke(*stroke.get(), text_size)));
}

Sides<RelAbs> zero_unset(const Sides<std::optional<RelAbs>>& s) {
  return s.map([](const std::optional<RelAbs>& v) { return v.value_or(RelAbs{}); });
}

template <class E>
SourceResult<Frame> layout_any(ShapeKind kind, const E& e, const StyleChain& styles, const Regions& regions,
                               Abs text_size, const PaddedBodyLayout& body_layout, Span span) {
  using F = ShapeFields<E>;
  ShapeLayoutInput in;
  in.kind = kind;
  in.span = span;
  // 1. The base and the given size.
  in.base = regions.base();
  const Axes<AutoOr<Abs>> given =
      resolve_rel_axes_relative_to(Axes<AutoOr<Rel>>{F::width.get(e, styles), F::height.get(e, styles)}, in.base, text_size);
  // An automatic axis is left unset rather than set to 0, because layout_shape sizes it from the
  // body or from the default.
  if (given.x.is_custom()) in.given.x = given.x.get();
  if (given.y.is_custom()) in.given.y = given.y.get();
  in.fill = F::fill.get(e, styles);
  // Compiled only for elements whose fields include a radius; for the others in.radius keeps its
  // initial value. Corners that are not set count as 0.
  if constexpr (requires { F::radius; }) {
    const RelCorners r = F::radius.get(e, styles).v;
    in.radius = r.map([&](const std::optional<Rel>& c) { return c ? resolve_rel(*c, text_size) : RelAbs{}; });
  }
  // The type of the stroke setting picks the branch at compile time: one that wraps its value in v
  // is resolved side by side, another as a single outline.
  if constexpr (requires { F::stroke.get(e, styles).get().v; }) {
    in.stroke = resolve_rect_stroke(F::stroke.get(e, styles), text_size);
  } else {
    in.stroke = resolve_outline_stroke(F::stroke.get(e, styles), text_size);
  }
  in.outset = zero_unset(sides_resolve(F::outset.get(e, styles).v, text_size));
  // 2. The body, padded by the inset.
  const std::optional<Content> body = F::body.get(e, styles);
  // With no body, or no function to lay it out, in.body stays empty and layout_shape takes its
  // branch for shapes without a body.
  if (body && body_layout) {
    const Sides<RelAbs> inset = shape_body_inset(kind, sides_resolve(F::inset.get(e, styles).v, text_size));
    // The inset is local to this block and so must be captured by value. The reference to
    // body_layout holds because layout_shape runs before this function returns.
    in.body = [&, inset, content = *body](Size region, Axes<bool> expand) {
      return body_layout(content, inset, region, expand);
    };
  }
  return layout_shape(in);
}

}  // namespace

SourceResult<Frame> layout_rect_elem(const RectElem& e, const StyleChain& styles, const Regions& regions, Abs text_size,
                                     const PaddedBodyLayout& body, Span span) {
  return layout_any(ShapeKind::Rect, e, styles, regions, text_size, body, span);
}
SourceResult<Frame> layout_square_elem(const SquareElem& e, const StyleChain& styles, const Regions& regions,
                                       Abs text_size, const PaddedBodyLayout& body, Span span) {
  return layout_any(ShapeKind::Square, e, styles, regions, text_size, body, span);
}
SourceResult<Frame> layout_ellipse_elem(const EllipseElem& e, const StyleChain& styles, const Regions& regions,
                                        Abs text_size, const PaddedBodyLayout& body, Span span) {
  return layout_any(ShapeKind::Ellipse, e, styles, regions, text_size, body, span);
}
SourceResult<Frame> layout_circle_elem(const CircleElem& e, const StyleChain& styles, const Regions& regions,
                                       Abs text_size, const PaddedBodyLayout& body, Span span) {
  return layout_any(ShapeKind::Circle, e, styles, regions, text_size, body, span);
}

}  // namespace zarvo
