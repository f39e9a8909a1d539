/*
 * Lays out moved, scaled and rotated bodies, and turns an align element into a style on its body.
 * Scaling and rotating share one helper that takes a ready transform, an origin and the region
 * size to measure in when reflow is on. Moving needs no transform and shifts the laid-out frame
 * directly. Alignment produces no frame here: it is left to whichever layout reads the style
 * later.
 */
#include "container_layouts.h"
#include "style_reads.h"
#include "zarvo/foundations/show.h"
#include "zarvo/layout/alignment_resolve.h"
#include "zarvo/layout/elements/layout_elems.h"
#include "zarvo/layout/layout_content.h"
#include "zarvo/layout/transformed_frame.h"

namespace zarvo::layout_engine {

namespace {

// The body in one region of the base (or, with reflow, of the size it takes when transformed),
// wrapped with the transform about its origin.
SourceResult<Frame> layout_transformed(Engine& engine, const StyleChain& styles, const Content& body, Size base,
                                       Size reflow_size, const Transform& transform, Axes<FixedAlignment> origin,
                                       bool reflow, Span span) {
  Frame frame;
  if (!reflow) {
    ZARVO_TRY(f, layout_frame(engine, body, styles, Regions::one(base, Axes<bool>{false, false})));
    frame = std::move(f);
  } else {
    // The measurement is laid out with a locator of its own, so that the elements of the real
    // layout after it get the locations they would get without it.
    ZARVO_TRY(measured,
              layout_fragment_chained(engine, body, styles, Regions::one(reflow_size, Axes<bool>{false, false})));
    // Only the size of the measured result is kept; its frames are merged and dropped.
    const Size size = fragment_into_frame(std::move(measured)).size();
    // Expansion is on for both axes here, so the body fills the measured size, and relative
    // lengths inside it resolve against that size instead of the whole region.
    ZARVO_TRY(f, layout_frame(engine, body, styles, Regions::one(size, Axes<bool>{true, true})));
    frame = std::move(f);
  }
  ZARVO_TRY_VOID(transform_frame(frame, transform, origin, reflow ? Reflow::Yes : Reflow::No, span));
  return frame;
}

}  // namespace

SourceResult<Frame> move_layout(Engine& engine, const Content& content, const StyleChain& styles,
                                const Regions& regions) {
  const MoveElem& elem = *content_to<MoveElem>(content);
  const Size base = regions.base();
  ZARVO_TRY(frame, layout_frame(engine, move::body.get(elem), styles, Regions::one(base, Axes<bool>{false, false})));
  // Percentages refer to the region's base, not to the body: a `dy` of 50% in a region 300pt high
  // is 150pt, however small the body is. The frame keeps its size, so the content may end up
  // outside it.
  const Abs dx = relative_to(resolve(move::dx.get(elem, styles), styles), base.x);
  const Abs dy = relative_to(resolve(move::dy.get(elem, styles), styles), base.y);
  frame_translate(frame, Point{{dx, dy}});
  return frame;
}

SourceResult<Frame> scale_layout(Engine& engine, const Content& content, const StyleChain& styles,
                                 const Regions& regions) {
  const ScaleElem& elem = *content_to<ScaleElem>(content);
  const Ratio x = scale::x.get(elem, styles), y = scale::y.get(elem, styles);
  const Axes<FixedAlignment> origin = resolve_alignment(scale::origin.get(elem, styles), text_dir(styles));
  const Size base = regions.base();
  // The reflow size is computed whether or not reflow is set; the helper ignores it without
  // reflow.
  return layout_transformed(engine, styles, scale::body.get(elem), base, scale_reflow_size(x, y, base),
                            Transform::scale(x, y), origin, scale::reflow.get(elem, styles), content.span());
}

SourceResult<Frame> rotate_layout(Engine& engine, const Content& content, const StyleChain& styles,
                                  const Regions& regions) {
  const RotateElem& elem = *content_to<RotateElem>(content);
  const Angle angle = rotate::angle.get(elem, styles);
  const Axes<FixedAlignment> origin = resolve_alignment(rotate::origin.get(elem, styles), text_dir(styles));
  const Size base = regions.base();
  return layout_transformed(engine, styles, rotate::body.get(elem), base, rotate_reflow_size(angle, base),
                            Transform::rotate(angle), origin, rotate::reflow.get(elem, styles), content.span());
}

// The alignment becomes a property styled onto the body, where `styled_alignment` finds it. The
// engine parameter is unnamed and unused.
SourceResult<Content> align_show(Engine*, const Content& content, const StyleChain& styles) {
  const AlignElem& elem = *content_to<AlignElem>(content);
  return content_styled(align::body.get(elem), Style(align::alignment.property(align::alignment.get(elem, styles))));
}

}  // namespace zarvo::layout_engine
