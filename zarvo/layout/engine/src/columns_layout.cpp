/*
 * Divides a region's width into columns, or fills it with copies of one piece. Columns are laid
 * out as a flow through a longer series of narrow regions, and the resulting frames are then dealt
 * out in order, a fixed number to each real region. A repeat lays its body out once and works out
 * from its width how many copies fit and how far apart they stand.
 */
#include <algorithm>
#include <cmath>

#include "container_layouts.h"
#include "style_reads.h"
#include "zarvo/eval/tracer.h"
#include "zarvo/layout/elements/container_elems.h"
#include "zarvo/layout/layout_content.h"

namespace zarvo::layout_engine {

SourceResult<Fragment> columns_layout(Engine& engine, const Content& content, const StyleChain& styles,
                                      const Regions& regions) {
  const ColumnsElem& elem = *content_to<ColumnsElem>(content);
  const Content& body = columns::body.get(elem);
  // 1. An unbounded width is not divided.
  if (!abs_is_finite(regions.size.x)) return layout_fragment(engine, body, styles, regions);
  // 2. A count beyond what any width could hold is cut (and reported), so that the list of
  // column heights stays small.
  std::int64_t requested = columns::count.get(elem, styles).v;
  if (requested > kMaxColumns && engine.tracer) {
    tracer_warn_tracked(*engine.tracer, warning_at(content.span(), "too many columns: at most 1000 are laid out"));
  }
  // A count of zero or less becomes one column, so the divisions by count below are defined.
  const std::size_t count = static_cast<std::size_t>(std::clamp<std::int64_t>(requested, 1, kMaxColumns));
  const Abs gutter = relative_to(resolve(columns::gutter.get(elem, styles), styles), regions.size.x);
  // 3., 4., 5. The column regions.
  std::vector<Abs> heights;
  const Regions pod = column_regions(regions, count, gutter, heights);
  // 6.
  ZARVO_TRY(frames, layout_fragment(engine, body, styles, pod));
  // 7.-9. Columns side by side in the output regions.
  const bool rtl = text_dir(styles) == Direction::Rtl;
  // Rounded up, so a last region that is only partly filled still gets a frame: 7 column frames in
  // 3 columns give (7 + 2) / 3 = 3 regions.
  const std::size_t total = (frames.size() + count - 1) / count;
  std::vector<Abs> output_heights;
  output_heights.push_back(regions.size.y);
  for (Abs h : regions.backlog) output_heights.push_back(h);
  Fragment out;
  out.reserve(total);
  std::size_t next = 0;
  for (std::size_t region = 0; region < total; ++region) {
    Abs height;
    if (region < output_heights.size()) {
      height = output_heights[region];
    } else if (regions.last) {
      height = *regions.last;
    } else {
      // With the listed heights used up and no repeating region, the frames left over go to the
      // extra frame below.
      break;
    }
    // Without vertical expansion the frame starts at height zero and grows to its tallest column.
    Frame output = frame_new(Size{{regions.size.x, regions.expand.y ? height : Abs::zero()}}, FrameKind::Hard);
    Abs cursor;
    for (std::size_t c = 0; c < count && next < frames.size(); ++c, ++next) {
      Frame& column = frames[next];
      if (!regions.expand.y) output.set_size(Size{{output.width(), abs_max(output.height(), column.height())}});
      // In right-to-left text the first column stands at the right edge: with a width of 300,
      // columns of 90 and a gutter of 15, the columns start at 210, 105 and 0.
      const Abs x = rtl ? regions.size.x - cursor - column.width() : cursor;
      // Read before the frame is moved into the output, since the cursor still needs it
      // afterwards.
      const Abs w = column.width();
      frame_push_frame(output, Point{{x, Abs::zero()}}, std::move(column));
      cursor = cursor + w + gutter;
    }
    out.push_back(std::move(output));
  }
  // Columns past the regions (floats released at the very end) are kept in one more frame
  // rather than lost.
  if (next < frames.size()) {
    Frame rest = frame_new(Size{{regions.size.x, Abs::zero()}}, FrameKind::Hard);
    Abs cursor;
    for (; next < frames.size(); ++next) {
      rest.set_size(Size{{rest.width(), abs_max(rest.height(), frames[next].height())}});
      const Abs w = frames[next].width();
      frame_push_frame(rest, Point{{cursor, Abs::zero()}}, std::move(frames[next]));
      cursor = cursor + w + gutter;
    }
    out.push_back(std::move(rest));
  }
  return out;
}

SourceResult<Fragment> repeat_layout(Engine& engine, const Content& content, const StyleChain& styles,
                                     const Regions& regions) {
  const RepeatElem& elem = *content_to<RepeatElem>(content);
  // 1.
  ZARVO_TRY(piece, layout_frame(engine, repeat::body.get(elem), styles,
                                Regions::one(regions.size, Axes<bool>{false, false})));
  // 2., 3.
  const FixedAlignment align = styled_alignment(styles).x;
  const double fill = regions.size.x.pt.get();
  const double width = piece.width().pt.get();
  // 4.
  if (!std::isfinite(fill) || !abs_is_finite(piece.height())) {
    return error_at(content.span(), "repeat with no size restrictions");
  }
  // A piece 30 wide in a width of 100 gives 3 copies and a remainder of 10, so a gap of 10 / 2 = 5
  // and copies at 0, 35 and 70, the last ending at the far edge.
  const double count = std::floor(fill / width);
  double remaining = std::fmod(fill, width);
  // The remainder of a division by a zero width is not a number.
  if (std::isnan(remaining)) remaining = 0;
  // 5.
  Frame output = frame_new(Size{{regions.size.x, piece.height()}}, FrameKind::Soft);
  if (piece.baseline_field()) output.set_baseline(piece.baseline_field());
  // 6., 7.
  Abs offset;
  // A single copy has no gap to take up the remainder, so the alignment places it; the division by
  // zero in the next line is then reset to no gap.
  if (count == 1.0) offset = fixed_alignment_position(align, Abs::points(remaining));
  double gap = remaining / (count - 1);
  if (!std::isfinite(gap)) gap = 0;
  // 8. A count that is not finite (a piece of no width) saturates at the bound.
  if (width > 0) {
    const std::uint64_t pieces = std::min<std::uint64_t>(saturating_u64(count), kMaxRepeatPieces);
    for (std::uint64_t i = 0; i < pieces; ++i) {
      frame_push_frame(output, Point{{offset, Abs::zero()}}, piece);
      offset = offset + Abs::points(width + gap);
    }
  }
  return Fragment{std::move(output)};
}

}  // namespace zarvo::layout_engine
