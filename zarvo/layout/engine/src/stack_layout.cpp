/*
 * Lays children out one after another along a direction, over as many regions as they need. The
 * entry point walks the children in order and feeds a running state, which records spacings and
 * laid-out frames as entries and counts the space they use. Nothing is positioned until a region
 * is finished, because fractional shares and alignment depend on the total used. Finishing a
 * region builds its frame from the entries, moves on to the next region and resets the counters.
 */
#include <cmath>

#include "container_layouts.h"
#include "style_reads.h"
#include "zarvo/layout/elements/flow.h"
#include "zarvo/math/math_base.h"
#include "zarvo/layout/alignment_resolve.h"
#include "zarvo/layout/elements/container_elems.h"
#include "zarvo/layout/elements/layout_elems.h"
#include "zarvo/layout/layout_content.h"

namespace zarvo::layout_engine {

namespace {

struct StackFrame {
  Frame frame;
  Axes<FixedAlignment> align;
};
using StackEntry = std::variant<Abs, Fr, StackFrame>;

Abs nan_free(Abs a) noexcept { return Abs::points(std::isnan(a.pt.get()) ? 0.0 : a.pt.get()); }

// `regions` shrinks as children are added, while `initial` keeps the size the current region began
// with and `expand` the caller's own flags. `used_main`, `used_cross`, `fr` and `entries` describe
// the open region alone.
struct StackState {
  Regions regions;
  Axes<bool> expand;
  Size initial;
  Abs used_main, used_cross;
  double fr = 0;
  std::vector<StackEntry> entries;
  Fragment finished;
  Direction dir;
  StyleChain styles;
  Span span;

  bool horizontal() const noexcept { return dir == Direction::Ltr || dir == Direction::Rtl; }
  bool positive() const noexcept { return dir == Direction::Ltr || dir == Direction::Ttb; }
  Abs main_of(Size s) const noexcept { return horizontal() ? s.x : s.y; }
  Abs cross_of(Size s) const noexcept { return horizontal() ? s.y : s.x; }
  FixedAlignment main_of(Axes<FixedAlignment> a) const noexcept { return horizontal() ? a.x : a.y; }
  FixedAlignment cross_of(Axes<FixedAlignment> a) const noexcept { return horizontal() ? a.y : a.x; }

  void spacing(const Spacing& s) {
    if (const auto* fr_amount = std::get_if<Fr>(&s)) {
      fr += fr_amount->v.get();
      entries.push_back(*fr_amount);
      return;
    }
    const Rel rel = std::get<Rel>(s);
    // A vertical percentage is taken of the full region height, not of what is left of it. The
    // width is not reduced between children, so it serves as the base as it stands.
    const Abs base = horizontal() ? regions.size.x : regions.full;
    const Abs resolved = nan_free(resolve(rel.abs, styles) + ratio_of(rel.rel, base));
    // The space counted is capped by the region, but the entry keeps the uncapped length: a 30pt
    // gap with 20pt left in a vertical stack adds 20pt to `used_main` and still moves the cursor
    // by 30pt.
    const Abs limited = abs_min(resolved, main_of(regions.size));
    if (!horizontal()) regions.size.y = regions.size.y - limited;
    used_main = used_main + limited;
    entries.push_back(resolved);
  }

  SourceResult<void> finish_region() {
    const Size used = horizontal() ? Size{{used_main, used_cross}} : Size{{used_cross, used_main}};
    Size size{{abs_min(expand.x ? initial.x : used.x, initial.x), abs_min(expand.y ? initial.y : used.y, initial.y)}};
    const Abs full = main_of(initial);
    // Taken before `used_main` is raised to the full length below. Once fractions fill the region,
    // no slack is left for alignment to distribute.
    const Abs remaining = full - used_main;
    if (abs_is_finite(full) && fr > 0) {
      used_main = full;
      (horizontal() ? size.x : size.y) = full;
    }
    if (!size.is_finite()) return error_at(span, "stack spacing is infinite");
    Frame out = frame_new(size, FrameKind::Hard);
    Abs cursor;
    FixedAlignment ruler = positive() ? FixedAlignment::Start : FixedAlignment::End;
    for (StackEntry& e : entries) {
      if (const Abs* a = std::get_if<Abs>(&e)) {
        cursor = cursor + *a;
      } else if (const Fr* f = std::get_if<Fr>(&e)) {
        const double part = f->v.get() / fr;
        // With 100pt in all, 40pt used, and entries of 1fr and 2fr, the remaining 60pt splits into
        // 20pt and 40pt. In an unbounded region a fraction counts as zero, and the negated test
        // below also catches NaN.
        double share = std::isfinite(part) && abs_is_finite(remaining) ? part * remaining.pt.get() : 0.0;
        if (!(share > 0)) share = 0;
        cursor = cursor + Abs::points(share);
      } else {
        StackFrame& item = std::get<StackFrame>(e);
        const FixedAlignment along = main_of(item.align);
        // The ruler moves one way only, towards the end of the stacking direction, so a
        // start-aligned child after an end-aligned one stays at the end and cannot overlap it.
        ruler = positive() ? (ruler < along ? along : ruler) : (along < ruler ? along : ruler);
        const Abs parent = main_of(size), child = main_of(item.frame.size());
        // Reversed directions count from the far edge: bottom to top with children of 4pt and 6pt,
        // the first lands at 10 - 4 - 0 = 6pt and the second at 10 - 6 - 4 = 0pt.
        const Abs main = fixed_alignment_position(ruler, parent - used_main) +
                         (positive() ? cursor : used_main - child - cursor);
        const Abs cross = fixed_alignment_position(cross_of(item.align), cross_of(size) - cross_of(item.frame.size()));
        const Point pos = horizontal() ? Point{{main, cross}} : Point{{cross, main}};
        frame_push_frame(out, Point{{nan_free(pos.x), nan_free(pos.y)}}, std::move(item.frame));
        cursor = cursor + child;
      }
    }
    finished.push_back(std::move(out));
    regions.next();
    initial = regions.size;
    used_main = used_cross = Abs::zero();
    fr = 0;
    entries.clear();
    return {};
  }

  SourceResult<void> block(Engine& engine, const Content& child) {
    if (regions.is_full()) ZARVO_TRY_VOID(finish_region());
    Axes<FixedAlignment> align;
    // An align element's own setting is not yet in `styles` here, so it is read from the element
    // itself.
    if (const auto* a = content_to<AlignElem>(child)) {
      align = resolve_alignment(align::alignment.get(*a, styles), text_dir(styles));
    } else {
      align = styled_alignment(styles);
    }
    ZARVO_TRY(fragment, layout_fragment(engine, child, styles, regions));
    for (std::size_t i = 0; i < fragment.size(); ++i) {
      Frame& frame = fragment[i];
      if (!horizontal()) regions.size.y = regions.size.y - frame.height();
      used_main = used_main + main_of(frame.size());
      used_cross = abs_max(used_cross, cross_of(frame.size()));
      entries.push_back(StackFrame{std::move(frame), align});
      // Each piece but the last closes its region, so the next piece is counted in the region it
      // was laid out for. The last region stays open for further children.
      if (i + 1 < fragment.size()) ZARVO_TRY_VOID(finish_region());
    }
    return {};
  }
};

}  // namespace

SourceResult<Fragment> stack_layout(Engine& engine, const Content& content, const StyleChain& styles,
                                    const Regions& regions) {
  const StackElem& elem = *content_to<StackElem>(content);
  StackState state;
  state.dir = stack::dir.get(elem, styles);
  const StackSpacing spacing = stack::spacing.get(elem, styles);
  state.regions = regions;
  (state.horizontal() ? state.regions.expand.x : state.regions.expand.y) = false;
  // The caller's flags are kept for the finished frame. Children get theirs with expansion along
  // the stack turned off, or the first could claim the whole length.
  state.expand = regions.expand;
  state.initial = regions.size;
  state.styles = styles;
  state.span = content.span();
  // The default spacing waits until another child follows, so none trails the last one. Explicit
  // spacing in between discards it.
  std::optional<Spacing> deferred;
  for (const StackChild& child : stack::children.get(elem)) {
    if (const auto* s = std::get_if<Spacing>(&child)) {
      state.spacing(*s);
      deferred.reset();
      continue;
    }
    const Content& c = std::get<Content>(child);
    const HElem* h = content_to<HElem>(c);
    const VElem* v = content_to<VElem>(c);
    if (h && state.horizontal()) {
      state.spacing(h_elem::amount.get(*h));
      deferred.reset();
    } else if (v && !state.horizontal()) {
      state.spacing(v_elem::amount.get(*v));
      deferred.reset();
    } else {
      if (deferred) state.spacing(*deferred);
      ZARVO_TRY_VOID(state.block(engine, c));
      deferred = spacing;
    }
  }
  // Runs even when there were no children, so an empty stack still yields one frame.
  ZARVO_TRY_VOID(state.finish_region());
  return std::move(state.finished);
}

}  // namespace zarvo::layout_engine
