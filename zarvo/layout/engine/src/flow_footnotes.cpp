/*
 * Finds footnote markers in laid-out frames and turns them into separator and entry frames
 * appended to the flow's items, which `flow_finish_region` later stacks at the bottom of the
 * region. Everything depends on the process-wide hook table, which has to be registered before a
 * flow reads it. Each placement shrinks the height left in `state.regions`, so body content and
 * notes compete for the same room. An attempt that finds no room is rolled back, and the caller
 * repeats it with `force` in the next region.
 */
#include "flow_footnotes.h"

#include <atomic>
#include <deque>

#include "style_reads.h"
#include "zarvo/introspection/locator.h"
#include "zarvo/foundations/elements/meta.h"
#include "zarvo/layout/layout_content.h"

namespace zarvo {

namespace {
std::atomic<const FootnoteHooks*> g_hooks{nullptr};
}  // namespace

void register_footnote_hooks(const FootnoteHooks& hooks) noexcept {
  static FootnoteHooks stored;
  // Copied into static storage before the pointer is published, so the caller's struct may go away
  // after the call.
  stored = hooks;
  g_hooks.store(&stored);
}

const FootnoteHooks* footnote_hooks() noexcept { return g_hooks.load(); }

}  // namespace zarvo

namespace zarvo::layout_engine {

namespace {

constexpr std::size_t kMaxFootnotesPerCall = 10000;

// Identity is the location, not the content: two notes that both lack one count as the same, and
// one with a location never equals one without.
bool same_note(const Content& a, const Content& b) {
  const auto& la = a.record()->location;
  const auto& lb = b.record()->location;
  if (!la && !lb) return true;
  return la && lb && *la == *lb;
}

void collect(std::vector<Content>& notes, const Frame& frame, const FootnoteHooks& hooks) {
  for (const FrameEntry& e : frame.items()) {
    if (e.item.kind() == FrameItemKind::Group) {
      collect(notes, e.item.as_group().frame, hooks);
    } else if (e.item.kind() == FrameItemKind::Meta) {
      const auto* elem = std::get_if<Meta::Elem>(&e.item.as_meta().v);
      if (!elem || !hooks.is_footnote(elem->content)) continue;
      bool seen = false;
      for (const Content& n : notes) seen = seen || same_note(n, elem->content);
      if (!seen) notes.push_back(elem->content);
    }
  }
}

SourceResult<void> layout_separator(FlowLayoutState& state, Engine& engine) {
  // Measured against the full region height, not what is left of it.
  const Regions pod =
      Regions::one(Size{{state.regions.size.x, state.regions.full}}, Axes<bool>{state.regions.expand.x, false});
  ZARVO_TRY(frame, layout_frame(engine, state.footnote_separator, state.styles, pod));
  // The clearance becomes part of the frame, above the separator: with a height of 1pt and a
  // clearance of 10pt the frame is 11pt tall and its content starts at 10pt.
  frame.set_size(Size{{frame.width(), frame.height() + state.footnote_clearance}});
  frame_translate(frame, Point{{Abs::zero(), state.footnote_clearance}});
  // Keeps it to one separator per region; `flow_finish_region` clears the flag when it moves on.
  state.has_footnotes = true;
  state.regions.size.y = state.regions.size.y - frame.height();
  state.items.push_back(FootnoteFrame{std::move(frame)});
  return {};
}

}  // namespace

FootnoteSettings footnote_settings(const StyleChain& styles) {
  FootnoteSettings out;
  const FootnoteHooks* hooks = footnote_hooks();
  if (!hooks) return out;
  if (hooks->separator) out.separator = hooks->separator(styles);
  if (hooks->clearance) out.clearance = resolve(hooks->clearance(styles), styles);
  if (hooks->gap) out.gap = resolve(hooks->gap(styles), styles);
  return out;
}

void find_footnotes(std::vector<Content>& notes, const Frame& frame) {
  const FootnoteHooks* hooks = footnote_hooks();
  if (hooks && hooks->is_footnote) collect(notes, frame, *hooks);
}

SourceResult<bool> flow_layout_footnotes(FlowLayoutState& state, Engine& engine, const std::vector<Content>& notes,
                                         bool movable, bool force) {
  const FootnoteHooks* hooks = footnote_hooks();
  if (notes.empty() || !hooks || !hooks->entry) return true;
  // What an undo restores: nothing before the first entry's frame has closed a region.
  const std::size_t items_before = state.items.size();
  const Size size_before = state.regions.size;
  const bool had_footnotes = state.has_footnotes;
  std::optional<Locator::Snapshot> locations;
  if (engine.locator) locations = engine.locator->copy();
  std::deque<Content> queue(notes.begin(), notes.end());
  bool first = true;
  // Entries may hold footnotes of their own; a note that holds itself must not go on for ever.
  std::size_t placed = 0;
  while (!queue.empty()) {
    if (++placed > kMaxFootnotesPerCall) return error_at(queue.front().span(), "too many nested footnotes");
    Content note = std::move(queue.front());
    queue.pop_front();
    if (hooks->is_reference && hooks->is_reference(note)) continue;
    if (!state.has_footnotes) ZARVO_TRY_VOID(layout_separator(state, engine));
    // Matches the gap `flow_finish_region` adds before each footnote frame but the first, the
    // separator.
    state.regions.size.y = state.regions.size.y - state.footnote_gap;
    Regions pod = state.regions;
    pod.root = false;
    ZARVO_TRY(frames, layout_fragment(engine, hooks->entry(note), state.styles, pod));
    // An empty first frame means the entry could not start here. With `movable` unset, only the
    // first entry placed may still trigger the undo.
    if (!force && (first || movable) && !frames.empty() && !frames.front().has_items()) {
      state.items.resize(items_before, AbsSpacing{});
      state.regions.size = size_before;
      state.has_footnotes = had_footnotes;
      if (locations) engine.locator->restore(std::move(*locations));
      return false;
    }
    first = false;
    std::vector<Content> nested;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      // Each further frame belongs to a new region, which needs its own separator.
      if (i > 0) {
        ZARVO_TRY_VOID(flow_finish_region(state, engine, false));
        ZARVO_TRY_VOID(layout_separator(state, engine));
        state.regions.size.y = state.regions.size.y - state.footnote_gap;
      }
      collect(nested, frames[i], *hooks);
      state.regions.size.y = state.regions.size.y - frames[i].height();
      state.items.push_back(FootnoteFrame{std::move(frames[i])});
    }
    // Nested notes follow their parent: if A holds a1 and a2 and B is waiting, the queue becomes
    // a1, a2, B.
    queue.insert(queue.begin(), nested.begin(), nested.end());
  }
  return true;
}

SourceResult<void> flow_try_footnotes(FlowLayoutState& state, Engine& engine, std::vector<Content> notes) {
  if (!state.root || notes.empty()) return {};
  // With no further region to move to, the first attempt is already forced.
  const bool in_last = state.regions.in_last();
  ZARVO_TRY(placed, flow_layout_footnotes(state, engine, notes, false, in_last));
  if (placed) return {};
  ZARVO_TRY_VOID(flow_finish_region(state, engine, false));
  ZARVO_TRY(forced, flow_layout_footnotes(state, engine, notes, false, true));
  (void)forced;
  return {};
}

}  // namespace zarvo::layout_engine
