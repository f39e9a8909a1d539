#pragma once

// The one door through which layout lays out content that an element holds (a page body, a
// container's body, a column, a header): the nesting of layout is bounded, the content is
// realized into something that lays itself out into regions (a flow of block-level items,
// unless it already is such an element), and that is laid out.
//
// Element kinds of other modules (paragraphs, shapes, images, grids, equations) join the
// engine by registering their layout routine once at start-up, before the first layout; the
// table is read without locks afterwards.

#include <cstddef>

#include "zarvo/eval/eval.h"
#include "zarvo/foundations/content.h"
#include "zarvo/foundations/styles.h"
#include "zarvo/layout/frame.h"
#include "zarvo/layout/regions.h"

namespace zarvo {

// How many content layouts may enclose each other.
inline constexpr std::size_t kMaxLayoutDepth = 72;

// One frame per region used, or the diagnostics of the first failure.
SourceResult<Fragment> layout_fragment(Engine& engine, const Content& content, const StyleChain& styles,
                                       const Regions& regions);
// The same with a locator of its own, chained to the caller's, whose counts it leaves alone:
// for a measurement whose frames are not placed.
SourceResult<Fragment> layout_fragment_chained(Engine& engine, const Content& content, const StyleChain& styles,
                                               const Regions& regions);
// The same for one region: the single frame.
SourceResult<Frame> layout_frame(Engine& engine, const Content& content, const StyleChain& styles,
                                 const Regions& regions);

// An element that lays out into regions (a block-level element): `element` holds the kind it
// was registered for; the styles are the element's own chain.
using RegionsLayout = SourceResult<Fragment> (*)(Engine& engine, const Content& element, const StyleChain& styles,
                                                 const Regions& regions);
// An element that lays out into one frame within the current region (a transform, a shape,
// an image): `regions` is one region.
using FrameLayout = SourceResult<Frame> (*)(Engine& engine, const Content& element, const StyleChain& styles,
                                            const Regions& regions);

// Whether a regions layout tells the height-read watch (zarvo/layout/height_reads.h) itself what
// it reads of the heights and takes part in measures of width only (below); a layout that does
// not is marked as having read the height and is laid out in full.
enum class HeightReads : bool { Unreported, Reported };

// Registration at start-up; a second registration for a kind replaces the first.
void register_regions_layout(const ElementDescriptor& element, RegionsLayout layout,
                             HeightReads reads = HeightReads::Unreported) noexcept;
void register_frame_layout(const ElementDescriptor& element, FrameLayout layout) noexcept;
// The routine registered for the element's kind, or null.
RegionsLayout regions_layout_of(const Content& element) noexcept;
FrameLayout frame_layout_of(const Content& element) noexcept;

// A measure of width only: a grid finding the widths of its automatic columns uses nothing of a
// cell's frame but its width, and a grid's width is that of its columns, whatever its rows are.
// So a grid laid out while this thread measures so (a list in a list item, say) gives a frame of
// its columns' width and no height, and lays out none of its rows, which would lay out every
// nested level once more for each level around it. The measure passes only through layouts
// whose width cannot depend on a height (flows, blocks and the layouts registered with
// HeightReads::Reported); everything else, paragraphs and evaluation included, is laid out in
// full beneath them, so that no cache but the content layout's, whose key holds the measure,
// keeps a frame made so.
bool measuring_width_only() noexcept;
class WidthOnlyMeasure {
 public:
  explicit WidthOnlyMeasure(bool on) noexcept;
  ~WidthOnlyMeasure();
  WidthOnlyMeasure(const WidthOnlyMeasure&) = delete;
  WidthOnlyMeasure& operator=(const WidthOnlyMeasure&) = delete;

 private:
  bool outer_;
};

// Registers this engine's own element layouts and the pattern tile layout; idempotent. The
// driver calls it at start-up (after the library's elements are installed).
void install_layout_engine();

}  // namespace zarvo
