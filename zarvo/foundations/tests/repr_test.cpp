/*
 * Pins the exact text that values turn into, in two forms. The repr form resembles source code: it
 * keeps the point in "1.0", the sign of -0.0 and the quotes of strings. The display form is meant
 * for output: value_display yields content, and the tests read it back through content_plain_text.
 * Lower-level helpers for floats, radix integers, strings and parenthesised lists are also called
 * directly, so a changed expectation there usually shows in the value tests too. Each test builds
 * its own values and needs none of the others.
 */
#include <cmath>
#include <limits>

#include "tests/test_util.h"
#include "zarvo/foundations/content.h"
#include "zarvo/foundations/library.h"

namespace zarvo {
namespace {

using namespace zarvo::test;

// Bare floats keep the digits needed to read the same double back, while numbers with a unit are
// rounded to two places. Exponents start between 0.0001, printed plainly, and 0.00001, printed as
// 1e-5. A zero part of a sum is left out, so 0% + 3pt is "3pt", but a length of zero still prints
// "0pt". Rounding -0.001pt leaves a negative zero, whose sign stays. Comparing text also lets NaN
// be a row, although NaN never equals itself.
TEST(Repr, NumbersAndUnits) {
  const struct {
    Value value;
    const char* repr;
  } cases[] = {
      {F(1.0), "1.0"},
      {F(0.5), "0.5"},
      {F(1e16), "1e16"},
      {F(0.00001), "1e-5"},
      {F(0.0001), "0.0001"},
      {F(1.5e-5), "1.5e-5"},
      {F(-2e-7), "-2e-7"},
      {F(-0.0), "-0.0"},
      {F(0.1 + 0.2), "0.30000000000000004"},
      {F(std::numeric_limits<double>::infinity()), "inf"},
      {F(-std::numeric_limits<double>::infinity()), "-inf"},
      {F(NAN), "NaN"},
      {I(-5), "-5"},
      {Pt(12), "12pt"},
      {Value::length(Length{Abs::points(1), Em::of(2)}), "1pt + 2em"},
      {Pt(0), "0pt"},
      {Value::length(Length::ems(2)), "2em"},
      {Pt(2.675), "2.68pt"},
      {Pt(-0.001), "-0pt"},
      {Value::relative(Rel{Ratio::of(0.5), Length::points(1)}), "50% + 1pt"},
      {Value::relative(Rel{Ratio::of(0.5), Length::zero()}), "50%"},
      {Value::relative(Rel{Ratio::of(0), Length::points(3)}), "3pt"},
      {Value::ratio(Ratio::of(1.0 / 3 * 1.0)), "33.33%"},
      {Value::ratio(Ratio::of(2.0 / 3)), "66.67%"},
      {Value::ratio(Ratio::of(0.123456)), "12.35%"},
      {Value::angle(Angle::degrees(90)), "90deg"},
      {Value::fraction(Fr::of(1.005)), "1fr"},
      {Value::fraction(Fr::of(2.5)), "2.5fr"},
      {Value::fraction(Fr::of(1.0 / 3)), "0.33fr"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_repr(c.value), c.repr);
}

TEST(Repr, FormatFloat) {
  EXPECT_EQ(format_float(2.0, std::nullopt, true, ""), "2.0");
  EXPECT_EQ(format_float(2.0, std::nullopt, false, ""), "2");
  // With the third argument false there is no exponent form: the number is written out as a 1 and
  // 21 zeros, whereas the repr of 1e16 above switches to an exponent.
  EXPECT_EQ(format_float(1e21, std::nullopt, false, ""), "1000000000000000000000");
  EXPECT_EQ(format_float(2.5, 0, false, ""), "3");
  EXPECT_EQ(format_float(-2.5, 0, false, ""), "-3");
  EXPECT_EQ(format_float(NAN, 2, false, "pt"), "NaN");
  EXPECT_EQ(display_float(-1.5), "\u22121.5");
  EXPECT_EQ(display_float(-0.0), "0");
  EXPECT_EQ(display_float(1.0), "1");
  EXPECT_EQ(format_int_radix(255, 16), "ff");
  EXPECT_EQ(format_int_radix(-255, 16), "\u2212ff");
  EXPECT_EQ(format_int_radix(0, 2), "0");
  // The digits stand for 2^63, one more than the largest int64, so the value cannot simply be
  // negated in its own type before conversion.
  EXPECT_EQ(format_int_radix(std::numeric_limits<std::int64_t>::min(), 2).str(),
            "\u22121" + std::string(63, '0'));
}

TEST(Repr, Strings) {
  EXPECT_EQ(value_repr(S("a\"b\n")), "\"a\\\"b\\n\"");
  // Eight bytes: two quotes, a, b, and two bytes each for the escaped quote and the escaped line
  // feed.
  EXPECT_EQ(value_repr(S("a\"b\n")).size(), 8u);
  EXPECT_EQ(value_repr(S("it's")), "\"it's\"");
  EXPECT_EQ(str_repr("a'\"\\\t"), "\"a'\\\"\\\\\\t\"");
  // The explicit length is needed because a view made from the bare literal would stop at the NUL
  // and be empty.
  EXPECT_EQ(str_repr(std::string_view("\0", 1)), "\"\\u{0}\"");
  EXPECT_EQ(str_repr("\u200B"), "\"\\u{200b}\"");
  EXPECT_EQ(str_repr("e\u0301"), "\"e\\u{301}\"");
  EXPECT_EQ(str_repr("\u00E9"), "\"\u00E9\"");
  EXPECT_EQ(str_repr(""), "\"\"");
  EXPECT_EQ(str_repr("a b\u3000"), "\"a b\\u{3000}\"");
}

TEST(Repr, Collections) {
  EXPECT_EQ(value_repr(Arr({})), "()");
  EXPECT_EQ(value_repr(Arr({I(1)})), "(1,)");
  EXPECT_EQ(value_repr(Arr({I(1), I(2)})), "(1, 2)");
  Array many;
  // The items are 0 to 40. The first 40 are shown, so 39 is the last one printed and the 41st, the
  // number 40, is only counted as omitted.
  for (int i = 0; i < 41; ++i) many.push_back(I(i));
  const std::string shown = value_repr(Value::array(many)).str();
  EXPECT_NE(shown.find("39,\n  .. (1 items omitted),\n)"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("40,"), std::string::npos);

  Dict d;
  // The colon keeps an empty dictionary apart from an empty array, which prints as "()".
  EXPECT_EQ(value_repr(Value::dict(d)), "(:)");
  d.insert(Str("a"), I(1));
  d.insert(Str("b-c"), S("x"));
  d.insert(Str("1x"), I(2));
  d.insert(Str(""), I(3));
  // A key is written bare when it can be read as an identifier, hyphen included. One that starts
  // with a digit, or is empty, needs quotes.
  EXPECT_EQ(value_repr(Value::dict(d)), "(a: 1, b-c: \"x\", \"1x\": 2, \"\": 3)");

  // Past 50 characters each part goes on its own line; nested lines are indented further.
  const std::string part(16, 'x');
  // Joined by ", " the three parts take 3 * 16 + 2 * 2 = 52 characters, just past the limit.
  const std::vector<std::string> parts = {part, part, part};
  EXPECT_EQ(format_paren_list(parts, false), "(\n  " + part + ",\n  " + part + ",\n  " + part + ",\n)");
  const std::vector<std::string> nested = {"(\n  a,\n)"};
  // A part that holds line breaks also forces the outer list onto several lines. Since this is not
  // the too-wide layout, no comma follows the last part.
  EXPECT_EQ(format_paren_list(nested, false), "(\n  (\n    a,\n  )\n)");
  EXPECT_EQ(format_paren_list({}, true), "(,)");

  Arguments args = make_args({I(1)}, {{"a", I(2)}});
  EXPECT_EQ(value_repr(Value::args(args)), "(1, a: 2)");
}

TEST(Repr, OtherKinds) {
  EXPECT_EQ(value_repr(Value::none()), "none");
  EXPECT_EQ(value_repr(Value::auto_()), "auto");
  EXPECT_EQ(value_repr(B(true)), "true");
  EXPECT_EQ(value_repr(Value::version(Version{0, 11, 1})), "version(0, 11, 1)");
  EXPECT_EQ(value_repr(Value::bytes(Bytes::copy_of("hello world!"))), "bytes(12)");
  EXPECT_EQ(value_repr(Value::label(Label{pico_str_intern("intro")})), "<intro>");
  EXPECT_EQ(value_repr(Value::type(kIntType)), "integer");
  EXPECT_EQ(value_repr(Value::module(sys_module(std::nullopt))), "<module sys>");
  EXPECT_EQ(value_repr(Value::symbol(Symbol::single(U'\u2192'))), "\"\u2192\"");
  // The quote inside a symbol is not escaped, unlike in a string.
  EXPECT_EQ(value_repr(Value::symbol(Symbol::single(U'"'))), "\"\"\"");
  EXPECT_EQ(value_repr(Value::styles({})), "..");
  EXPECT_EQ(value_repr(Value::datetime(Datetime{.kind = Datetime::Kind::Date, .month = 3, .day = 1, .year = 2024})),
            "datetime(year: 2024, month: 3, day: 1)");
  // The six parts joined come to 61 characters and so go on separate lines, while the three of the
  // plain date take 28 and fit. The second was not set and prints as 0.
  EXPECT_EQ(value_repr(Value::datetime(Datetime{.kind = Datetime::Kind::DateTime, .month = 3, .day = 1, .hour = 12,
                                                .minute = 30, .year = 2024})),
            "datetime(\n  year: 2024,\n  month: 3,\n  day: 1,\n  hour: 12,\n  minute: 30,\n  second: 0,\n)");
  // The total is split into the largest units first and units that come to zero are skipped, so 14
  // days are just 2 weeks. For -90 seconds both parts carry the sign. A duration of less than one
  // second has nothing to print.
  EXPECT_EQ(value_repr(Value::duration(Duration{3 * 86400 + 12 * 3600, 0})), "duration(days: 3, hours: 12)");
  EXPECT_EQ(value_repr(Value::duration(Duration{14 * 86400, 0})), "duration(weeks: 2)");
  EXPECT_EQ(value_repr(Value::duration(Duration{-90, 0})), "duration(minutes: -1, seconds: -30)");
  EXPECT_EQ(value_repr(Value::duration(Duration{0, 500000000})), "duration()");
}

TEST(Display, ByKind) {
  auto text_of = [](const Value& v) { return content_plain_text(value_display(v)).str(); };
  EXPECT_EQ(text_of(I(-5)), "\u22125");
  EXPECT_EQ(text_of(I(5)), "5");
  EXPECT_EQ(text_of(F(1.0)), "1");
  EXPECT_EQ(text_of(F(-1.5)), "\u22121.5");
  EXPECT_EQ(text_of(F(-0.0)), "0");
  EXPECT_EQ(text_of(S("hi")), "hi");
  EXPECT_EQ(text_of(Value::version(engine_version())), "0.11.1");
  // Other kinds are shown as inline code in the code language.
  const Content code = value_display(B(true));
  EXPECT_EQ(content_element_name(code), "raw");
  EXPECT_EQ(content_plain_text(code), "true");
  EXPECT_EQ(value_repr(*content_field_by_name(code, "lang")), "\"zvoc\"");
  EXPECT_EQ(value_repr(*content_field_by_name(code, "block")), "false");
  // None is an exception to the inline code form: it displays as a sequence element.
  EXPECT_EQ(content_element_name(value_display(Value::none())), "sequence");
}

}  // namespace
}  // namespace zarvo
