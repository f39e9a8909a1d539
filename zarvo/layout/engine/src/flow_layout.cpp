#include "flow_layout.h"

#include <cmath>

#include "flow_footnotes.h"
#include "place_layout.h"
#include "style_reads.h"
#include "zarvo/eval/compile_budget.h"
#include "zarvo/eval/deadline.h"
#include "zarvo/eval/tracer.h"
#include "zarvo/layout/elements/flow.h"
#include "zarvo/visualize/elements/block_elems.h"
#include "zarvo/foundations/elements/meta.h"
#include "zarvo/foundations/elements/sequence.h"
#include "zarvo/foundations/show.h"
#include "zarvo/layout/alignment_resolve.h"
#include "zarvo/layout/elements/layout_elems.h"
#include "zarvo/layout/height_reads.h"
#include "zarvo/layout/layout_content.h"
#include "zarvo/layout/par_hook.h"

namespace zarvo::layout_engine {

namespace {

Abs nan_free(Abs a) noexcept { return Abs::points(std::isnan(a.pt.get()) ? 0.0 : a.pt.get()); }

bool is_block_frame(const FlowItem& item) noexcept { return std::holds_alternative<BlockFrame>(item); }

// Out of flow: a placed frame that does not float, or a frame of size zero with only metadata.
bool out_of_flow(const FlowItem& item) noexcept {
  if (const auto* p = std::get_if<PlacedFrame>(&item)) return !p->floating;
  if (const auto* b = std::get_if<BlockFrame>(&item)) {
    if (!b->frame.width().is_zero() || !b->frame.height().is_zero()) return false;
    for (const FrameEntry& e : b->frame.items())
      if (e.item.kind() != FrameItemKind::Meta) return false;
    return true;
  }
  return false;
}

// A frame too tall for the last region overflows it; the author hears of it once per flow.
// The span of the first item that has one, groups searched depth first.
Span first_item_span(const Frame& frame) {
  for (const FrameEntry& e : frame.items()) {
    if (!e.item.span().is_detached()) return e.item.span();
    if (e.item.kind() == FrameItemKind::Group) {
      const Span inner = first_item_span(e.item.as_group().frame);
      if (!inner.is_detached()) return inner;
    }
  }
  return Span::detached();
}

void warn_overflow(FlowLayoutState& state, Engine& engine, const Frame& frame) {
  mark_height_read();
  if (state.overflow_warned || !engine.tracer) return;
  state.overflow_warned = true;
  Span span = first_item_span(frame);
  if (span.is_detached()) span = state.child_span;
  tracer_warn_tracked(*engine.tracer, warning_at(span, "content is taller than the region and overflows it"));
}

FixedAlignment max_align(FixedAlignment a, FixedAlignment b) noexcept { return a < b ? b : a; }

// How many flow children (or items placed in a region) go by between two looks at the clock.
constexpr std::size_t kChildrenPerDeadlineCheck = 512;

}  // namespace

FlowLayoutState flow_state_new(const Regions& regions, const StyleChain& styles) {
  FlowLayoutState state;
  state.regions = regions;
  state.expand = regions.expand;
  state.root = regions.root;
  state.regions.expand.y = false;
  state.regions.root = false;
  state.initial = regions.size;
  state.styles = styles;
  FootnoteSettings notes = footnote_settings(styles);
  state.footnote_separator = std::move(notes.separator);
  state.footnote_clearance = notes.clearance;
  state.footnote_gap = notes.gap;
  return state;
}

SourceResult<void> flow_push_item(FlowLayoutState& state, Engine& engine, FlowItem item) {
  Regions& regions = state.regions;
  if (auto* s = std::get_if<AbsSpacing>(&item)) {
    if (s->weak) {
      bool any_block = false;
      for (const FlowItem& i : state.items) any_block = any_block || is_block_frame(i);
      if (!any_block) return {};
    }
    regions.size.y = nan_free(regions.size.y - s->amount);
    state.items.push_back(std::move(item));
    return {};
  }
  if (std::holds_alternative<FrSpacing>(item) || std::holds_alternative<FootnoteFrame>(item)) {
    mark_height_read();
    state.items.push_back(std::move(item));
    return {};
  }
  if (auto* b = std::get_if<BlockFrame>(&item)) {
    const Abs h = b->frame.height();
    // What fits at once reads no more of the height than that it is enough; what does not moves
    // on to the next region, and anything stretched by the height below is marked.
    if (b->align.y != FixedAlignment::Start) {
      mark_height_read();
    } else if (!fits(regions.size.y, h)) {
      mark_region_break();
    }
    while (!fits(regions.size.y, h) && !regions.in_last()) ZARVO_TRY_VOID(flow_finish_region(state, engine, false));
    const bool in_last = regions.in_last();
    if (!fits(regions.size.y, h)) warn_overflow(state, engine, b->frame);
    regions.size.y = nan_free(regions.size.y - h);
    if (state.root && b->movable) {
      std::vector<Content> notes;
      find_footnotes(notes, b->frame);
      state.items.push_back(item);
      if (notes.empty()) return {};
      ZARVO_TRY(placed, flow_layout_footnotes(state, engine, notes, true, in_last));
      if (placed) return {};
      state.items.pop_back();
      ZARVO_TRY_VOID(flow_finish_region(state, engine, false));
      state.items.push_back(std::move(item));
      regions.size.y = nan_free(regions.size.y - h);
      ZARVO_TRY(forced, flow_layout_footnotes(state, engine, notes, true, true));
      (void)forced;
      return {};
    }
    state.items.push_back(std::move(item));
    return {};
  }
  auto& placed = std::get<PlacedFrame>(item);
  mark_height_read();
  if (!placed.floating) {
    // Out of flow, it takes no room, but its footnotes are placed in this region all the same.
    std::vector<Content> notes;
    if (state.root) find_footnotes(notes, placed.frame);
    state.items.push_back(std::move(item));
    if (notes.empty()) return {};
    return flow_try_footnotes(state, engine, std::move(notes));
  }
  const Abs h = placed.frame.height();
  if (!state.pending_floats.empty() || (!fits(regions.size.y, h + placed.clearance) && !regions.in_last())) {
    state.pending_floats.push_back(std::move(item));
    return {};
  }
  if (std::holds_alternative<PlacedYAuto>(placed.y_align)) {
    const double ratio = (regions.size.y - (h + placed.clearance) * 0.5).pt.get() / regions.full.pt.get();
    placed.y_align = ratio <= 0.5 ? FixedAlignment::End : FixedAlignment::Start;
  }
  Frame& frame = placed.frame;
  frame.set_size(Size{{frame.width(), frame.height() + placed.clearance}});
  if (std::get<FixedAlignment>(placed.y_align) == FixedAlignment::End) {
    frame_translate(frame, Point{{Abs::zero(), placed.clearance}});
  }
  regions.size.y = nan_free(regions.size.y - frame.height());
  if (state.root) {
    std::vector<Content> notes;
    find_footnotes(notes, frame);
    state.items.push_back(std::move(item));
    return flow_try_footnotes(state, engine, std::move(notes));
  }
  state.items.push_back(std::move(item));
  return {};
}

SourceResult<void> flow_finish_region(FlowLayoutState& state, Engine& engine, bool force) {
  // Once a region (a page, a column); a document whose pages never end stops here, at the
  // content that was being laid out.
  if (deadline_passed(engine)) return std::unexpected(layout_deadline_error(state.child_span));
  if (!force || !state.finished.empty()) mark_region_break();
  Regions& regions = state.regions;
  // 1. A region holding only out-of-flow items moves on empty; they go with the next region.
  if (!force && !state.items.empty()) {
    bool all_out = true;
    for (const FlowItem& i : state.items) all_out = all_out && out_of_flow(i);
    if (all_out) {
      state.finished.push_back(frame_new(state.initial, FrameKind::Soft));
      regions.next();
      state.initial = regions.size;
      return {};
    }
  }
  // 2. Weak spacing never closes a region.
  while (!state.items.empty()) {
    const auto* s = std::get_if<AbsSpacing>(&state.items.back());
    if (!s || !s->weak) break;
    state.items.pop_back();
  }
  // 3. Measure.
  Abs used_height, used_width, top_height, bottom_height, footnote_height;
  double fr_total = 0;
  bool first_note = true;
  for (const FlowItem& i : state.items) {
    if (const auto* s = std::get_if<AbsSpacing>(&i)) {
      used_height = used_height + s->amount;
    } else if (const auto* f = std::get_if<FrSpacing>(&i)) {
      fr_total += f->amount.v.get();
    } else if (const auto* b = std::get_if<BlockFrame>(&i)) {
      used_height = used_height + b->frame.height();
      used_width = abs_max(used_width, b->frame.width());
    } else if (const auto* p = std::get_if<PlacedFrame>(&i)) {
      if (p->floating) {
        const auto* y = std::get_if<FixedAlignment>(&p->y_align);
        if (y && *y == FixedAlignment::Start) top_height = top_height + p->frame.height();
        if (y && *y == FixedAlignment::End) bottom_height = bottom_height + p->frame.height();
      }
    } else if (const auto* n = std::get_if<FootnoteFrame>(&i)) {
      used_width = abs_max(used_width, n->frame.width());
      footnote_height = footnote_height + n->frame.height();
      if (!first_note) footnote_height = footnote_height + state.footnote_gap;
      first_note = false;
    }
  }
  used_height = nan_free(used_height + footnote_height + top_height + bottom_height);
  // 4. The frame's size.
  Size size;
  size.x = abs_min(state.expand.x ? state.initial.x : used_width, state.initial.x);
  size.y = abs_min(state.expand.y ? state.initial.y : used_height, state.initial.y);
  if (abs_is_finite(state.initial.y) && (state.has_footnotes || fr_total > 0)) size.y = state.initial.y;
  if (!size.is_finite()) {
    // Only an item of infinite extent gets here; such a region cannot become a frame.
    return error_at(state.child_span, "cannot lay out content of infinite size");
  }
  // 5. Place the items.
  Frame out = frame_new(size, FrameKind::Soft);
  FixedAlignment ruler = FixedAlignment::Start;
  Abs offset = top_height, top_offset, bottom_offset, footnote_offset;
  const Abs remaining = state.initial.y - used_height;
  // Fractional spacing takes all the room left over: aligned items then have none to move in.
  const Abs slack = fr_total > 0 ? Abs::zero() : size.y - used_height;
  std::size_t placed = 0;
  for (FlowItem& i : state.items) {
    if (++placed % kChildrenPerDeadlineCheck == 0 && deadline_passed(engine))
      return std::unexpected(layout_deadline_error(state.child_span));
    if (const auto* s = std::get_if<AbsSpacing>(&i)) {
      offset = offset + s->amount;
    } else if (const auto* f = std::get_if<FrSpacing>(&i)) {
      const double part = f->amount.v.get() / fr_total;
      double share = std::isfinite(part) && abs_is_finite(remaining) ? part * remaining.pt.get() : 0.0;
      if (!(share > 0)) share = 0;
      offset = offset + Abs::points(share);
    } else if (auto* b = std::get_if<BlockFrame>(&i)) {
      ruler = max_align(ruler, b->align.y);
      const Abs x = fixed_alignment_position(b->align.x, size.x - b->frame.width());
      const Abs y = offset + fixed_alignment_position(ruler, slack);
      const Abs h = b->frame.height();
      frame_push_frame(out, Point{{x, y}}, std::move(b->frame));
      offset = offset + h;
    } else if (auto* p = std::get_if<PlacedFrame>(&i)) {
      Abs x = fixed_alignment_position(p->x_align, size.x - p->frame.width());
      Abs y;
      if (p->floating) {
        const auto* ya = std::get_if<FixedAlignment>(&p->y_align);
        if (!ya || *ya == FixedAlignment::Center) throw LayoutFault("float must be y aligned");
        if (*ya == FixedAlignment::Start) {
          y = top_offset;
          top_offset = top_offset + p->frame.height();
        } else {
          y = size.y - footnote_height - bottom_height + bottom_offset;
          bottom_offset = bottom_offset + p->frame.height();
        }
      } else if (const auto* ya = std::get_if<FixedAlignment>(&p->y_align)) {
        y = fixed_alignment_position(*ya, size.y - p->frame.height());
      } else {
        y = offset + fixed_alignment_position(ruler, slack);
      }
      x = x + relative_to(p->delta.x, size.x);
      y = y + relative_to(p->delta.y, size.y);
      frame_push_frame(out, Point{{nan_free(x), nan_free(y)}}, std::move(p->frame));
    } else if (auto* n = std::get_if<FootnoteFrame>(&i)) {
      const Abs y = size.y - footnote_height + footnote_offset;
      const Abs h = n->frame.height();
      frame_push_frame(out, Point{{Abs::zero(), y}}, std::move(n->frame));
      footnote_offset = footnote_offset + h + state.footnote_gap;
    }
  }
  // 6. Next region.
  if (!state.finished.empty()) ZARVO_TRY_VOID(charge_layout_region(engine, Span::detached()));  // the first is free
  state.finished.push_back(std::move(out));
  state.items.clear();
  regions.next();
  state.initial = regions.size;
  state.has_footnotes = false;
  // 7. Waiting floats get their chance in the new region.
  std::vector<FlowItem> floats = std::exchange(state.pending_floats, {});
  for (FlowItem& f : floats) ZARVO_TRY_VOID(flow_push_item(state, engine, std::move(f)));
  return {};
}

SourceResult<Fragment> flow_finish(FlowLayoutState& state, Engine& engine) {
  if (state.expand.y) {
    while (!state.regions.backlog.empty()) ZARVO_TRY_VOID(flow_finish_region(state, engine, true));
  }
  ZARVO_TRY_VOID(flow_finish_region(state, engine, true));
  // Floats released into the new region; each round places at least the first of them, and
  // a float that cannot fit the last region is placed there anyway, so this ends.
  std::size_t rounds = 0;
  while (!state.items.empty()) {
    ZARVO_TRY_VOID(flow_finish_region(state, engine, true));
    if (++rounds > kMaxFlowRegions) return error_at(state.child_span, "content does not fit into any region");
  }
  return std::move(state.finished);
}

namespace {

SourceResult<void> layout_v(FlowLayoutState& state, Engine& engine, const VElem& v, const StyleChain& styles) {
  if (const auto* fr = std::get_if<Fr>(&v.amount)) return flow_push_item(state, engine, FrSpacing{*fr});
  const Rel rel = std::get<Rel>(v.amount);
  if (!rel.rel.is_zero()) mark_height_read();
  const Abs amount = nan_free(resolve(rel.abs, styles) + ratio_of(rel.rel, state.initial.y));
  const std::int64_t weakness = v_elem::weakness.get(v).is_set() ? v_elem::weakness.get(v).get()->v : 0;
  return flow_push_item(state, engine, AbsSpacing{amount, weakness > 0});
}

SourceResult<void> layout_par(FlowLayoutState& state, Engine& engine, const Content& par, const StyleChain& styles) {
  const Axes<FixedAlignment> align = styled_alignment(styles);
  const Abs leading = resolve(par::leading.get(*content_to<ParElem>(par), styles), styles);
  ZARVO_TRY(lines, layout_par_lines(engine, par, styles, state.last_was_par,
                                    Size{{state.regions.size.x, state.regions.full}}, state.regions.expand.x));
  if (!lines.empty()) {
    // A first line that does not fit takes the sticky blocks before it along.
    while (!fits(state.regions.size.y, lines.front().height()) && !state.regions.in_last()) {
      std::size_t start = state.items.size();
      for (std::size_t i = state.items.size(); i-- > 0;) {
        if (std::holds_alternative<AbsSpacing>(state.items[i])) continue;
        const auto* b = std::get_if<BlockFrame>(&state.items[i]);
        if (b && b->sticky) {
          start = i;
          continue;
        }
        break;
      }
      std::vector<FlowItem> carry(std::make_move_iterator(state.items.begin() + static_cast<std::ptrdiff_t>(start)),
                                  std::make_move_iterator(state.items.end()));
      state.items.erase(state.items.begin() + static_cast<std::ptrdiff_t>(start), state.items.end());
      ZARVO_TRY_VOID(flow_finish_region(state, engine, false));
      const bool in_last = state.regions.in_last();
      for (FlowItem& c : carry) ZARVO_TRY_VOID(flow_push_item(state, engine, std::move(c)));
      if (in_last) break;
    }
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) ZARVO_TRY_VOID(flow_push_item(state, engine, AbsSpacing{leading, true}));
    ZARVO_TRY_VOID(flow_push_item(state, engine, BlockFrame{std::move(lines[i]), align, false, true}));
  }
  state.last_was_par = true;
  return {};
}

SourceResult<void> layout_single(FlowLayoutState& state, Engine& engine, const Content& child,
                                 const StyleChain& styles, FrameLayout layout) {
  // Laid out in the full height, not in what is left of it.
  const Axes<FixedAlignment> align = styled_alignment(styles);
  const bool sticky = block::sticky.get(styles);
  const Regions pod = Regions::one(Size{{state.regions.size.x, state.regions.full}}, Axes<bool>{false, false});
  ZARVO_TRY(frame, layout(engine, child, styles, pod));
  attach_meta(frame, styles);
  state.last_was_par = false;
  return flow_push_item(state, engine, BlockFrame{std::move(frame), align, sticky, true});
}

SourceResult<void> layout_block_child(FlowLayoutState& state, Engine& engine, const Content& child,
                                      const StyleChain& styles) {
  // The child's own layout tells the watch what it reads of the regions it is given.
  // 1. A columns element directly in a root flow places the footnotes of each column.
  const bool root_before = state.root;
  if (state.root && content_element(child).qualified_name == "columns") {
    state.root = false;
    state.regions.root = true;
  }
  // 2.
  if (state.regions.is_full()) ZARVO_TRY_VOID(flow_finish_region(state, engine, false));
  // 3. Alignment: an align child's own setting counts for its frames.
  Axes<FixedAlignment> align;
  if (const auto* a = content_to<AlignElem>(child)) {
    align = resolve_alignment(align::alignment.get(*a, styles), text_dir(styles));
  } else {
    align = styled_alignment(styles);
  }
  const bool sticky = block::sticky.get(styles);
  // 4.
  auto fragment = layout_fragment(engine, child, styles, state.regions);
  state.regions.root = false;
  if (!fragment) {
    state.root = root_before;
    return std::unexpected(std::move(fragment.error()));
  }
  // 5.
  std::vector<Content> notes;
  for (std::size_t i = 0; i < fragment->size(); ++i) {
    Frame& frame = (*fragment)[i];
    if (state.root) find_footnotes(notes, frame);
    if (i > 0) ZARVO_TRY_VOID(flow_finish_region(state, engine, false));
    attach_meta(frame, styles);
    ZARVO_TRY_VOID(flow_push_item(state, engine, BlockFrame{std::move(frame), align, sticky, false}));
  }
  // 6.
  ZARVO_TRY_VOID(flow_try_footnotes(state, engine, std::move(notes)));
  // 7.
  state.root = root_before;
  state.last_was_par = false;
  return {};
}

SourceResult<void> layout_placed(FlowLayoutState& state, Engine& engine, const Content& place,
                                 const StyleChain& styles) {
  PlaceSettings settings = place_settings(*content_to<PlaceElem>(place), styles);
  ZARVO_TRY(frame, place_layout(engine, place, styles, Size{{state.regions.size.x, state.regions.full}}));
  attach_meta(frame, styles);
  return flow_push_item(state, engine,
                        PlacedFrame{std::move(frame), settings.x_align, settings.y_align, settings.delta,
                                    settings.floating, settings.clearance});
}

SourceResult<void> layout_meta(FlowLayoutState& state, const StyleChain& styles) {
  Frame frame = frame_new(Size{}, FrameKind::Soft);
  attach_meta_always(frame, styles);
  state.items.push_back(BlockFrame{std::move(frame), {FixedAlignment::Start, FixedAlignment::Start}, true, false});
  return {};
}

SourceResult<void> layout_child(FlowLayoutState& state, Engine& engine, const Content& child,
                                const StyleChain& styles) {
  if (const auto* styled = content_to<StyledElem>(child)) {
    const StyleChain chained = styles.chain(styled->styles);
    return layout_child(state, engine, styled->child, chained);
  }
  if (content_is<MetaElem>(child)) return layout_meta(state, styles);
  if (const auto* v = content_to<VElem>(child)) return layout_v(state, engine, *v, styles);
  // Only a block child keeps a measure of width only (layout_content.h) that the flow is under.
  if (content_is<PlaceElem>(child)) {
    const WidthOnlyMeasure in_full(false);
    return layout_placed(state, engine, child, styles);
  }
  if (content_is<ColbreakElem>(child)) {
    mark_height_read();
    if (!state.regions.backlog.empty() || state.regions.last) return flow_finish_region(state, engine, true);
    return {};
  }
  if (content_is<ParElem>(child)) return layout_par(state, engine, child, styles);
  if (FrameLayout single = frame_layout_of(child)) {
    const WidthOnlyMeasure in_full(false);
    return layout_single(state, engine, child, styles, single);
  }
  if (content_can(child, kRegionsLayoutCapability) || regions_layout_of(child)) {
    return layout_block_child(state, engine, child, styles);
  }
  if (content_can(child, kFrameLayoutCapability)) {
    // A single-frame element whose module has not registered its layout takes no room.
    return {};
  }
  return error_at(child.span(), "unexpected flow child");
}

}  // namespace

SourceResult<Fragment> flow_layout(Engine& engine, const Content& flow, const StyleChain& styles,
                                   const Regions& regions) {
  // A flow made by realization has no span of its own: the error points at its first child
  // that has one.
  auto where = [&] {
    if (!flow.span().is_detached()) return flow.span();
    for (const Content& child : content_to<FlowElem>(flow)->children)
      if (!child.span().is_detached()) return child.span();
    return flow.span();
  };
  if (!abs_is_finite(regions.size.x) && regions.expand.x) return error_at(where(), "cannot expand into infinite width");
  if (!abs_is_finite(regions.size.y) && regions.expand.y) return error_at(where(), "cannot expand into infinite height");
  FlowLayoutState state = flow_state_new(regions, styles);
  if (state.root) mark_height_read();
  state.child_span = where();
  // Held until the flow is done: the paragraphs laid out ahead meanwhile.
  const std::shared_ptr<void> ahead = prefetch_par_lines(engine, content_to<FlowElem>(flow)->children.as_span(),
                                                         styles, Size{{regions.size.x, regions.full}}, regions.expand.x);
  std::size_t laid = 0;
  for (const Content& child : content_to<FlowElem>(flow)->children) {
    if (!child.span().is_detached()) state.child_span = child.span();
    // Children that take no layout of their own (metadata, spacing) never reach a check of the
    // time limit: a flow of millions of them is checked every so many.
    if (++laid % kChildrenPerDeadlineCheck == 0 && deadline_passed(engine))
      return std::unexpected(layout_deadline_error(state.child_span));
    ZARVO_TRY_VOID(layout_child(state, engine, child, styles));
  }
  return flow_finish(state, engine);
}

}  // namespace zarvo::layout_engine
