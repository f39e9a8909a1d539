/*
 * Checks how alignments fold, how they resolve to fixed positions, and which ones are accepted as
 * outer alignments. Fold and resolve cases are tables of inputs with expected results, so a new
 * case usually needs only a new row. The outer alignment test also pins the exact error texts,
 * which means rewording a message has to be matched here.
 */
#include <gtest/gtest.h>

#include "tests/values_fixture.h"
#include "zarvo/layout/alignment_resolve.h"

namespace zarvo {
namespace {

using test::error_of;
constexpr auto S = FixedAlignment::Start;
constexpr auto C = FixedAlignment::Center;
constexpr auto E = FixedAlignment::End;

// Inner over outer, then the field's default at the end of the chain.
TEST(Alignment, FoldTable) {
  struct Case {
    const char* what;
    Alignment inner, outer, expected;
  };
  // Serves as align's default at the end of the chain; the row using it shows that a
  // horizontal-only alignment takes its vertical part from there.
  const Alignment start_top = align_both(HAlign::Start, VAlign::Top);
  const Case cases[] = {
      {"2D inner wins whole", align_both(HAlign::Right, VAlign::Bottom), align_both(HAlign::Left, VAlign::Top),
       align_both(HAlign::Right, VAlign::Bottom)},
      {"bottom inside center", align_v(VAlign::Bottom), align_h(HAlign::Center),
       align_both(HAlign::Center, VAlign::Bottom)},
      {"left keeps the outer vertical", align_h(HAlign::Left), align_both(HAlign::Right, VAlign::Horizon),
       align_both(HAlign::Left, VAlign::Horizon)},
      {"horizontal over horizontal stays horizontal", align_h(HAlign::Left), align_h(HAlign::Right),
       align_h(HAlign::Left)},
      {"vertical over vertical stays vertical", align_v(VAlign::Top), align_v(VAlign::Bottom), align_v(VAlign::Top)},
      {"end of the chain: align's default", align_h(HAlign::Center), start_top,
       align_both(HAlign::Center, VAlign::Top)},
      {"origin default center + horizon", align_h(HAlign::Left), align_both(HAlign::Center, VAlign::Horizon),
       align_both(HAlign::Left, VAlign::Horizon)},
  };
  for (const Case& c : cases) {
    // Adds the row's description to a failure, which otherwise would not say which case broke.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(alignment_fold(c.inner, c.outer), c.expected);
  }
  // left outside, bottom inside: left + bottom.
  const Alignment origin =
      alignment_fold(align_v(VAlign::Bottom), alignment_fold(align_h(HAlign::Left), align_both(HAlign::Center, VAlign::Horizon)));
  // The nested fold yields left + horizon, then bottom replaces only the vertical part.
  EXPECT_EQ(origin, align_both(HAlign::Left, VAlign::Bottom));
}

TEST(Alignment, ResolveAgainstTheTextDirection) {
  struct Case {
    Alignment a;
    Direction dir;
    Axes<FixedAlignment> expected;
  };
  // An axis that is not given resolves to Start. The horizontal start follows the text direction
  // and becomes End under Rtl, while left and right stay put.
  const Case cases[] = {
      {align_h(HAlign::Start), Direction::Ltr, {S, S}},  {align_h(HAlign::Start), Direction::Rtl, {E, S}},
      {align_h(HAlign::Left), Direction::Rtl, {S, S}},   {align_h(HAlign::End), Direction::Btt, {S, S}},
      {align_h(HAlign::Right), Direction::Rtl, {E, S}},  {align_v(VAlign::Horizon), Direction::Ltr, {S, C}},
      {align_both(HAlign::Center, VAlign::Bottom), Direction::Ttb, {C, E}},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_alignment(c.a, c.dir), c.expected);
  EXPECT_EQ(resolve_outer_alignment(OuterHAlign::Start, VAlign::Bottom, Direction::Rtl), (Axes<FixedAlignment>{E, E}));
  EXPECT_EQ(fixed_alignment_position(C, Abs::points(30)), Abs::points(15));
  // Half of an infinite length is still infinite, so centring in unbounded space gives no finite
  // position.
  EXPECT_EQ(fixed_alignment_position(C, abs_inf()), abs_inf());
  EXPECT_EQ(fixed_alignment_position(E, Abs::points(30)), Abs::points(30));
}

TEST(Alignment, OuterAlignments) {
  EXPECT_EQ(*outer_halign_from_alignment(align_h(HAlign::End)), OuterHAlign::End);
  EXPECT_EQ(error_of(outer_halign_from_alignment(align_h(HAlign::Center))),
            "expected `start`, `left`, `right`, or `end`, found center");
  EXPECT_EQ(*outer_valign_from_alignment(align_v(VAlign::Bottom)), OuterVAlign::Bottom);
  EXPECT_EQ(error_of(outer_valign_from_alignment(align_v(VAlign::Horizon))), "expected `top` or `bottom`, found horizon");
  // A two-axis alignment is refused even though its vertical part, top, would be accepted alone.
  EXPECT_EQ(error_of(outer_valign_from_alignment(align_both(HAlign::Left, VAlign::Top))),
            "expected `top` or `bottom`, found left + top");
}

}  // namespace
}  // namespace zarvo
