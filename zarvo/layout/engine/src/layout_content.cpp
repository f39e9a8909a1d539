#include "zarvo/layout/layout_content.h"

#include <array>
#include <atomic>
#include <mutex>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "block_layout.h"
#include "container_layouts.h"
#include "zarvo/layout/elements/container_elems.h"
#include "zarvo/layout/elements/layout_elems.h"
#include "flow_layout.h"
#include "zarvo/eval/compile_budget.h"
#include "zarvo/eval/deadline.h"
#include "zarvo/eval/engine_memo.h"
#include "zarvo/eval/tracer.h"
#include "zarvo/introspection/introspector.h"
#include "zarvo/introspection/locator.h"
#include "zarvo/layout/elements/flow.h"
#include "zarvo/math/math_base.h"
#include "zarvo/visualize/elements/block_elems.h"
#include "zarvo/foundations/show.h"
#include "zarvo/layout/height_reads.h"
#include "zarvo/layout/par_hook.h"
#include "zarvo/realize/realize.h"
#include "zarvo/text/par_layout.h"
#include "zarvo/visualize/pattern.h"

namespace zarvo {

namespace {

// Filled at start-up, read without locks while laying out.
struct LayoutTable {
  std::unordered_map<const ElementDescriptor*, RegionsLayout> regions;
  std::unordered_set<const ElementDescriptor*> reporting;  // HeightReads::Reported
  std::unordered_map<const ElementDescriptor*, FrameLayout> frames;
};
LayoutTable& layout_table() {
  static LayoutTable table;
  return table;
}
std::atomic<ParLayout> g_par_layout{nullptr};
std::atomic<ParPrefetch> g_par_prefetch{nullptr};

constinit thread_local bool t_width_only = false;

bool reports_height_reads(const Content& element) noexcept {
  return layout_table().reporting.contains(&content_element(element));
}

}  // namespace

bool measuring_width_only() noexcept { return t_width_only; }
WidthOnlyMeasure::WidthOnlyMeasure(bool on) noexcept : outer_(t_width_only) { t_width_only = on; }
WidthOnlyMeasure::~WidthOnlyMeasure() { t_width_only = outer_; }

void register_regions_layout(const ElementDescriptor& element, RegionsLayout layout, HeightReads reads) noexcept {
  layout_table().regions[&element] = layout;
  if (reads == HeightReads::Reported) {
    layout_table().reporting.insert(&element);
  } else {
    layout_table().reporting.erase(&element);
  }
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
  // Laid out in full under a measure of width only: the paragraph cache keeps its lines.
  const WidthOnlyMeasure in_full(false);
  return layout(engine, par, styles, consecutive, base, expand_x);
}

void register_par_prefetch(ParPrefetch prefetch) noexcept { g_par_prefetch.store(prefetch); }

std::shared_ptr<void> prefetch_par_lines(const Engine& engine, std::span<const Content> children,
                                         const StyleChain& styles, Size base, bool expand_x) {
  if (ParPrefetch prefetch = g_par_prefetch.load()) return prefetch(engine, children, styles, base, expand_x);
  return nullptr;
}

namespace {

// The body of a content layout: the depth guard, realization and the layout of what it gives.
SourceResult<Fragment> layout_fragment_unplaced(Engine& engine, const Content& content, const StyleChain& styles,
                                                const Regions& regions);

// Errors of the layout that carry no position of their own (an empty body, a realized flow)
// point at the content whose layout failed. So does an allocation refused on the way (by the
// compile's memory budget or by the system): the compile's memory is spent, and its error
// stands where the content that met it is, not nowhere.
SourceResult<Fragment> layout_fragment_fresh(Engine& engine, const Content& content, const StyleChain& styles,
                                             const Regions& regions) {
  SourceResult<Fragment> result = [&]() -> SourceResult<Fragment> {
    try {
      return layout_fragment_unplaced(engine, content, styles, regions);
    } catch (const std::bad_alloc&) {
      if (CompileBudget* budget = current_compile_budget()) budget->memory().mark_spent();
      return std::unexpected(compile_memory_error(Span::detached()));
    }
  }();
  if (!result && !content.span().is_detached()) {
    for (std::size_t i = 0; i < result.error().size(); ++i)
      if (result.error()[i].span.is_detached()) result.error().at_mut(i).span = content.span();
  }
  return result;
}

SourceResult<Fragment> layout_fragment_unplaced(Engine& engine, const Content& content, const StyleChain& styles,
                                                const Regions& regions) {
  // Each content layout is one link of the route, so nesting is bounded with calls.
  const Route link{engine.route, std::nullopt, 1};
  if (!link.within(kMaxLayoutDepth)) {
    Diagnostic d = diagnostic_error_from_string(content.span(), "maximum layout depth exceeded");
    return std::unexpected(DiagList{diagnostic_with_hint(std::move(d), "try to reduce the amount of nesting in your layout")});
  }
  if (deadline_passed(engine)) return std::unexpected(layout_deadline_error(content.span()));
  Engine inner = engine;
  inner.route = &link;
  // A measure of width only reaches the flow and the layouts that take part in it; realization
  // (show rules, context) and everything else is done in full.
  const bool width_only = measuring_width_only();
  const WidthOnlyMeasure in_full(false);
  // An inline element laid out on its own (a box of a line) was realized with its paragraph.
  if (FrameLayout layout = frame_layout_of(content)) {
    mark_height_read();
    ZARVO_TRY(frame, layout(inner, content, styles, regions));
    return Fragment{std::move(frame)};
  }
  RealizeArenas arenas;
  ZARVO_TRY(realized, realize_block(inner, arenas, content, styles));
  if (content_is<FlowElem>(realized.content)) {
    const WidthOnlyMeasure measure(width_only);
    return layout_engine::flow_layout(inner, realized.content, realized.styles, regions);
  }
  // The flow, the padding and the layouts registered so tell the watch what they read; other
  // layouts are not asked.
  const bool reporting = reports_height_reads(realized.content);
  if (!content_is<PadElem>(realized.content) && !reporting) mark_height_read();
  if (RegionsLayout layout = regions_layout_of(realized.content)) {
    const WidthOnlyMeasure measure(width_only && reporting);
    return layout(inner, realized.content, realized.styles, regions);
  }
  if (FrameLayout layout = frame_layout_of(realized.content)) {
    ZARVO_TRY(frame, layout(inner, realized.content, realized.styles, regions));
    return Fragment{std::move(frame)};
  }
  if (content_is<EquationElem>(realized.content)) return equation_layout_unavailable(realized.content.span());
  // A block-level element whose module has not registered its layout yet takes no room.
  return Fragment{frame_new(Size{{regions.expand.x ? regions.size.x : Abs::zero(), Abs::zero()}}, FrameKind::Soft)};
}

// What a layout's result depends on besides its tracked inputs: the content, the styles, every
// field of the regions, the nesting around it (depth and the files being evaluated) and the
// depth of show rules. The deadline is not part of it: work cut short by one is never reused.
// The nesting is hashed rather than tracked: a result serves only at the depth and inside the
// files where it was made, where recording the route's depth answers would let it serve at any
// depth that answers alike. A document meets a given subtree at one depth nearly always, so the
// reuse given up is small, and a lookup has no route calls to replay.
Hash128 layout_key(const Engine& engine, const Content& content, const StyleChain& styles, const Regions& regions) {
  Hasher h;
  hash_fields(h, content_hash128(content), style_chain_hash128(styles));
  hash_fields(h, regions.size.x.pt.get(), regions.size.y.pt.get(), regions.full.pt.get());
  h.write_u64(regions.backlog.size());
  for (Abs b : regions.backlog) hash_fields(h, b.pt.get());
  hash_fields(h, regions.last.has_value(), regions.last ? regions.last->pt.get() : 0.0);
  hash_fields(h, regions.expand.x, regions.expand.y, regions.root, measuring_width_only());
  hash_nesting(h, engine);
  return h.finish();
}

std::size_t fragment_bytes(const SourceResult<Fragment>& result) {
  return result ? result->size() * sizeof(Frame) : sizeof(DiagList);
}

}  // namespace

SourceResult<Fragment> layout_fragment(Engine& engine, const Content& content, const StyleChain& styles,
                                       const Regions& regions) {
  // Without a world there is nothing to track.
  if (!engine.world) return layout_fragment_fresh(engine, content, styles, regions);
  static EngineMemo<SourceResult<Fragment>> cache("layout_content", std::size_t{256} << 20, &fragment_bytes);
  bool ran = false;
  SourceResult<Fragment> result = cached_engine_work(
      cache, layout_key(engine, content, styles, regions), engine,
      [&](Engine& inner) {
        ran = true;
        return layout_fragment_fresh(inner, content, styles, regions);
      },
      [](const Fragment& fragment, Locator& locator) {
        for (const Frame& frame : fragment) locator.visit_frame(frame);
      });
  // A result reused from the cache does not say what its layout read.
  if (!ran) mark_height_read();
  return result;
}

SourceResult<Fragment> layout_fragment_chained(Engine& engine, const Content& content, const StyleChain& styles,
                                               const Regions& regions) {
  if (!engine.locator) return layout_fragment(engine, content, styles, regions);
  Locator chained(engine.locator->track());
  Engine inner = engine;
  inner.locator = &chained;
  return layout_fragment(inner, content, styles, regions);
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

// A box inside a paragraph: one region of the paragraph's size, not expanded.
SourceResult<Frame> inline_box(const Content& box, Engine& engine, const StyleChain& styles, Size region) {
  return layout_engine::box_layout(engine, box, styles, Regions::one(region, Axes<bool>{false, false}));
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
    register_regions_layout(LayoutElem::kElem, &layout_engine::layout_element_layout);
    layout_engine::install_measure_funcs();
    register_frame_layout(MoveElem::kElem, &layout_engine::move_layout);
    register_frame_layout(ScaleElem::kElem, &layout_engine::scale_layout);
    register_frame_layout(RotateElem::kElem, &layout_engine::rotate_layout);
    static constexpr ShowCapability kAlignShow{&layout_engine::align_show};
    static constexpr std::array<Capability, 1> kAlignCaps{{{ShowCapability::kId, &kAlignShow}}};
    static constexpr std::span<const Capability> kAlignSpan{kAlignCaps};
    if (!AlignElem::kElem.installed_capabilities.load()) install_element_capabilities(AlignElem::kElem, &kAlignSpan);
    install_pattern_layout(&layout_engine::pattern_tile_layout);
    register_par_layout(&paragraph_lines);
    install_inline_box_layout(&inline_box);
  });
}

}  // namespace zarvo
