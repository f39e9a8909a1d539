#include "zarvo/layout/layout_content.h"

#include <array>
#include <atomic>
#include <mutex>
#include <unordered_map>

#include "block_layout.h"
#include "container_layouts.h"
#include "zarvo/layout/elements/container_elems.h"
#include "zarvo/layout/elements/layout_elems.h"
#include "flow_layout.h"
#include "zarvo/eval/tracer.h"
#include "zarvo/foundations/elements/flow.h"
#include "zarvo/foundations/show.h"
#include "zarvo/layout/par_hook.h"
#include "zarvo/realize/realize.h"
#include "zarvo/text/par_layout.h"
#include "zarvo/visualize/pattern.h"

namespace zarvo {

namespace {

// Filled at start-up, read without locks while laying out.
struct LayoutTable {
  std::unordered_map<const ElementDescriptor*, RegionsLayout> regions;
  std::unordered_map<const ElementDescriptor*, FrameLayout> frames;
};
LayoutTable& layout_table() {
  static LayoutTable table;
  return table;
}
std::atomic<ParLayout> g_par_layout{nullptr};
std::atomic<ParPrefetch> g_par_prefetch{nullptr};

}  // namespace

void register_regions_layout(const ElementDescriptor& element, RegionsLayout layout) noexcept {
  layout_table().regions[&element] = layout;
}
void register_frame_layout(const ElementDescriptor& element, FrameLayout layout) noexcept {
  layout_table().frames[&element] = layout;
}

RegionsLayout regions_layout_of(const Content& element) noexcept {
  const auto& map = layout_table().regions;
  auto it = map.find(&content_element(element));
  return it == map.end() ? nullptr : it->second;
}
FrameLayout frame_layout_of(const Content& element) noexcept {
  const auto& map = layout_table().frames;
  auto it = map.find(&content_element(element));
  return it == map.end() ? nullptr : it->second;
}

void register_par_layout(ParLayout layout) noexcept { g_par_layout.store(layout); }

SourceResult<Fragment> layout_par_lines(Engine& engine, const Content& par, const StyleChain& styles, bool consecutive,
                                        Size base, bool expand_x) {
  ParLayout layout = g_par_layout.load();
  if (!layout) return Fragment{};
  return layout(engine, par, styles, consecutive, base, expand_x);
}

void register_par_prefetch(ParPrefetch prefetch) noexcept { g_par_prefetch.store(prefetch); }

void prefetch_par_lines(const Engine& engine, std::span<const Content> children, const StyleChain& styles, Size base,
                        bool expand_x) {
  if (ParPrefetch prefetch = g_par_prefetch.load()) prefetch(engine, children, styles, base, expand_x);
}

SourceResult<Fragment> layout_fragment(Engine& engine, const Content& content, const StyleChain& styles,
                                       const Regions& regions) {
  // Each content layout is one link of the route, so nesting is bounded with calls.
  const Route link{engine.route, std::nullopt, 1};
  if (!link.within(kMaxLayoutDepth)) {
    Diagnostic d = diagnostic_error_from_string(content.span(), "maximum layout depth exceeded");
    return std::unexpected(DiagList{diagnostic_with_hint(std::move(d), "try to reduce the amount of nesting in your layout")});
  }
  Engine inner = engine;
  inner.route = &link;
  // An inline element laid out on its own (a box of a line) was realized with its paragraph.
  if (FrameLayout layout = frame_layout_of(content)) {
    ZARVO_TRY(frame, layout(inner, content, styles, regions));
    return Fragment{std::move(frame)};
  }
  RealizeArenas arenas;
  ZARVO_TRY(realized, realize_block(inner, arenas, content, styles));
  if (content_is<FlowElem>(realized.content)) {
    return layout_engine::flow_layout(inner, realized.content, realized.styles, regions);
  }
  if (RegionsLayout layout = regions_layout_of(realized.content)) {
    return layout(inner, realized.content, realized.styles, regions);
  }
  if (FrameLayout layout = frame_layout_of(realized.content)) {
    ZARVO_TRY(frame, layout(inner, realized.content, realized.styles, regions));
    return Fragment{std::move(frame)};
  }
  // A block-level element whose module has not registered its layout yet takes no room.
  return Fragment{frame_new(Size{{regions.expand.x ? regions.size.x : Abs::zero(), Abs::zero()}}, FrameKind::Soft)};
}

SourceResult<Frame> layout_frame(Engine& engine, const Content& content, const StyleChain& styles,
                                 const Regions& regions) {
  ZARVO_TRY(fragment, layout_fragment(engine, content, styles, regions));
  if (fragment.size() != 1) throw LayoutFault("expected exactly one frame");
  return std::move(fragment.front());
}

namespace {

// The paragraph module's layout, as the flow calls it.
SourceResult<Fragment> paragraph_lines(Engine& engine, const Content& par, const StyleChain& styles, bool consecutive,
                                       Size base, bool expand_x) {
  return layout_par(par, engine, styles, consecutive ? Consecutive::Yes : Consecutive::No, base,
                    expand_x ? ExpandWidth::Yes : ExpandWidth::No);
}

}  // namespace

void install_layout_engine() {
  static std::once_flag once;
  std::call_once(once, [] {
    register_regions_layout(FlowElem::kElem, &layout_engine::flow_layout);
    register_regions_layout(BlockElem::kElem, &layout_engine::block_layout);
    register_frame_layout(BoxElem::kElem, &layout_engine::box_layout);
    register_regions_layout(PadElem::kElem, &layout_engine::pad_layout);
    register_regions_layout(StackElem::kElem, &layout_engine::stack_layout);
    register_regions_layout(ColumnsElem::kElem, &layout_engine::columns_layout);
    register_regions_layout(RepeatElem::kElem, &layout_engine::repeat_layout);
    register_frame_layout(MoveElem::kElem, &layout_engine::move_layout);
    register_frame_layout(ScaleElem::kElem, &layout_engine::scale_layout);
    register_frame_layout(RotateElem::kElem, &layout_engine::rotate_layout);
    static constexpr ShowCapability kAlignShow{&layout_engine::align_show};
    static constexpr std::array<Capability, 1> kAlignCaps{{{ShowCapability::kId, &kAlignShow}}};
    static constexpr std::span<const Capability> kAlignSpan{kAlignCaps};
    if (!AlignElem::kElem.installed_capabilities.load()) install_element_capabilities(AlignElem::kElem, &kAlignSpan);
    install_pattern_layout(&layout_engine::pattern_tile_layout);
    register_par_layout(&paragraph_lines);
  });
}

}  // namespace zarvo
