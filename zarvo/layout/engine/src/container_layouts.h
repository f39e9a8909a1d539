#pragma once

// The layouts of the library's container elements: pad, stack, columns and repeat.

#include "zarvo/eval/eval.h"
#include "zarvo/foundations/content.h"
#include "zarvo/layout/frame.h"
#include "zarvo/layout/regions.h"
#include "zarvo/layout/sides.h"
#include "zarvo/visualize/pattern.h"

namespace zarvo::layout_engine {

SourceResult<Fragment> pad_layout(Engine& engine, const Content& pad, const StyleChain& styles, const Regions& regions);
// The body laid out in the regions less the padding (ratios taken of the padded extent), each
// frame grown back by it with the body moved in; a padding of 100% or more on an axis is warned
// of at `span`. Pads and grid cells share it.
SourceResult<Fragment> layout_padded(Engine& engine, const Content& body, const StyleChain& styles,
                                     const Regions& regions, const Sides<RelAbs>& padding, Span span);
SourceResult<Fragment> stack_layout(Engine& engine, const Content& stack, const StyleChain& styles,
                                    const Regions& regions);
SourceResult<Fragment> columns_layout(Engine& engine, const Content& columns, const StyleChain& styles,
                                      const Regions& regions);
SourceResult<Fragment> repeat_layout(Engine& engine, const Content& repeat, const StyleChain& styles,
                                     const Regions& regions);
// `layout`: the content its function returns for the region's size.
SourceResult<Fragment> layout_element_layout(Engine& engine, const Content& layout, const StyleChain& styles,
                                             const Regions& regions);
// Supplies the `layout` and `measure` functions in the place of the library's placeholders.
void install_measure_funcs() noexcept;

// `move`, `scale` and `rotate`: one frame each.
SourceResult<Frame> move_layout(Engine& engine, const Content& move, const StyleChain& styles, const Regions& regions);
SourceResult<Frame> scale_layout(Engine& engine, const Content& scale, const StyleChain& styles,
                                 const Regions& regions);
SourceResult<Frame> rotate_layout(Engine& engine, const Content& rotate, const StyleChain& styles,
                                  const Regions& regions);
// `align` lays out as its body under the folded alignment.
SourceResult<Content> align_show(Engine* engine, const Content& align, const StyleChain& styles);

// The tile of a pattern paint (installed as the pattern library's layout routine).
SourceResult<PatternTile> pattern_tile_layout(Engine* engine, const Content& body,
                                              std::optional<std::pair<double, double>> size);

// The most columns a region is divided into: more could only make columns of no width, and
// the heights of the column regions are listed per column.
inline constexpr std::int64_t kMaxColumns = 1000;
// The most pieces a repeat lays side by side.
inline constexpr std::uint64_t kMaxRepeatPieces = 1000;

}  // namespace zarvo::layout_engine
