// Built-ins called through their native frame: the argument errors of the frame, and the case
// tables of the methods of direction and alignment and of the small global functions.

#include "tests/test_util.h"
#include "zarvo/foundations/alignment.h"
#include "zarvo/foundations/direction.h"
#include "zarvo/foundations/eval_mode.h"
#include "zarvo/foundations/native_frame.h"
#include "zarvo/foundations/ops.h"
#include "zarvo/foundations/utility_funcs.h"
#include "zarvo/foundations/value_hash.h"

namespace zarvo {
namespace {

using namespace zarvo::test;

Value dir(Direction d) { return direction_into_value(d); }
Value al(Alignment a) { return alignment_into_value(a); }

std::string run(const TypeDescriptor& type, std::string_view method, std::vector<Value> positional,
                std::vector<Named> named = {}) {
  return outcome(call(member(Value::type(type), method), std::move(positional), std::move(named)));
}

TEST(NativeFrame, ArgumentErrors) {
  const TypeDescriptor& D = kDirectionType;
  // Missing receiver; named where positional; wrong type at its value; leftovers at the item.
  EXPECT_EQ(run(D, "inv", {}), "error: missing argument: self @call");
  EXPECT_EQ(run(D, "inv", {}, {{"self", dir(Direction::Ltr)}}), "error: the argument `self` is positional @item0");
  EXPECT_EQ(run(D, "inv", {S("ltr")}), "error: expected direction, found string @arg0");
  EXPECT_EQ(run(D, "inv", {al(align_h(HAlign::Left))}), "error: expected direction, found alignment @arg0");
  EXPECT_EQ(run(D, "inv", {dir(Direction::Ltr), I(1)}), "error: unexpected argument @item1");
  EXPECT_EQ(run(D, "inv", {dir(Direction::Ltr)}, {{"x", I(1)}}), "error: unexpected argument: x @item1");

  // A failed read leaves the unread items; a finished frame leaves none.
  Arguments args = make_args({S("no"), I(1)}, {{"x", I(2)}});
  const FuncDescriptor* inv = member(Value::type(D), "inv").as_func().native_desc();
  EXPECT_FALSE(inv->call(nullptr, nullptr, args));
  EXPECT_EQ(args.items.size(), 2u);
  Arguments extra = make_args({dir(Direction::Rtl), I(1)});
  EXPECT_FALSE(inv->call(nullptr, nullptr, extra));
  EXPECT_TRUE(extra.items.empty());
  EXPECT_EQ(extra.span.raw(), kCallSpan);

  auto missing = args_missing_argument(make_args({}, {{"self", I(1)}}), "self");
  ASSERT_EQ(missing.front().hints.size(), 1u);
  EXPECT_EQ(missing.front().hints[0], "try removing `self:`");
}

TEST(Direction, Methods) {
  struct Row {
    Direction d;
    const char *axis, *start, *end, *inv;
  };
  const Row rows[] = {
      {Direction::Ltr, "\"horizontal\"", "left", "right", "rtl"},
      {Direction::Rtl, "\"horizontal\"", "right", "left", "ltr"},
      {Direction::Ttb, "\"vertical\"", "top", "bottom", "btt"},
      {Direction::Btt, "\"vertical\"", "bottom", "top", "ttb"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(run(kDirectionType, "axis", {dir(r.d)}), r.axis);
    EXPECT_EQ(run(kDirectionType, "start", {dir(r.d)}), r.start);
    EXPECT_EQ(run(kDirectionType, "end", {dir(r.d)}), r.end);
    EXPECT_EQ(run(kDirectionType, "inv", {dir(r.d)}), r.inv);
  }
  std::vector<std::string> names;
  for (const Binding& b : kDirectionType.scope.get().bindings()) names.push_back(b.name.str());
  EXPECT_EQ(names, (std::vector<std::string>{"ltr", "rtl", "ttb", "btt", "axis", "start", "end", "inv"}));
}

TEST(Direction, EqualityAndHash) {
  EXPECT_TRUE(value_equal(dir(Direction::Ltr), dir(Direction::Ltr)));
  EXPECT_FALSE(value_equal(dir(Direction::Ltr), dir(Direction::Rtl)));
  EXPECT_FALSE(value_equal(dir(Direction::Ltr), al(align_h(HAlign::Start))));
  EXPECT_EQ(value_hash128(dir(Direction::Ttb)), value_hash128(dir(Direction::Ttb)));
  EXPECT_NE(value_hash128(dir(Direction::Ttb)), value_hash128(dir(Direction::Btt)));
  EXPECT_EQ(value_type(dir(Direction::Ltr)).name, "direction");
}

TEST(Alignment, MethodsAndAddition) {
  const Alignment left = align_h(HAlign::Left), top = align_v(VAlign::Top), center = align_h(HAlign::Center);
  EXPECT_EQ(run(kAlignmentType, "axis", {al(align_h(HAlign::Start))}), "\"horizontal\"");
  EXPECT_EQ(run(kAlignmentType, "axis", {al(align_v(VAlign::Horizon))}), "\"vertical\"");
  EXPECT_EQ(run(kAlignmentType, "axis", {al(align_both(HAlign::Center, VAlign::Horizon))}), "none");
  EXPECT_EQ(run(kAlignmentType, "inv", {al(left)}), "right");
  EXPECT_EQ(run(kAlignmentType, "inv", {al(center)}), "center");
  EXPECT_EQ(run(kAlignmentType, "inv", {al(align_both(HAlign::Left, VAlign::Bottom))}), "right + top");
  EXPECT_EQ(run(kAlignmentType, "inv", {al(align_h(HAlign::Start))}), "end");

  EXPECT_EQ(alignment_repr(*alignment_add(top, left)), "left + top");
  EXPECT_EQ(*alignment_add(top, left), *alignment_add(left, top));
  const std::pair<std::pair<Alignment, Alignment>, const char*> failures[] = {
      {{left, align_h(HAlign::Right)}, "cannot add two horizontal alignments"},
      {{top, align_v(VAlign::Bottom)}, "cannot add two vertical alignments"},
      {{align_both(HAlign::Left, VAlign::Top), center}, "cannot add a horizontal and a 2D alignment"},
      {{align_v(VAlign::Bottom), align_both(HAlign::Left, VAlign::Top)}, "cannot add a vertical and a 2D alignment"},
      {{align_both(HAlign::Left, VAlign::Top), align_both(HAlign::Left, VAlign::Top)}, "cannot add two 2D alignments"},
  };
  for (const auto& [operands, message] : failures) {
    EXPECT_EQ(alignment_add(operands.first, operands.second).error(), message);
  }
  EXPECT_EQ(alignment_fold(center, align_both(HAlign::Start, VAlign::Bottom)), align_both(HAlign::Center, VAlign::Bottom));
  EXPECT_EQ(valign_from_alignment(left).error(), "expected `top`, `horizon`, or `bottom`, found left");
}

TEST(GlobalFunctions, ReprAndCase) {
  const Value repr = Value::func(Function::native(kReprFunc));
  EXPECT_EQ(outcome(call(repr, {S("a\"b")})), "\"\\\"a\\\\\\\"b\\\"\"");
  EXPECT_EQ(outcome(call(repr, {})), "error: missing argument: value @call");
  const Value upper = Value::func(Function::native(kUpperFunc));
  const Value lower = Value::func(Function::native(kLowerFunc));
  EXPECT_EQ(outcome(call(upper, {S("straße")})), "\"STRASSE\"");
  EXPECT_EQ(outcome(call(lower, {S("ÄBC")})), "\"äbc\"");
  EXPECT_EQ(outcome(call(upper, {I(1)})), "error: expected string or content, found integer @arg0");
}

TEST(Eval, ModeAndReaders) {
  EXPECT_EQ(eval_mode_from_value(S("markup")).value(), EvalMode::Markup);
  EXPECT_EQ(eval_mode_from_value(S("Markup")).error(), "expected \"code\", \"markup\", or \"math\"");
  EXPECT_EQ(eval_mode_from_value(I(1)).error(), "expected \"code\", \"markup\", or \"math\", found integer");
  const Value eval = Value::func(Function::native(kEvalFunc));
  EXPECT_EQ(outcome(call(eval, {})), "error: missing argument: source @call");
  EXPECT_EQ(outcome(call(eval, {S("1")}, {{"mode", S("text")}})),
            "error: expected \"code\", \"markup\", or \"math\" @arg1");
  EXPECT_EQ(outcome(call(eval, {S("1"), I(2)})), "error: unexpected argument @item1");

  install_eval_string([](Engine*, Context*, const Spanned<Str>& source, EvalMode mode, Dict scope) -> SourceResult<Value> {
    return S(source.v.str() + "/" + std::to_string(static_cast<int>(mode)) + "/" + std::to_string(scope.size()));
  });
  EXPECT_EQ(outcome(call(eval, {S("x")})), "\"x/0/0\"");
  Dict scope;
  scope.insert(Str("x"), I(2));
  EXPECT_EQ(outcome(call(eval, {S("x")}, {{"mode", S("math")}, {"scope", Value::dict(scope)}})), "\"x/2/1\"");
  install_eval_string(nullptr);
}

}  // namespace
}  // namespace zarvo
