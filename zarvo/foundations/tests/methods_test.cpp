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
#include "zarvo/foundations/context.h"
#include "zarvo/foundations/func_call.h"
#include "zarvo/foundations/elements/text.h"

namespace zarvo {
namespace {

using namespace zarvo::test;

Value dir(Direction d) { return direction_into_value(d); }
Value al(Alignment a) { return alignment_into_value(a); }

// Looks the method up on the type, so the receiver must be the first entry of `positional`;
// leaving it out gives the missing `self` error.
std::string run(const TypeDescriptor& type, std::string_view method, std::vector<Value> positional,
                std::vector<Named> named = {}) {
  return outcome(call(member(Value::type(type), method), std::move(positional), std::move(named)));
}

TEST(NativeFrame, ArgumentErrors) {
  const TypeDescriptor& D = kDirectionType;
  // Missing receiver; named where positional; wrong type at its value; leftovers at the item.
  EXPECT_EQ(run(D, "inv", {}), "error: missing argument: self @call");
  // A named `self` does not fill the positional parameter. The error points at the whole item,
  // name included (@item0), whereas a wrong type points at the value (@arg0).
  EXPECT_EQ(run(D, "inv", {}, {{"self", dir(Direction::Ltr)}}), "error: the argument `self` is positional @item0");
  EXPECT_EQ(run(D, "inv", {S("ltr")}), "error: expected direction, found string @arg0");
  EXPECT_EQ(run(D, "inv", {al(align_h(HAlign::Left))}), "error: expected direction, found alignment @arg0");
  EXPECT_EQ(run(D, "inv", {dir(Direction::Ltr), I(1)}), "error: unexpected argument @item1");
  EXPECT_EQ(run(D, "inv", {dir(Direction::Ltr)}, {{"x", I(1)}}), "error: unexpected argument: x @item1");

  // A failed read leaves the unread items; a finished frame leaves none.
  Arguments args = make_args({S("no"), I(1)}, {{"x", I(2)}});
  const FuncDescriptor* inv = member(Value::type(D), "inv").as_func().native_desc();
  // The receiver is taken out of the list before its cast is tried. The string "no" is therefore
  // gone when the call fails, and the integer and `x` remain. The null engine and context do not
  // matter to `inv`.
  EXPECT_FALSE(inv->call(nullptr, nullptr, args));
  EXPECT_EQ(args.items.size(), 2u);
  Arguments extra = make_args({dir(Direction::Rtl), I(1)});
  // Here the receiver is fine and the 1 is left over. The final check empties the list while
  // reporting it, yet the arguments keep the span of the call.
  EXPECT_FALSE(inv->call(nullptr, nullptr, extra));
  EXPECT_TRUE(extra.items.empty());
  EXPECT_EQ(extra.span.raw(), kCallSpan);

  auto missing = args_missing_argument(make_args({}, {{"self", I(1)}}), "self");
  // Asserted before the hint is read. The hint appears because an argument named `self` was passed
  // although the parameter is positional.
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
    // The axis comes back as a string, so its repr has quotes; start and end are alignments and
    // print bare.
    EXPECT_EQ(run(kDirectionType, "axis", {dir(r.d)}), r.axis);
    EXPECT_EQ(run(kDirectionType, "start", {dir(r.d)}), r.start);
    EXPECT_EQ(run(kDirectionType, "end", {dir(r.d)}), r.end);
    EXPECT_EQ(run(kDirectionType, "inv", {dir(r.d)}), r.inv);
  }
  std::vector<std::string> names;
  for (const Binding& b : kDirectionType.scope.get().bindings()) names.push_back(b.name.str());
  // The four direction constants live in the same scope as the methods and come before them.
  EXPECT_EQ(names, (std::vector<std::string>{"ltr", "rtl", "ttb", "btt", "axis", "start", "end", "inv"}));
}

TEST(Direction, EqualityAndHash) {
  EXPECT_TRUE(value_equal(dir(Direction::Ltr), dir(Direction::Ltr)));
  EXPECT_FALSE(value_equal(dir(Direction::Ltr), dir(Direction::Rtl)));
  // Values of different types compare unequal rather than raising an error.
  EXPECT_FALSE(value_equal(dir(Direction::Ltr), al(align_h(HAlign::Start))));
  EXPECT_EQ(value_hash128(dir(Direction::Ttb)), value_hash128(dir(Direction::Ttb)));
  EXPECT_NE(value_hash128(dir(Direction::Ttb)), value_hash128(dir(Direction::Btt)));
  EXPECT_EQ(value_type(dir(Direction::Ltr)).name, "direction");
}

TEST(Alignment, MethodsAndAddition) {
  const Alignment left = align_h(HAlign::Left), top = align_v(VAlign::Top), center = align_h(HAlign::Center);
  EXPECT_EQ(run(kAlignmentType, "axis", {al(align_h(HAlign::Start))}), "\"horizontal\"");
  EXPECT_EQ(run(kAlignmentType, "axis", {al(align_v(VAlign::Horizon))}), "\"vertical\"");
  // A two-dimensional alignment lies on both axes, so there is no single one to name.
  EXPECT_EQ(run(kAlignmentType, "axis", {al(align_both(HAlign::Center, VAlign::Horizon))}), "none");
  EXPECT_EQ(run(kAlignmentType, "inv", {al(left)}), "right");
  EXPECT_EQ(run(kAlignmentType, "inv", {al(center)}), "center");
  // Each axis is inverted by itself: left becomes right and bottom becomes top. `center` is its
  // own inverse, and `start` turns into `end`, not into a fixed side.
  EXPECT_EQ(run(kAlignmentType, "inv", {al(align_both(HAlign::Left, VAlign::Bottom))}), "right + top");
  EXPECT_EQ(run(kAlignmentType, "inv", {al(align_h(HAlign::Start))}), "end");

  // The horizontal part is printed first whichever operand it came from, so top + left and left +
  // top are one value.
  EXPECT_EQ(alignment_repr(*alignment_add(top, left)), "left + top");
  EXPECT_EQ(value_repr(op_add(al(top), al(left)).value()), "left + top");
  EXPECT_EQ(op_add(al(left), al(align_h(HAlign::Right))).error(), "cannot add two horizontal alignments");
  EXPECT_EQ(op_add(al(left), I(1)).error(), "cannot add alignment and integer");
  EXPECT_EQ(*alignment_add(top, left), *alignment_add(left, top));
  // Two alignments add up only if one is horizontal and the other vertical. The messages for mixed
  // pairs name the one-axis operand first, in whichever order the operands come.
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
  // The first operand wins on the axes it sets, and the second fills in the rest: `center`
  // replaces `start`, while `bottom` is kept because `center` says nothing about the vertical
  // axis.
  EXPECT_EQ(alignment_fold(center, align_both(HAlign::Start, VAlign::Bottom)), align_both(HAlign::Center, VAlign::Bottom));
  EXPECT_EQ(valign_from_alignment(left).error(), "expected `top`, `horizon`, or `bottom`, found left");
}

TEST(GlobalFunctions, ReprAndCase) {
  const Value repr = Value::func(Function::native(kReprFunc));
  // Escaped twice: `repr` returns a string that already holds quotes and a backslash, and the test
  // helper prints the repr of that string.
  EXPECT_EQ(outcome(call(repr, {S("a\"b")})), "\"\\\"a\\\\\\\"b\\\"\"");
  EXPECT_EQ(outcome(call(repr, {})), "error: missing argument: value @call");
  const Value upper = Value::func(Function::native(kUpperFunc));
  const Value lower = Value::func(Function::native(kLowerFunc));
  // Upper-casing can lengthen the text, as ß becomes two letters, so the result cannot be written
  // over the input in place.
  EXPECT_EQ(outcome(call(upper, {S("straße")})), "\"STRASSE\"");
  EXPECT_EQ(outcome(call(lower, {S("ÄBC")})), "\"äbc\"");
  EXPECT_EQ(outcome(call(upper, {I(1)})), "error: expected string or content, found integer @arg0");
}

TEST(Eval, ModeAndReaders) {
  EXPECT_EQ(eval_mode_from_value(S("markup")).value(), EvalMode::Markup);
  // Mode names are case-sensitive. A string that is no mode gets the list of choices alone;
  // another type also has its name added.
  EXPECT_EQ(eval_mode_from_value(S("Markup")).error(), "expected \"code\", \"markup\", or \"math\"");
  EXPECT_EQ(eval_mode_from_value(I(1)).error(), "expected \"code\", \"markup\", or \"math\", found integer");
  const Value eval = Value::func(Function::native(kEvalFunc));
  EXPECT_EQ(outcome(call(eval, {})), "error: missing argument: source @call");
  EXPECT_EQ(outcome(call(eval, {S("1")}, {{"mode", S("text")}})),
            "error: expected \"code\", \"markup\", or \"math\" @arg1");
  // `mode` can be given by name only, so a second positional value is left over instead of being
  // read as a mode.
  EXPECT_EQ(outcome(call(eval, {S("1"), I(2)})), "error: unexpected argument @item1");

  install_eval_string([](Engine*, Context*, const Spanned<Str>& source, EvalMode mode, Dict scope) -> SourceResult<Value> {
    return S(source.v.str() + "/" + std::to_string(static_cast<int>(mode)) + "/" + std::to_string(scope.size()));
  });
  EXPECT_EQ(outcome(call(eval, {S("x")})), "\"x/0/0\"");
  Dict scope;
  scope.insert(Str("x"), I(2));
  EXPECT_EQ(outcome(call(eval, {S("x")}, {{"mode", S("math")}, {"scope", Value::dict(scope)}})), "\"x/2/1\"");
  // The evaluator stays installed after the calls above, so it is removed here; otherwise later
  // tests in the same process would find `eval` working.
  install_eval_string(nullptr);
}


Value len(double pt, double em = 0) { return Value::length(Length{Abs::points(pt), Em::of(em)}); }

TEST(LengthMethods, Units) {
  EXPECT_EQ(run(kLengthType, "pt", {len(12)}), "12.0");
  EXPECT_EQ(run(kLengthType, "inches", {len(72)}), "1.0");
  // An exact 1.0 fixes the conversion at 28.3465pt to the centimetre. With 72/2.54, about
  // 28.34646, the result would be slightly more than 1.
  EXPECT_EQ(run(kLengthType, "cm", {len(28.3465)}), "1.0");
  // Compared with a tolerance, as dividing by the millimetre factor may not give 10 to the last
  // bit.
  EXPECT_NEAR(call(member(Value::type(kLengthType), "mm"), {len(28.3465)})->as_float(), 10.0, 1e-9);
  auto em = call(member(Value::type(kLengthType), "pt"), {len(3, 0.5)});
  // The error is read next, so the call must have failed. A non-zero em part has no size without a
  // font size, and the method refuses it instead of dropping it; the hint names the way to drop
  // it.
  ASSERT_FALSE(em);
  EXPECT_EQ(em.error()[0].message, "cannot convert a length with non-zero em units (`3pt + 0.5em`) to pt");
  EXPECT_EQ(em.error()[0].hints[0], "use `length.abs.pt()` instead to ignore its em component");
  EXPECT_EQ(run(kLengthType, "pt", {}), "error: missing argument: self @call");
  EXPECT_EQ(run(kLengthType, "pt", {S("1pt")}), "error: expected length, found string @arg0");
  EXPECT_EQ(run(kLengthType, "pt", {len(1), I(2)}), "error: unexpected argument @item1");
  EXPECT_EQ(run(kLengthType, "pt", {len(1)}, {{"x", I(2)}}), "error: unexpected argument: x @item1");
  EXPECT_NEAR(call(member(Value::type(kAngleType), "deg"), {Value::angle(Angle::radians(3.141592653589793))})
                  ->as_float(),
              180.0, 1e-9);
  EXPECT_EQ(run(kAngleType, "rad", {Value::angle(Angle::radians(2))}), "2.0");
}

TEST(LengthMethods, ToAbsoluteNeedsContext) {
  EXPECT_EQ(run(kLengthType, "to-absolute", {len(6)}), "error: can only be used when context is known @call");
  const StyleChain chain;
  // The context points at the chain, so the chain must outlive it. An empty chain is enough here
  // because 6pt has no em part to resolve.
  TrackedContext known{std::nullopt, &chain};
  Context ctx(known);
  Arguments args = make_args({len(6)});
  // Goes to the descriptor directly because the context has to be passed in, and the helper used
  // above takes none.
  auto r = member(Value::type(kLengthType), "to-absolute").as_func().native_desc()->call(nullptr, &ctx, args);
  EXPECT_EQ(outcome(r), "6pt");
}

TEST(VersionType, ConstructAndAt) {
  const Value ctor = Value::func(Function::native(*kVersionType.constructor.get()));
  // An array among the arguments is spread in place, so its components land between the 1 and the
  // 4.
  EXPECT_EQ(outcome(call(ctor, {I(1), Arr({I(2), I(3)}), I(4)})), "version(1, 2, 3, 4)");
  EXPECT_EQ(outcome(call(ctor, {})), "version()");
  EXPECT_EQ(outcome(call(ctor, {I(-1)})), "error: number must be at least zero @arg0");
  // 4294967296 is 2^32, one more than an unsigned 32-bit component can hold.
  EXPECT_EQ(outcome(call(ctor, {I(4294967296)})), "error: number too large @arg0");
  // Both bad arguments are reported together; reading does not stop at the first.
  EXPECT_EQ(call(ctor, {I(-1), S("x")}).error().size(), 2u);
  const Value v = *call(ctor, {I(1), I(2), I(3), I(4)});
  // Negative indices count from the end, so -1 is the fourth component. An index past the end
  // reads as 0, but -5 with four components would land at -1, before the start, and is an error.
  EXPECT_EQ(run(kVersionType, "at", {v, I(-1)}), "4");
  EXPECT_EQ(run(kVersionType, "at", {v, I(10)}), "0");
  EXPECT_EQ(run(kVersionType, "at", {v, I(-5)}), "error: component index out of bounds (index: -5, len: 4) @call");
  EXPECT_EQ(run(kVersionType, "at", {v}, {{"index", I(0)}}), "error: the argument `index` is positional @item1");
}

TEST(FunctionType, WithWhereAndArguments) {
  const Value repr = Value::func(Function::native(kReprFunc));
  // `with` keeps every item, named ones too, and a later call's come after them.
  const Value bound = *call(member(Value::type(kFuncType), "with"), {repr, I(5)});
  EXPECT_EQ(outcome(func_call(nullptr, nullptr, bound.as_func(), make_args({}))), "\"5\"");
  // The bound 5 comes first and fills `value`, which leaves the 6 over. It is @item0 because it is
  // the first item of the later call's own arguments.
  EXPECT_EQ(outcome(func_call(nullptr, nullptr, bound.as_func(), make_args({I(6)}))),
            "error: unexpected argument @item0");
  const Value plain = *call(member(Value::type(kFuncType), "with"), {repr});
  EXPECT_EQ(outcome(func_call(nullptr, nullptr, plain.as_func(), make_args({I(7)}))), "\"7\"");

  const Value where = member(Value::type(kFuncType), "where");
  const Value text = Value::func(Function::element(TextElem::kElem));
  // `label` is accepted in a selector for any element field list checked here, while the unknown
  // name `nope` is refused. The value is not checked against a type: an integer label passes.
  EXPECT_EQ(outcome(call(where, {text}, {{"label", I(1)}})), "text.where(label: 1)");
  EXPECT_EQ(outcome(call(where, {repr}, {{"a", I(1)}})), "error: `where()` can only be called on element functions @call");
  EXPECT_EQ(outcome(call(where, {text}, {{"nope", I(1)}})),
            "error: element `text` does not have field `nope` @call");
  // Positional items are dropped unread: the call's leftover check finds none of them.
  Arguments args = make_args({text, I(1)});
  ASSERT_TRUE(where.as_func().native_desc()->call(nullptr, nullptr, args));
  EXPECT_EQ(args.items.size(), 0u);
  EXPECT_EQ(outcome(call(where, {text, I(1), I(2)}, {{"label", I(1)}})), "text.where(label: 1)");

  const Value ctor = Value::func(Function::native(*kArgsType.constructor.get()));
  // A repeated name is allowed when arguments are captured. `named` then gives the last value, 4,
  // and `pos` returns the unnamed items in order.
  const Value captured = *call(ctor, {I(1), I(3)}, {{"a", I(2)}, {"a", I(4)}});
  EXPECT_EQ(run(kArgsType, "pos", {captured}), "(1, 3)");
  EXPECT_EQ(run(kArgsType, "named", {captured}), "(a: 4)");
}

}  // namespace
}  // namespace zarvo
