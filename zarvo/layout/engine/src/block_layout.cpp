#include "block_layout.h"

#include "style_reads.h"
#include "zarvo/foundations/elements/flow.h"
#include "zarvo/layout/auto_geometry.h"
#include "zarvo/layout/layout_content.h"

namespace zarvo::layout_engine {

namespace {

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

}  // namespace

SourceResult<Fragment> block_layout(Engine& engine, const Content& content, const StyleChain& styles,
                                    const Regions& regions) {
  const BlockElem& elem = *content_to<BlockElem>(content);
  // 1. Body.
  const std::optional<Content> own = block::body.get(elem, styles);
  const Content body = own ? *own : content_empty();
  // 3. Sizing against the base of the regions.
  const Axes<AutoOr<Rel>> sizing{block::width.get(elem, styles), block::height.get(elem, styles)};
  const Axes<AutoOr<Abs>> given = resolve_rel_axes_relative_to(sizing, regions.base(), text_size(styles));
  Size size{{given.x.unwrap_or(regions.size.x), given.y.unwrap_or(regions.full)}};
  Axes<bool> expand{given.x.is_custom(), given.y.is_custom()};
  Fragment fragment;
  if (block::breakable.get(elem, styles)) {
    // 4.1 An automatic width is measured first, so that every region gets the same width.
    if (!expand.x) {
      const Regions measure = Regions::one(size, Axes<bool>{false, false});
      ZARVO_TRY(frame, layout_frame(engine, body, styles, measure));
      size.x = frame.width();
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
  ZARVO_TRY(frame, layout_frame(engine, own ? *own : content_empty(), styles, Regions::one(size, expand)));
  // 6.
  frame.set_size(Size{{expand.x ? size.x : frame.width(), expand.y ? size.y : frame.height()}});
  // 7. Baseline shift.
  const RelAbs baseline = resolve(box::baseline.get(elem, styles), styles);
  const Abs shift = relative_to(baseline, frame.height());
  if (!shift.is_zero()) frame.set_baseline(frame_baseline(frame) - shift);
  // 11.
  frame.set_kind(FrameKind::Hard);
  return frame;
}

}  // namespace zarvo::layout_engine
