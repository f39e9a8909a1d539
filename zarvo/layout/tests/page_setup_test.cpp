/*
 * Checks the casts behind page settings: paper names, margins, binding and parity, each from a
 * language value to its typed form and, for margins, binding and parity, back again. Error texts
 * are compared in full or at both ends, since they list the accepted values. The margin tests go
 * further, following precedence between keys, folding of nested rules and the sides swapped from
 * page to page.
 */
#include <gtest/gtest.h>

#include "tests/values_fixture.h"
#include "zarvo/layout/margin.h"
#include "zarvo/layout/paper.h"
#include "zarvo/foundations/field_value.h"

namespace zarvo {
namespace {

using test::dict_of;
using test::error_of;
using test::pt_value;
using test::rel_pt;
using test::repr_of;

TEST(Paper, LookupTable) {
  struct Case {
    std::string_view name;
    double w, h;
  };
  // Sizes are in millimetres and compared exactly, so the table must hold these very numbers and
  // not values computed from points.
  const Case found[] = {
      {"a4", 210, 297},           {"a11", 18, 26},          {"us-letter", 215.9, 279.4},
      {"presentation-16-9", 297, 167.0625}, {"us-ledger", 431.8, 279.4}, {"us-tabloid", 279.4, 431.8},
      {"fr-couronne-écriture", 360, 460},   {"iso-id-1", 85.6, 53.98},
  };
  for (const Case& c : found) {
    SCOPED_TRACE(c.name);
    auto p = paper_from_value(Value::str(Str(c.name)));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->width_mm, c.w);
    EXPECT_EQ(p->height_mm, c.h);
    EXPECT_TRUE(is_paper_name(Value::str(Str(c.name))));
  }
  // Names must match exactly: case, a trailing space, a missing prefix or a dropped accent each
  // make the lookup fail. The two functions must agree on this.
  for (std::string_view name : {"A4", "a4 ", "a12", "iso-b0", "iso-c0", "letter", "fr-couronne-ecriture", ""}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(is_paper_name(Value::str(Str(name))));
    EXPECT_FALSE(paper_from_value(Value::str(Str(name))));
  }
  // Count and both ends are fixed because the cast error lists the names in table order.
  EXPECT_EQ(papers().size(), 107u);
  EXPECT_EQ(papers().front().name, "a0");
  EXPECT_EQ(papers().back().name, "presentation-4-3");
  // Points are millimetres times 2.83465, so the a4 width is 210 × 2.83465 = 595.2765pt.
  EXPECT_EQ(paper_by_name("a4")->size(), Size::of(210 * 2.83465, 297 * 2.83465));
}

TEST(Paper, CastErrorListsEveryName) {
  // A value of the wrong type gets the found suffix. A string that is merely unknown, as below,
  // gets the list alone.
  const std::string err = error_of(paper_from_value(Value::integer(4)));
  EXPECT_TRUE(err.starts_with("expected \"a0\", \"a1\", ")) << err;
  EXPECT_TRUE(err.ends_with(", or \"presentation-4-3\", found integer")) << err;
  const std::string str_err = error_of(paper_from_value(Value::str(Str("a12"))));
  EXPECT_TRUE(str_err.ends_with("or \"presentation-4-3\"")) << str_err;
}

// Shorthand for one side of a margin: M(v) is a length of v points, A is an explicit auto and U is
// a side not named at all. Auto and unset must stay apart, since an unset side is filled from
// outer rules.
std::optional<AutoRel> M(double v) { return AutoRel::custom(rel_pt(v)); }
const std::optional<AutoRel> A = AutoRel::automatic();
constexpr std::nullopt_t U = std::nullopt;

// Worked precedence: top and bottom over y over rest, inside or left and outside or right
// over x over rest.
TEST(Margin, PrecedenceTable) {
  // Sides are listed as left, top, right, bottom. The inside entry is stored in the left slot and
  // outside in the right one. The two_sided field has three states: true if inside or outside was
  // named, false if left or right was, and unset if none of them was.
  struct Case {
    const char* what;
    Value value;
    Sides<std::optional<AutoRel>> sides;
    std::optional<bool> two_sided;
  };
  // In the row with x and left, left is 3 from its own key, right is 1 from x, and top and bottom
  // stay unset because neither y nor rest is there to supply them.
  const Case cases[] = {
      {"one length", pt_value(10), {M(10), M(10), M(10), M(10)}, U},
      {"auto", Value::auto_(), {A, A, A, A}, U},
      {"x and y", dict_of({{"x", pt_value(1)}, {"y", pt_value(2)}}), {M(1), M(2), M(1), M(2)}, U},
      {"rest and top", dict_of({{"rest", pt_value(1)}, {"top", pt_value(2)}}), {M(1), M(2), M(1), M(1)}, U},
      {"x and left", dict_of({{"x", pt_value(1)}, {"left", pt_value(3)}}), {M(3), U, M(1), U}, false},
      {"inside only", dict_of({{"inside", pt_value(2)}}), {M(2), U, U, U}, true},
      {"inside outside over x", dict_of({{"x", pt_value(9)}, {"inside", pt_value(2)}, {"outside", pt_value(1)}}),
       {M(2), U, M(1), U}, true},
      {"auto entries", dict_of({{"rest", Value::auto_()}, {"top", pt_value(5)}}), {A, M(5), A, A}, U},
      {"empty", dict_of({}), {U, U, U, U}, U},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = margin_from_value(c.value);
    ASSERT_TRUE(m) << error_of(m);
    EXPECT_EQ(m->sides, c.sides);
    EXPECT_EQ(m->two_sided, c.two_sided);
  }
}

TEST(Margin, Errors) {
  const char* exclusive = "`inside` and `outside` are mutually exclusive with `left` and `right`";
  EXPECT_EQ(error_of(margin_from_value(dict_of({{"inside", pt_value(1)}, {"left", pt_value(1)}}))), exclusive);
  EXPECT_EQ(error_of(margin_from_value(dict_of({{"outside", pt_value(1)}, {"right", pt_value(1)}}))), exclusive);
  // The valid key top is consumed first, so the message names gutter alone.
  EXPECT_EQ(error_of(margin_from_value(dict_of({{"top", pt_value(1)}, {"gutter", pt_value(1)}}))),
            "unexpected key \"gutter\", valid keys are \"left\", \"top\", \"right\", \"bottom\", \"outside\", "
            "\"inside\", \"x\", \"y\", and \"rest\"");
  // A bad value fails before the exclusion and the leftover keys are looked at.
  EXPECT_EQ(error_of(margin_from_value(
                dict_of({{"gutter", pt_value(1)}, {"inside", pt_value(1)}, {"left", Value::boolean(true)}}))),
            "expected relative length or auto, found boolean");
  // At the top level a dictionary is accepted too, so this list is longer than the one for a
  // single entry.
  EXPECT_EQ(error_of(margin_from_value(Value::boolean(true))),
            "expected auto, relative length, or dictionary, found boolean");
}

TEST(Margin, ValueForm) {
  // Four equal sides collapse into one value, unless the margin is two-sided.
  EXPECT_EQ(repr_of(margin_into_value(Margin::automatic())), "auto");
  EXPECT_EQ(repr_of(margin_into_value(*margin_from_value(pt_value(10)))), "10pt");
  // The input was a plain length, but the way back yields a relative length, even though both
  // print as 10pt.
  EXPECT_EQ(margin_into_value(*margin_from_value(pt_value(10))).tag(), Tag::Relative);
  // No side is set, which must not be mistaken for four equal sides: the result is an empty
  // dictionary.
  EXPECT_EQ(repr_of(margin_into_value(*margin_from_value(dict_of({})))), "(:)");
  const Margin two =
      *margin_from_value(dict_of({{"inside", pt_value(2)}, {"outside", pt_value(1)}, {"top", pt_value(3)}}));
  // The two-sided flag decides the key names, so the left and right slots come out as inside and
  // outside. The unset bottom is left out.
  EXPECT_EQ(repr_of(margin_into_value(two)), "(top: 3pt, inside: 2pt, outside: 1pt)");
  // Two-sided with four equal entries still names inside and outside.
  const Margin even = *margin_from_value(dict_of({{"rest", pt_value(1)}, {"inside", pt_value(1)}, {"outside", pt_value(1)}}));
  EXPECT_EQ(repr_of(margin_into_value(even)), "(top: 1pt, bottom: 1pt, inside: 1pt, outside: 1pt)");
}

// A later rule naming only some sides keeps the earlier ones but not two-sided mode: the
// print interior therefore sets its whole margin in one rule.
TEST(Margin, FoldKeepsSidesButNotTwoSidedMode) {
  const Margin outer = *margin_from_value(dict_of({{"inside", pt_value(2)}, {"outside", pt_value(1)}}));
  const Margin inner = *margin_from_value(dict_of({{"top", pt_value(3)}}));
  // The first argument is the inner margin. Its set sides win and the rest come from the second:
  // top 3 from the inner rule, left 2 and right 1 from the outer, and bottom auto from the
  // default. The two-sided flag is not filled in this way; the inner one's unset flag stays.
  const Margin folded = margin_fold(margin_fold(inner, outer), Margin::automatic());
  EXPECT_EQ(folded.sides, (Sides<std::optional<AutoRel>>{M(2), M(3), M(1), A}));
  EXPECT_EQ(folded.two_sided, std::nullopt);
  // Folded directly over the default, the same rule keeps its flag, so the loss above comes from
  // the rule on top.
  const Margin kept = margin_fold(outer, Margin::automatic());
  EXPECT_EQ(kept.two_sided, true);
}

TEST(Margin, DefaultsAndParityOfTheGutter) {
  // 70.86625 is 25 × 2.83465. An infinite page has no finite side to scale from, and the next line
  // expects the same number for it.
  EXPECT_NEAR(default_margin(paper_by_name("a4")->size()).pt.get(), 70.86625, 1e-9);
  EXPECT_EQ(default_margin(Size{{abs_inf(), abs_inf()}}), Abs::points(70.86625));
  // With left binding the sides swap on even pages, with right binding on odd ones. Page numbers
  // start at 1, so the first page swaps only when bound on the right.
  EXPECT_FALSE(margin_swaps_sides(PageBinding::Left, 1));
  EXPECT_TRUE(margin_swaps_sides(PageBinding::Left, 2));
  EXPECT_TRUE(margin_swaps_sides(PageBinding::Right, 1));
  EXPECT_FALSE(margin_swaps_sides(PageBinding::Right, 2));
  EXPECT_EQ(binding_for_direction(Direction::Rtl), PageBinding::Right);
  EXPECT_EQ(binding_for_direction(Direction::Ltr), PageBinding::Left);
}

TEST(Binding, Cast) {
  EXPECT_EQ(*binding_from_value(alignment_into_value(align_h(HAlign::Left))), PageBinding::Left);
  EXPECT_EQ(*binding_from_value(alignment_into_value(align_h(HAlign::Right))), PageBinding::Right);
  // Start is refused although it is horizontal, as it names no fixed side, and so is a pair that
  // merely contains left. A value that is no alignment at all gets the usual type error instead.
  for (Alignment a : {align_h(HAlign::Start), align_h(HAlign::Center), align_both(HAlign::Left, VAlign::Top)}) {
    EXPECT_EQ(error_of(binding_from_value(alignment_into_value(a))), "must be `left` or `right`");
  }
  EXPECT_EQ(error_of(binding_from_value(pt_value(1))), "expected alignment, found length");
  EXPECT_EQ(repr_of(binding_into_value(PageBinding::Right)), "right");
}

TEST(Parity, Cast) {
  EXPECT_EQ(*cast_value<Parity>(Value::str(Str("odd"))), Parity::Odd);
  EXPECT_EQ(*cast_value<Parity>(Value::str(Str("even"))), Parity::Even);
  // The match is case-sensitive. A wrong string and a wrong type differ only in the found suffix,
  // as with paper names.
  EXPECT_EQ(error_of(cast_value<Parity>(Value::str(Str("Odd")))), "expected \"even\" or \"odd\"");
  EXPECT_EQ(error_of(cast_value<Parity>(Value::integer(1))), "expected \"even\" or \"odd\", found integer");
  EXPECT_EQ(repr_of(FieldOps<Parity>::into(Parity::Even)), "\"even\"");
  EXPECT_TRUE(parity_matches(Parity::Odd, 3));
  EXPECT_FALSE(parity_matches(Parity::Even, 3));
}

}  // namespace
}  // namespace zarvo
