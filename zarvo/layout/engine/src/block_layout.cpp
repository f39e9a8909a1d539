#include "block_layout.h"

#include "style_reads.h"
#include "zarvo/layout/elements/flow.h"
#include "zarvo/visualize/elements/block_elems.h"
#include "zarvo/layout/auto_geometry.h"
#include "zarvo/layout/elements/container_elems.h"
#include "zarvo/layout/layout_content.h"
#include "zarvo/visualize/shape.h"
#include "zarvo/visualize/styled_rect.h"

namespace zarvo::layout_engine {

namespace {

// The field handles of each container, by one set of names.
struct BlockFields {
  static constexpr const auto& fill = block::fill;
  static constexpr const auto& stroke = block::stroke;
  static constexpr const auto& radius = block::radius;
  static constexpr const auto& inset = block::inset;
  static constexpr const auto& outset = block::outset;
  static constexpr const auto& clip = block::clip;
};
struct BoxFields {
  static constexpr const auto& fill = box::fill;
  static constexpr const auto& stroke = box::stroke;
  static constexpr const auto& radius = box::radius;
  static constexpr const auto& inset = box::inset;
  static constexpr const auto& outset = box::outset;
  static constexpr const auto& clip = box::clip;
};

// Heights of a breakable block of fixed height, cut to the regions it passes through.
struct SplitHeights {
  std::vector<Abs> heights;
};

SplitHeights split_height(const Regions& regions, Abs height) {
  SplitHeights out;
  Abs remaining = height;
  auto take = [&](Abs h) {
    const Abs part = abs_min(h, remaining);
    out.heights.push_back(part);
    remaining = remaining - part;
    return fits(Abs::zero(), remaining);
  };
  bool done = take(regions.size.y);
  for (std::size_t i = 0; !done && i < regions.backlog.size(); ++i) done = take(regions.backlog[i]);
  // A repeating last region that is not positive could never use the height up.
  while (!done && regions.last && regions.last->pt.get() > 0 && out.heights.size() < kMaxFixedHeightRegions) {
    done = take(*regions.last);
  }
  out.heights.back() = out.heights.back() + remaining;
  return out;
}

// The resolved background and border settings of a container.
struct Decoration {
  std::optional<Paint> fill;
  SideStrokes strokes;
  Sides<RelAbs> outset;
  Corners<RelAbs> radius;
  bool clip = false;
  bool draws() const { return fill || strokes.left || strokes.top || strokes.right || strokes.bottom; }
};

template <class Fields, class E>
Decoration read_decoration(const E& elem, const StyleChain& styles) {
  const Abs size = text_size(styles);
  Decoration d;
  d.fill = Fields::fill.get(elem, styles);
  // Unset and none both draw nothing; a stroke given in part is completed from the default.
  d.strokes = Fields::stroke.get(elem, styles).v.map([&](const SideStroke& s) -> std::optional<FixedStroke> {
    if (!s || !*s) return std::nullopt;
    return stroke_unwrap_or(resolve_stroke(**s, size));
  });
  d.outset = sides_resolve(Fields::outset.get(elem, styles).v, size).map(
      [](const std::optional<RelAbs>& v) { return v.value_or(RelAbs{}); });
  d.radius = Fields::radius.get(elem, styles).v.map(
      [&](const std::optional<Rel>& c) { return c ? resolve_rel(*c, size) : RelAbs{}; });
  d.clip = Fields::clip.get(elem, styles);
  return d;
}

// The body padded by the inset, unless every side of it is zero.
template <class Fields, class E>
Content inset_body(const E& elem, const StyleChain& styles, Content body) {
  const Sides<RelAbs> inset = sides_resolve(Fields::inset.get(elem, styles).v, text_size(styles))
                                  .map([](const std::optional<RelAbs>& v) { return v.value_or(RelAbs{}); });
  auto zero = [](const RelAbs& r) { return r.ratio.v.get() == 0 && r.abs.is_zero(); };
  if (zero(inset.left) && zero(inset.top) && zero(inset.right) && zero(inset.bottom)) return body;
  auto rel = [](const RelAbs& r) { return Rel{r.ratio, Length{r.abs, Em{}}}; };
  return pack_pad(std::move(body), rel(inset.left), rel(inset.top), rel(inset.right), rel(inset.bottom));
}

// Clips the frame along the inner edge of the border, the outset included; the path starts at
// the frame's origin.
void clip_frame(Frame& frame, const Decoration& d) {
  const Size size = frame.size();
  const Abs dx = relative_to(d.outset.left, size.x) + relative_to(d.outset.right, size.x);
  const Abs dy = relative_to(d.outset.top, size.y) + relative_to(d.outset.bottom, size.y);
  frame_clip(frame, clip_path_record(clip_rect(Size{{size.x + dx, size.y + dy}}, d.radius, d.strokes)));
}

}  // namespace

SourceResult<Fragment> block_layout(Engine& engine, const Content& content, const StyleChain& styles,
                                    const Regions& regions) {
  const BlockElem& elem = *content_to<BlockElem>(content);
  // 1. Body.
  const std::optional<Content> own = block::body.get(elem, styles);
  // 2. Inset.
  const Content body = inset_body<BlockFields>(elem, styles, own ? *own : content_empty());
  // 3. Sizing against the base of the regions.
  const Axes<AutoOr<Rel>> sizing{block::width.get(elem, styles), block::height.get(elem, styles)};
  const Axes<AutoOr<Abs>> given = resolve_rel_axes_relative_to(sizing, regions.base(), text_size(styles));
  Size size{{given.x.unwrap_or(regions.size.x), given.y.unwrap_or(regions.full)}};
  Axes<bool> expand{given.x.is_custom(), given.y.is_custom()};
  Fragment fragment;
  if (block::breakable.get(elem, styles)) {
    // 4.1 An automatic width is measured first, so that every region gets the same width.
    if (!expand.x) {
      // Its warnings are not the document's: a body taller than one region overflows the
      // measuring region, and the layout into the real regions says what is really wrong.
      const Regions measure = Regions::one(size, Axes<bool>{false, false});
      Engine measuring = engine;
      measuring.tracer.reset();
      ZARVO_TRY(measured, layout_fragment_chained(measuring, body, styles, measure));
      if (measured.size() != 1) throw LayoutFault("expected exactly one frame");
      size.x = measured.front().width();
      expand.x = true;
    }
    // 4.2, 4.3 The pod.
    Regions pod = regions;
    pod.size.x = size.x;
    pod.expand = expand;
    pod.root = false;
    SplitHeights split;
    if (expand.y) {
      pod.full = size.y;
      split = split_height(regions, size.y);
      pod.size.y = split.heights.front();
      pod.backlog = std::span<const Abs>(split.heights).subspan(1);
      pod.last = std::nullopt;
    }
    // 4.4, 4.5
    ZARVO_TRY(frames, layout_fragment(engine, body, styles, pod));
    fragment = std::move(frames);
    for (std::size_t i = 0; i < fragment.size() && i < split.heights.size(); ++i) {
      fragment[i].set_size(Size{{size.x, split.heights[i]}});
    }
  } else {
    // 5. One region, however tall the body.
    const Regions pod = Regions::one(size, expand);
    ZARVO_TRY(frames, layout_fragment(engine, body, styles, pod));
    fragment = std::move(frames);
    if (!fragment.empty()) {
      Frame& first = fragment.front();
      first.set_size(Size{{expand.x ? size.x : first.width(), expand.y ? size.y : first.height()}});
    }
  }
  // 6.-8. Clipping, then background and border beneath the body (never clipped themselves).
  const Decoration deco = read_decoration<BlockFields>(elem, styles);
  if (deco.clip)
    for (Frame& frame : fragment) clip_frame(frame, deco);
  if (deco.draws()) {
    // A body moved wholly to a later region leaves the first frame bare.
    bool later_items = false;
    for (std::size_t i = 1; i < fragment.size(); ++i) later_items = later_items || fragment[i].has_items();
    const bool skip = !fragment.empty() && !fragment.front().has_items() && later_items;
    for (std::size_t i = skip ? 1 : 0; i < fragment.size(); ++i) {
      frame_fill_and_stroke(fragment[i], deco.fill, deco.strokes, deco.outset, deco.radius, content.span());
    }
  }
  // 9. A parent keeps each frame of a container as one group.
  for (Frame& frame : fragment) frame.set_kind(FrameKind::Hard);
  return fragment;
}

SourceResult<Frame> box_layout(Engine& engine, const Content& content, const StyleChain& styles,
                               const Regions& regions) {
  const BoxElem& elem = *content_to<BoxElem>(content);
  // 1., 2. A fractional width outside a line is the whole base width.
  const Sizing width = box::width.get(elem, styles);
  AutoOr<Rel> w;
  if (const auto* rel = std::get_if<Rel>(&width)) w = AutoOr<Rel>::custom(*rel);
  if (std::holds_alternative<Fr>(width)) w = AutoOr<Rel>::custom(Rel{Ratio::of(1.0), Length::zero()});
  const Axes<AutoOr<Abs>> given =
      resolve_rel_axes_relative_to(Axes<AutoOr<Rel>>{w, box::height.get(elem, styles)}, regions.base(), text_size(styles));
  // 3.
  const Size size{{given.x.unwrap_or(regions.size.x), given.y.unwrap_or(regions.full)}};
  const Axes<bool> expand{given.x.is_custom(), given.y.is_custom()};
  // 4., 5.
  const std::optional<Content> own = box::body.get(elem, styles);
  const Content body = inset_body<BoxFields>(elem, styles, own ? *own : content_empty());
  ZARVO_TRY(frame, layout_frame(engine, body, styles, Regions::one(size, expand)));
  // 6.
  frame.set_size(Size{{expand.x ? size.x : frame.width(), expand.y ? size.y : frame.height()}});
  // 7. Baseline shift.
  const RelAbs baseline = resolve(box::baseline.get(elem, styles), styles);
  const Abs shift = relative_to(baseline, frame.height());
  if (!shift.is_zero()) frame.set_baseline(frame_baseline(frame) - shift);
  // 8.-10.
  const Decoration deco = read_decoration<BoxFields>(elem, styles);
  if (deco.clip) clip_frame(frame, deco);
  if (deco.draws()) frame_fill_and_stroke(frame, deco.fill, deco.strokes, deco.outset, deco.radius, content.span());
  // 11.
  frame.set_kind(FrameKind::Hard);
  return frame;
}

}  // namespace zarvo::layout_engine
