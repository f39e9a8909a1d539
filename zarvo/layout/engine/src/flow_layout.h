#pragma once

// The flow: block-level items distributed over the regions from top to bottom. The state
// below is what the flow's operations and its footnote routine share.

#include <variant>
#include <vector>

#include "zarvo/eval/eval.h"
#include "zarvo/foundations/content.h"
#include "zarvo/foundations/styles.h"
#include "zarvo/layout/fixed_alignment.h"
#include "zarvo/layout/frame.h"
#include "zarvo/layout/regions.h"

namespace zarvo::layout_engine {

// How many regions the floats released at the end of a flow may still open.
inline constexpr std::size_t kMaxFlowRegions = 100000;

struct AbsSpacing {
  Abs amount;
  bool weak = false;
};
struct FrSpacing {
  Fr amount;
};
// A line of a paragraph or a frame of a block.
struct BlockFrame {
  Frame frame;
  Axes<FixedAlignment> align;
  bool sticky = false;   // wants to stay in the region of what follows
  bool movable = false;  // may move to the next region with its footnotes
};
// The vertical alignment of placed content: auto (floats pick a side), none (in the flow's
// current position), or an alignment.
struct PlacedYAuto {};
struct PlacedYNone {};
using PlacedY = std::variant<PlacedYAuto, PlacedYNone, FixedAlignment>;
struct PlacedFrame {
  Frame frame;
  FixedAlignment x_align = FixedAlignment::Center;
  PlacedY y_align;
  Axes<RelAbs> delta;
  bool floating = false;
  Abs clearance;
};
struct FootnoteFrame {
  Frame frame;
};
using FlowItem = std::variant<AbsSpacing, FrSpacing, BlockFrame, PlacedFrame, FootnoteFrame>;

struct FlowLayoutState {
  Regions regions;
  Axes<bool> expand;
  bool root = false;
  Size initial;
  bool last_was_par = false;
  bool has_footnotes = false;
  std::vector<FlowItem> items;
  std::vector<FlowItem> pending_floats;
  Fragment finished;
  StyleChain styles;
  Content footnote_separator;
  Abs footnote_clearance;
  Abs footnote_gap;
  // Regions handed to the flow are a view; the flow keeps what its children lay out into.
  bool overflow_warned = false;
  // The child being laid out: where a warning about its frames points when they hold no
  // position of their own.
  Span child_span = Span::detached();
};

FlowLayoutState flow_state_new(const Regions& regions, const StyleChain& styles);
SourceResult<void> flow_push_item(FlowLayoutState& state, Engine& engine, FlowItem item);
SourceResult<void> flow_finish_region(FlowLayoutState& state, Engine& engine, bool force);
SourceResult<Fragment> flow_finish(FlowLayoutState& state, Engine& engine);
// The flow entry: lays a `flow` element out into the regions.
SourceResult<Fragment> flow_layout(Engine& engine, const Content& flow, const StyleChain& styles,
                                   const Regions& regions);

}  // namespace zarvo::layout_engine
