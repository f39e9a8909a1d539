/*
 * Turns user-facing alignments into a fixed start, centre or end per axis, and such a fixed
 * position into an offset within an extent. The text direction affects the horizontal axis alone.
 * Outer alignments are first checked and narrowed to their own types, then widened back to the
 * ordinary horizontal kind when resolved, so both resolvers share one mapping.
 */
#include "zarvo/layout/alignment_resolve.h"

namespace zarvo {

// The extent is not clamped: Center of 10pt gives 5pt, and Center of −4pt gives −2pt.
Abs fixed_alignment_position(FixedAlignment a, Abs extent) noexcept {
  switch (a) {
    case FixedAlignment::Start: return Abs::zero();
    case FixedAlignment::Center: return extent / 2.0;
    case FixedAlignment::End: break;
  }
  return extent;
}

namespace {

bool reversed(Direction d) noexcept { return d == Direction::Rtl || d == Direction::Btt; }

// Start and End are the only cases that look at the direction: under Rtl, Start becomes the fixed
// End, while Left stays the fixed Start.
FixedAlignment fix_h(HAlign h, Direction dir) noexcept {
  const bool rev = reversed(dir);
  switch (h) {
    case HAlign::Start: return rev ? FixedAlignment::End : FixedAlignment::Start;
    case HAlign::Left: return FixedAlignment::Start;
    case HAlign::Center: return FixedAlignment::Center;
    case HAlign::Right: return FixedAlignment::End;
    case HAlign::End: break;
  }
  return rev ? FixedAlignment::Start : FixedAlignment::End;
}

FixedAlignment fix_v(VAlign v) noexcept {
  switch (v) {
    case VAlign::Top: return FixedAlignment::Start;
    case VAlign::Horizon: return FixedAlignment::Center;
    case VAlign::Bottom: break;
  }
  return FixedAlignment::End;
}

HAlign outer_to_h(OuterHAlign x) noexcept {
  switch (x) {
    case OuterHAlign::Start: return HAlign::Start;
    case OuterHAlign::Left: return HAlign::Left;
    case OuterHAlign::Right: return HAlign::Right;
    case OuterHAlign::End: break;
  }
  return HAlign::End;
}

}  // namespace

// An unset axis counts as start or top, so a bare `bottom` in right-to-left text resolves to End
// on both axes.
Axes<FixedAlignment> resolve_alignment(Alignment a, Direction text_dir) noexcept {
  return {fix_h(a.x.value_or(HAlign::Start), text_dir), fix_v(a.y.value_or(VAlign::Top))};
}

StrResult<OuterHAlign> outer_halign_from_alignment(Alignment a) {
  auto checked = check_alignment(AlignTarget::OuterHorizontal, a, [&] { return alignment_repr(a); });
  if (!checked) return std::unexpected(checked.error());
  // Reading `a.x` relies on the check above failing when the horizontal part is unset. The default
  // branch takes every value not named here, so refusing a centre is also up to that check.
  switch (*a.x) {
    case HAlign::Start: return OuterHAlign::Start;
    case HAlign::Left: return OuterHAlign::Left;
    case HAlign::Right: return OuterHAlign::Right;
    default: return OuterHAlign::End;
  }
}

StrResult<OuterVAlign> outer_valign_from_alignment(Alignment a) {
  auto checked = check_alignment(AlignTarget::OuterVertical, a, [&] { return alignment_repr(a); });
  if (!checked) return std::unexpected(checked.error());
  return *a.y == VAlign::Top ? OuterVAlign::Top : OuterVAlign::Bottom;
}

Axes<FixedAlignment> resolve_outer_alignment(OuterHAlign x, VAlign y, Direction text_dir) noexcept {
  return {fix_h(outer_to_h(x), text_dir), fix_v(y)};
}

}  // namespace zarvo
