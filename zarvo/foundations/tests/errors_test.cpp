// Shared error constructors, hinted errors and their placement at spans, and the small
// numeric helpers shared by several subsystems.

#include <cmath>

#include "tests/test_util.h"
#include "zarvo/foundations/errors.h"
#include "zarvo/foundations/ops.h"

namespace zarvo {
namespace {

using namespace zarvo::test;

// Converts the hints to standard strings, so that they compare directly with a plain vector, empty
// or not.
std::vector<std::string> hints_of(const HintedError& e) {
  std::vector<std::string> out;
  for (const Str& h : e.hints) out.push_back(h.str());
  return out;
}

TEST(Errors, SharedConstructors) {
  // A negative index is reported as the caller gave it, not converted to a position counted from
  // the end.
  EXPECT_EQ(byte_index_out_of_bounds_error(-5, 3), "byte index out of bounds (index: -5, len: 3)");
  EXPECT_EQ(byte_index_out_of_bounds_no_default_error(7, 3),
            "byte index out of bounds (index: 7, len: 3) and no default value was specified");
  EXPECT_EQ(content_missing_field_error("a\"b"), "content does not contain field \"a\\\"b\"");
  EXPECT_EQ(content_missing_field_no_default_error("x"),
            "content does not contain field \"x\" and no default value was specified");
  // The field name goes into this message verbatim, quote and all, whereas the missing-field
  // message for content above escapes it.
  EXPECT_EQ(field_not_found_error(kLengthType, "a\"b"), "length does not contain field \"a\"b\"");
  EXPECT_EQ(value_field(Pt(1), "foo").error(), "length does not contain field \"foo\"");
  // A type without any fields gets a message of its own, which does not mention the requested
  // name.
  EXPECT_EQ(value_field(I(1), "foo").error(), "cannot access fields on type integer");

  const std::string literal = "if you meant to use a literal, try adding a hash before it";
  const std::string minus = "if you meant to use subtraction, try adding spaces around the minus sign";
  // The literal hint needs the exact name: neither "True" nor "nones" gets it. A hyphen inside the
  // name is what brings the subtraction hint.
  const std::pair<const char*, std::vector<std::string>> names[] = {
      {"none", {literal}}, {"auto", {literal}}, {"true", {literal}}, {"false", {literal}},
      {"True", {}},        {"nones", {}},       {"a-b", {minus}},    {"x", {}},
  };
  for (const auto& [name, hints] : names) {
    const HintedError e = unknown_variable_error(name);
    EXPECT_EQ(e.message.str(), "unknown variable: " + std::string(name));
    EXPECT_EQ(hints_of(e), hints) << name;
  }
}

TEST(Errors, HintsAndSpans) {
  const std::string root = "cannot read file outside of project root";
  const std::string adjust = "you can adjust the project root with the --root argument";
  // The marker is recognised at the start, in the middle and at the end of a message. The check
  // after this loop shows that it must match in case and include its parentheses.
  for (const char* msg : {"(access denied) x", "failed (access denied) here", "x (access denied)"}) {
    const DiagList d = message_at_span(Span::from_raw(kCallSpan), msg);
    // The sizes are asserted first because the lines below index into the list and its hints.
    ASSERT_EQ(d.size(), 1u);
    ASSERT_EQ(d[0].hints.size(), 2u) << msg;
    EXPECT_EQ(d[0].hints[0].str(), root);
    EXPECT_EQ(d[0].hints[1].str(), adjust);
  }
  for (const char* msg : {"(Access denied)", "access denied"}) EXPECT_TRUE(message_at_span(Span::detached(), msg)[0].hints.empty());

  HintedResult<int> ok = 1;
  // A success passes through untouched and the hint is dropped.
  EXPECT_EQ(*add_hint(ok, "h"), 1);
  HintedResult<int> failed = std::unexpected(HintedError{Str("m"), {}});
  // Hints are appended, so the one added first stays first.
  const auto twice = add_hint(add_hint(failed, "first"), "second");
  EXPECT_EQ(hints_of(twice.error()), (std::vector<std::string>{"first", "second"}));
  // Without a message there is no error, and the result is a success despite the hint.
  EXPECT_TRUE(hinted_error(std::nullopt, "h"));
  EXPECT_EQ(hinted_error("m", "h").error().message, "m");
  // Takes a plain string error and turns it into a hinted one; a success keeps its value, here 3.
  EXPECT_EQ(*str_error_with_hint(StrResult<int>(3), "h"), 3);
  EXPECT_EQ(hints_of(str_error_with_hint(StrResult<int>(std::unexpected(Str("m"))), "h").error()),
            (std::vector<std::string>{"h"}));
  // A hinted error keeps its hints and gets no access-denied hints.
  const HintedResult<int> denied = std::unexpected(HintedError{Str("(access denied)"), CowVec<Str>{Str("h")}});
  const auto placed = hinted_result_at_span(denied, Span::from_raw(kCallSpan));
  ASSERT_FALSE(placed);
  // The message contains the marker, but the count stays at the one hint the error came with.
  // Placing a plain message, as above, would have added two.
  EXPECT_EQ(placed.error()[0].hints.size(), 1u);

  // The inner call runs first, so its hint "one" comes before "two".
  const Diagnostic d = diagnostic_with_hint(
      diagnostic_with_hint(diagnostic_error_from_string(Span::from_raw(kCallSpan), "m"), "one"), "two");
  EXPECT_EQ(d.severity, Severity::Error);
  EXPECT_EQ(d.message, "m");
  EXPECT_EQ(d.hints.size(), 2u);
  EXPECT_EQ(d.hints[1], "two");
  // The plain string error has no position of its own and takes the span that is passed in.
  EXPECT_EQ(outcome(content_result_at_span(StrResult<Content>(std::unexpected(Str("bad"))), Span::from_raw(kCallSpan))),
            "error: bad @call");
}

TEST(Numbers, RelativeDivisionAndUnitReprs) {
  // The arguments are the ratio, the points and the em part, in that order.
  auto rel = [](double ratio, double pt, double em) { return Rel{Ratio::of(ratio), Length{Abs::points(pt), Em::of(em)}}; };
  // Division works when both sides consist of the same single part: 0.5 / 0.25 = 2, 10pt / 2pt =
  // 5, 2em / 4em = 0.5.
  EXPECT_EQ(*rel_try_div(rel(0.5, 0, 0), rel(0.25, 0, 0)), 2.0);
  EXPECT_EQ(*rel_try_div(rel(0, 10, 0), rel(0, 2, 0)), 5.0);
  EXPECT_EQ(*rel_try_div(rel(0, 0, 2), rel(0, 0, 4)), 0.5);
  // With 1pt + 1em over 1pt no single part covers both sides, so there is no quotient. The next
  // check fails likewise, with 50% + 1pt over 25%.
  EXPECT_FALSE(rel_try_div(rel(0, 1, 1), rel(0, 1, 0)));
  EXPECT_FALSE(rel_try_div(rel(0.5, 1, 0), rel(0.25, 0, 0)));
  // A zero dividend has no part that conflicts with the divisor, so the result is 0 and not a
  // failure.
  EXPECT_EQ(*rel_try_div(rel(0, 0, 0), rel(0.5, 0, 0)), 0.0);

  // Values are rounded to two decimals and trailing zeros dropped: 2.999 becomes 3pt. The sign
  // survives rounding, so -0.001 prints as -0pt.
  const std::pair<double, std::string> points[] = {{0.126, "0.13pt"}, {-0.001, "-0pt"}, {3, "3pt"}, {2.999, "3pt"}, {2.5, "2.5pt"}};
  for (const auto& [x, text] : points) EXPECT_EQ(points_repr(x).str(), text);
  // The scaling to percent comes before the rounding: 0.123456 becomes 12.3456 and then 12.35%.
  // Rounding first would give 12%. NaN prints without a unit, for ratios and fractions alike.
  const std::pair<double, std::string> ratios[] = {{0.5, "50%"}, {1.0 / 3, "33.33%"}, {2.0 / 3, "66.67%"}, {1.0, "100%"}, {0.123456, "12.35%"}, {NAN, "NaN"}};
  for (const auto& [x, text] : ratios) EXPECT_EQ(ratio_repr(x).str(), text);
  const std::pair<double, std::string> fractions[] = {{1, "1fr"}, {2.5, "2.5fr"}, {1.0 / 3, "0.33fr"}, {NAN, "NaN"}};
  for (const auto& [x, text] : fractions) EXPECT_EQ(fraction_repr(x).str(), text);
}

}  // namespace
}  // namespace zarvo
