#include <cmath>

#include "container_layouts.h"
#include "style_reads.h"
#include "zarvo/eval/tracer.h"
#include "zarvo/layout/elements/container_elems.h"
#include "zarvo/layout/height_reads.h"
#include "zarvo/layout/layout_content.h"

namespace zarvo::layout_engine {

namespace {

Abs nan_free(double v) noexcept { return Abs::points(std::isnan(v) ? 0.0 : v); }

// The extent less the two sides of its axis, their ratios taken of the extent itself.
Abs shrink(Abs extent, RelAbs a, RelAbs b) noexcept {
  return nan_free((extent - (relative_to(a, extent) + relative_to(b, extent))).pt.get());
}

// The padded extent of a body extent: (extent + lengths) / (1 - ratios). A padding of 100% or
// more on an axis could never be satisfied; the body then keeps its extent plus the lengths
// (the divisor counts as 1), and the author is told.
Abs grow(Abs extent, RelAbs a, RelAbs b, bool& impossible) noexcept {
  const double ratios = a.ratio.v.get() + b.ratio.v.get();
  double divisor = 1.0 - ratios;
  if (std::isnan(divisor)) divisor = 1.0;
  if (!(divisor > 0)) {
    impossible = true;
    divisor = 1.0;
  }
  const double v = (extent + a.abs + b.abs).pt.get() / divisor;
  return nan_free(std::isfinite(v) ? v : 0.0);
}

}  // namespace

SourceResult<Fragment> layout_padded(Engine& engine, const Content& body, const StyleChain& styles,
                                     const Regions& regions, const Sides<RelAbs>& padding, Span span) {
  const RelAbs left = padding.left, top = padding.top, right = padding.right, bottom = padding.bottom;
  // Padding taken in part of the height depends on it.
  if (!top.ratio.is_zero() || !bottom.ratio.is_zero()) mark_height_read();
  std::vector<Abs> heights;
  Regions pod = regions.map(heights, [&](Size s) { return Size{{shrink(s.x, left, right), shrink(s.y, top, bottom)}}; });
  pod.root = false;
  ZARVO_TRY(fragment, layout_fragment(engine, body, styles, pod));
  bool impossible = false;
  for (Frame& frame : fragment) {
    const Size grown{{grow(frame.width(), left, right, impossible), grow(frame.height(), top, bottom, impossible)}};
    const Point offset{{nan_free(relative_to(left, grown.x).pt.get()), nan_free(relative_to(top, grown.y).pt.get())}};
    frame.set_size(grown);
    frame_translate(frame, offset);
  }
  if (impossible && engine.tracer) {
    tracer_warn_tracked(*engine.tracer,
                        warning_at(span, "padding of 100% or more on one axis leaves no room for the content"));
  }
  return fragment;
}

SourceResult<Fragment> pad_layout(Engine& engine, const Content& content, const StyleChain& styles,
                                  const Regions& regions) {
  const PadElem& elem = *content_to<PadElem>(content);
  const Sides<RelAbs> padding{resolve(pad::left.get(elem, styles), styles), resolve(pad::top.get(elem, styles), styles),
                              resolve(pad::right.get(elem, styles), styles),
                              resolve(pad::bottom.get(elem, styles), styles)};
  return layout_padded(engine, pad::body.get(elem), styles, regions, padding, content.span());
}

}  // namespace zarvo::layout_engine
