/*
 * Follows strokes from script value to drawable form. A value is parsed into a stroke whose parts
 * may be auto, stroke_fold fills those from an outer stroke, resolve_stroke makes lengths
 * absolute, and stroke_unwrap_or puts defaults in what is still auto. The short builders at the
 * top make the input values.
 */
#include "test_util.h"
#include "zarvo/foundations/ops.h"
#include "zarvo/visualize/stroke.h"

namespace zarvo::test {
namespace {

Value len(double pt) { return Value::length(Length::points(pt)); }
Value str(std::string_view s) { return Value::str(Str(s)); }
Value array(std::vector<Value> items) {
  Array a;
  for (Value& v : items) a.push_back(std::move(v));
  return Value::array(std::move(a));
}
Value dict(std::vector<std::pair<std::string_view, Value>> entries) {
  Dict d;
  for (auto& [k, v] : entries) d.insert(Str(k), std::move(v));
  return Value::dict(std::move(d));
}

// Puts a failure into the same string as a success, so one table can hold both kinds of case.
std::string from(const Value& v) {
  auto s = stroke_from_value(v);
  if (!s) return "error: " + std::string(s.error().view());
  return std::string(stroke_repr(*s).view());
}

TEST(Stroke, FromValues) {
  struct Case {
    Value input;
    std::string_view out;
  };
  // The cases also fix some orders. Parts print in a set order, thickness before cap even when the
  // dictionary names cap first. A wrong type is reported before an unknown key: paint 5 beside
  // "width" complains about the integer. An empty dictionary leaves all parts auto and prints as
  // the default stroke.
  const Case cases[] = {
      {len(2), "2pt"},
      {lookup("red"), "rgb(\"#ff4136\")"},
      {dict({}), "1pt + black"},
      {dict({{"cap", str("round")}, {"thickness", len(1)}}), "(thickness: 1pt, cap: \"round\")"},
      {dict({{"dash", array({str("dot"), len(2)})}}), "(dash: (array: (\"dot\", 2pt), phase: 0pt))"},
      {dict({{"miter-limit", Value::integer(5)}}), "(miter-limit: 5.0)"},
      {dict({{"dash", str("dash-dotted")}}), "(dash: (array: (3pt, 2pt, \"dot\", 2pt), phase: 0pt))"},
      {dict({{"dash", Value::none()}}), "(dash: none)"},
      {dict({{"paint", lookup("blue")}, {"width", len(1)}}),
       "error: unexpected key \"width\", valid keys are \"paint\", \"thickness\", \"cap\", \"join\", \"dash\", and \"miter-limit\""},
      {dict({{"paint", Value::integer(5)}, {"width", len(1)}}), "error: expected color, gradient, pattern, or auto, found integer"},
      {dict({{"thickness", str("2pt")}}), "error: expected length or auto, found string"},
      {dict({{"dash", dict({{"phase", len(1)}})}}), "error: dictionary does not contain key \"array\""},
      {dict({{"dash", dict({{"array", array({})}, {"phase", len(1)}, {"gap", len(1)}})}}),
       "error: unexpected key \"gap\", valid keys are \"array\" and \"phase\""},
      {str("2pt"), "error: expected length, color, gradient, pattern, dictionary, or stroke, found string"},
  };
  for (const Case& c : cases) EXPECT_EQ(from(c.input), c.out);
  // A bare number is refused with a hint that repeats it as a length; only the end of the message
  // is pinned.
  EXPECT_TRUE(from(Value::integer(2)).ends_with("did you mean 2pt?")) << from(Value::integer(2));
}

TEST(Stroke, ValuesFieldsAndTheSum) {
  // The lines below hold strokes as values, from the sum and from stroke_into_value, which the
  // other tests here do not.
  install_strokes();
  auto sum = op_add(len(2), lookup("blue"));
  ASSERT_TRUE(sum);
  const Stroke* s = stroke_of_value(*sum);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(value_repr(*stroke_field(*s, "thickness")).view(), "2pt");
  EXPECT_TRUE(stroke_field(*s, "cap")->is_auto());
  EXPECT_EQ(stroke_field(*s, "width").error().view(), "stroke does not contain field \"width\"");
  // "solid" and none both draw solid lines but are different strokes.
  auto solid = stroke_from_value(dict({{"dash", str("solid")}}));
  auto none = stroke_from_value(dict({{"dash", Value::none()}}));
  EXPECT_FALSE(*solid == *none);
  // Turning a stroke into a value and parsing that value again must lose nothing.
  EXPECT_TRUE(*stroke_from_value(len(2)) == *stroke_from_value(stroke_into_value(*stroke_from_value(len(2)))));
}

TEST(Stroke, FoldResolveAndComplete) {
  Stroke outer = *stroke_from_value(dict({{"paint", lookup("red")}, {"dash", str("dashed")}}));
  Stroke no_dash = *stroke_from_value(dict({{"dash", Value::none()}}));
  // The inner stroke comes first and its set parts win. A dash of none counts as set, so it beats
  // the outer "dashed", while the auto paint takes the outer red.
  const Stroke folded = stroke_fold(no_dash, outer);
  EXPECT_TRUE(folded.paint.is_custom());
  EXPECT_FALSE(folded.dash.get().has_value());
  // Here the inner stroke sets only its thickness, so its dash is auto and the outer pattern shows
  // through.
  const Stroke thick = stroke_fold(*stroke_from_value(len(2)), outer);
  EXPECT_TRUE(thick.dash.get().has_value());

  // "dot" takes the final thickness, from the default or the stroke.
  Stroke dotted = *stroke_from_value(dict({{"dash", array({str("dot"), len(2)})}}));
  FixedStroke fixed = stroke_unwrap_or(resolve_stroke(dotted, Abs::points(11)));
  EXPECT_EQ(fixed.dash->array, (std::vector<Abs>{Abs::points(1), Abs::points(2)}));
  // Only the dot follows the new thickness; the 2pt gap stays, so {1, 2} becomes {3, 2}.
  dotted.thickness = AutoOr<Length>::custom(Length::points(3));
  fixed = stroke_unwrap_or(resolve_stroke(dotted, Abs::points(11)));
  EXPECT_EQ(fixed.dash->array, (std::vector<Abs>{Abs::points(3), Abs::points(2)}));

  Stroke em;
  em.thickness = AutoOr<Length>::custom(Length{Abs::points(1), Em::of(1)});
  // The second argument is what one em measures: 1pt + 1 x 11pt = 12pt.
  EXPECT_EQ(resolve_stroke(em, Abs::points(11)).thickness.get(), Abs::points(12));

  // With no part set, the defaults filled in must be exactly those of FixedStroke itself.
  const FixedStroke plain = stroke_unwrap_or(resolve_stroke(Stroke{}, Abs::points(11)));
  EXPECT_EQ(plain, FixedStroke{});

  // Patterns a PDF cannot draw become solid; an empty one (solid) stays.
  for (auto [entries, drawable] : {std::pair(std::vector<double>{-1, 2}, false), std::pair(std::vector<double>{0, 0}, false),
                                   std::pair(std::vector<double>{}, true), std::pair(std::vector<double>{0, 2}, true)}) {
    Array a;
    for (double e : entries) a.push_back(len(e));
    Stroke s = *stroke_from_value(dict({{"dash", Value::array(a)}}));
    // A negative length, as in {-1, 2}, or a sum of zero, as in {0, 0}, drops the dash. A single
    // zero is fine, since {0, 2} still advances by 2pt each round.
    EXPECT_EQ(stroke_unwrap_or(resolve_stroke(s, Abs::points(11))).dash.has_value(), drawable) << entries.size();
  }
}

}  // namespace
}  // namespace zarvo::test
