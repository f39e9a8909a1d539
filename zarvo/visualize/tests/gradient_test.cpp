/*
 * Checks gradients from construction through sampling, sharpening and repeating to their text
 * form, and then pattern tiles. Many checks build a value with call, act on it with method and
 * compare the outcome text, while offsets and gradient_data expose the stored record where the
 * text would hide a default. The aspect correction and part of the repeat checks call the C++
 * functions directly. The pattern test needs a layout function, so it installs fake_layout as a
 * hook and clears the hook at its end.
 */
#include <cmath>
#include <limits>
#include <numbers>

#include "src/gradient_internal.h"
#include "test_util.h"
#include "zarvo/foundations/content.h"
#include "zarvo/visualize/gradient.h"
#include "zarvo/visualize/pattern.h"

namespace zarvo::test {
namespace {

// The colours are functions rather than constants so that the lookup runs inside a test and not
// during static initialisation, where the order between source files is not defined.
Value red() { return lookup("red"); }
Value blue() { return lookup("blue"); }
Value green() { return lookup("green"); }
// Builds the two-entry array, colour then offset, that gives a stop an explicit position. The
// number is in percent, so 60 means an offset of 0.6.
Value stop(Value c, double percent) { return A({std::move(c), R(percent)}); }

// Dereferences the result without a check, so arguments that should fail belong in the tables that
// go through outcome.
Gradient linear(std::vector<Arg> args) { return call("gradient.linear", std::move(args))->as_gradient(); }

// Writes a space after each offset, the last one too, which is why the expected strings end in a
// space.
std::string offsets(const Gradient& g) {
  std::string out;
  for (const GradientStop& s : gradient_data(g).stops) out += ratio_repr(s.offset).str() + " ";
  return out;
}

struct Case {
  std::string_view path;
  std::vector<Arg> args;
  std::string_view expected;
};

TEST(GradientConstructors, StopsAndErrors) {
  const double inf = std::numeric_limits<double>::infinity();
  // Several rows fix which error wins. A single stop is reported before the unknown argument foo,
  // and the fall from 60% to 40% is reported even when a later stop lies out of range at 120%. In
  // the radial rows the end circle defaults to a radius of 50% about the middle: a focal radius of
  // 60% is too large, and one of 50% gets past that check but is not strictly inside. A focal
  // centre at 100% lies 0.5 from the middle, right on the edge, and is refused as well.
  const Case cases[] = {
      {"gradient.linear", {red()}, "error: a gradient must have at least two stops"},
      {"gradient.linear", {}, "error: a gradient must have at least two stops"},
      {"gradient.linear", {red(), Arg("foo", I(1))}, "error: a gradient must have at least two stops"},
      {"gradient.linear", {red(), blue(), Arg("foo", I(1))}, "error: unexpected argument: foo"},
      {"gradient.linear", {stop(red(), 0), blue()}, "error: either all stops must have an offset or none of them can"},
      {"gradient.linear", {stop(red(), 0), stop(blue(), 60), stop(green(), 40), stop(red(), 100)},
       "error: offsets must be in strictly monotonic order"},
      {"gradient.linear", {stop(red(), 0), stop(blue(), 60), stop(green(), 40), stop(red(), 120)},
       "error: offsets must be in strictly monotonic order"},
      {"gradient.linear", {stop(red(), -10), stop(blue(), 100)}, "error: offset must be between 0 and 1"},
      {"gradient.linear", {stop(red(), 10), stop(blue(), 100)}, "error: first stop must have an offset of 0"},
      {"gradient.linear", {stop(red(), 0), stop(blue(), 90)}, "error: last stop must have an offset of 100%"},
      {"gradient.linear", {stop(red(), 0), stop(blue(), inf)}, "error: offset must be between 0 and 1"},
      {"gradient.linear", {A({red(), R(0), R(1)}), blue()}, "error: a color stop must contain exactly two entries"},
      {"gradient.linear", {A({red(), Deg(10)}), blue()}, "error: expected ratio, found angle"},
      {"gradient.linear", {I(3), blue()}, "error: expected color or array, found integer"},
      {"gradient.linear", {red(), blue(), Arg("angle", Deg(45)), Arg("dir", lookup("ttb"))},
       "error: unexpected argument: dir"},
      {"gradient.radial", {red(), blue(), Arg("focal-radius", R(60))},
       "error: the focal radius must be smaller than the end radius"},
      {"gradient.radial", {red(), blue(), Arg("focal-radius", R(50))},
       "error: the focal circle must be inside of the end circle"},
      {"gradient.radial", {red(), blue(), Arg("focal-center", A({R(100), R(50)}))},
       "error: the focal circle must be inside of the end circle"},
      {"gradient.radial", {red(), blue(), Arg("radius", R(-10))}, "error: radius must not be negative"},
      {"gradient.radial", {red(), blue(), Arg("radius", R(inf))}, "error: radius must be finite"},
      {"gradient.radial", {red(), blue(), Arg("center", A({R(inf), R(50)}))}, "error: center must be finite"},
      {"gradient.radial", {red(), blue(), Arg("radius", R(20)), Arg("focal-radius", R(30))},
       "error: the focal radius must be smaller than the end radius"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(call(c.path, c.args)), c.expected) << c.path << " " << c.args.size();
  // At 99% the focal centre is 0.49 from the middle, just within the radius of 0.5, so the check
  // must not refuse points short of the edge.
  EXPECT_TRUE(call("gradient.radial", {red(), blue(), Arg("focal-center", A({R(99), R(50)}))}).has_value());

  // Where the errors stand: a stop's error at that stop; a negative radius at its argument;
  // the focal-radius error at the call when that argument was not given.
  auto at = [](const SourceResult<Value>& r) { return r.error()[0].span; };
  EXPECT_EQ(at(call("gradient.linear", {stop(red(), 0), blue()})), arg_span(1));
  EXPECT_EQ(at(call("gradient.linear", {stop(red(), 0), stop(blue(), 50), stop(green(), 150)})), arg_span(2));
  // The index counts positional and named arguments together from 0, so a radius that follows two
  // colours is argument 2.
  EXPECT_EQ(at(call("gradient.radial", {red(), blue(), Arg("radius", R(-10))})), arg_span(2));
  EXPECT_EQ(at(call("gradient.radial", {red(), blue(), Arg("focal-radius", R(60))})), arg_span(2));
  EXPECT_EQ(at(call("gradient.radial", {red(), blue(), Arg("center", A({R(50), R(50)})), Arg("focal-radius", R(0)),
                                        Arg("radius", R(0))})),
            list_span());
  EXPECT_EQ(call("gradient.linear", {red()}).error()[0].hints[0], "try filling the shape with a single color instead");
}

TEST(GradientConstructors, OffsetsAndFields) {
  // Stops without offsets are spread evenly: with n stops, stop i gets i / (n - 1), so five stops
  // stand 25% apart.
  EXPECT_EQ(offsets(linear({red(), blue()})), "0% 100% ");
  EXPECT_EQ(offsets(linear({red(), green(), blue()})), "0% 50% 100% ");
  EXPECT_EQ(offsets(linear({red(), green(), blue(), red(), green()})), "0% 25% 50% 75% 100% ");
  // Two equal offsets are accepted, unlike a decrease, because they describe a hard edge.
  EXPECT_EQ(offsets(linear({stop(red(), 0), stop(blue(), 0), stop(green(), 100)})), "0% 0% 100% ");
  // A direction is stored as an angle in radians, a quarter turn for ttb and three quarters for
  // btt. An angle given outright is not reduced: 400 degrees stays 400, compared with a tolerance
  // because it passes through radians.
  EXPECT_EQ(gradient_data(linear({red(), blue(), Arg("dir", lookup("ttb"))})).angle.rad.get(), std::numbers::pi / 2);
  EXPECT_EQ(gradient_data(linear({red(), blue(), Arg("dir", lookup("btt"))})).angle.rad.get(), 3 * std::numbers::pi / 2);
  EXPECT_NEAR(gradient_data(linear({red(), blue(), Arg("angle", Deg(400))})).angle.to_degrees(), 400, 1e-9);
  const Gradient conic = call("gradient.conic", {red(), blue()})->as_gradient();
  EXPECT_EQ(gradient_data(conic).angle.rad.get(), 0);
  EXPECT_EQ(gradient_data(conic).center_x, 0.5);
  // An empty relative stands for auto, which is what the gradient.relative method reports for a
  // gradient built without that argument.
  EXPECT_FALSE(gradient_data(conic).relative.has_value());
  const Gradient focal = call("gradient.radial", {red(), blue(), Arg("center", A({R(40), R(30)}))})->as_gradient();
  // No focal centre was given, so it follows the centre, 40% and 30%, and not the default middle.
  EXPECT_EQ(gradient_data(focal).focal_x, 0.4);
  EXPECT_EQ(gradient_data(focal).focal_y, 0.3);
}

TEST(GradientSampling, ExamplesOfTheRules) {
  const Value g = Value::gradient(linear({red(), blue()}));
  auto sample = [&](Value at) { return method(g, "gradient.sample", {std::move(at)})->as_color(); };
  // The gradient names no space and so mixes in Oklab, which makes an equal Oklab mix of the two
  // stops the expected colour at 50%.
  const WeightedColor halves[2] = {{0.5, red().as_color()}, {0.5, blue().as_color()}};
  EXPECT_TRUE(color_eq(sample(R(50)), *color_mix_many(halves, ColorSpace::Oklab)));
  // Ratios outside 0% to 100% clamp to the end stops. The stops are converted to Oklab for the
  // comparison because samples come back in the mixing space.
  EXPECT_TRUE(color_eq(sample(R(-20)), color_to_oklab(red().as_color())));
  EXPECT_TRUE(color_eq(sample(R(150)), color_to_oklab(blue().as_color())));
  // Angles are parts of a turn and wrap where ratios clamp: 90 / 360 is 25%, -90 degrees comes to
  // 75%, and 360 degrees lands on 0% rather than on the last stop.
  EXPECT_TRUE(color_eq(sample(Deg(90)), sample(R(25))));
  EXPECT_TRUE(color_eq(sample(Deg(-90)), sample(R(75))));
  EXPECT_TRUE(color_eq(sample(Deg(360)), sample(R(0))));
  // A hard edge: the end of the first segment at the edge, the next segment just after it.
  const Value edge = Value::gradient(linear({stop(red(), 0), stop(blue(), 50), stop(green(), 50), stop(green(), 100)}));
  EXPECT_TRUE(color_eq(method(edge, "gradient.sample", {R(50)})->as_color(), color_to_oklab(blue().as_color())));
  // Just past the edge the sample mixes green with green. Comparing hex bytes ignores the tiny
  // differences that the trip through Oklab can leave.
  EXPECT_EQ(color_to_hex(method(edge, "gradient.sample", {R(50.001)})->as_color()), color_to_hex(green().as_color()));
  // Two stops at 0% sampled at 0%: a defined colour, the second stop's.
  const Value start = Value::gradient(linear({stop(red(), 0), stop(blue(), 0), stop(green(), 100)}));
  EXPECT_TRUE(color_eq(method(start, "gradient.sample", {R(0)})->as_color(), color_to_oklab(blue().as_color())));
  // samples: in order, angles as turns, none at all.
  const auto many = method(g, "gradient.samples", {R(0), R(100), Deg(90)});
  // The ASSERT keeps the index 2 below within the array.
  ASSERT_EQ(many->as_array().size(), 3u);
  EXPECT_TRUE(color_eq(many->as_array()[2].as_color(), sample(R(25))));
  EXPECT_EQ(outcome(method(g, "gradient.samples", {})), "()");
  // A plain integer is refused, so 1 cannot be taken for 100%.
  EXPECT_EQ(outcome(method(g, "gradient.sample", {I(1)})), "error: expected ratio or angle, found integer");
}

TEST(GradientSharpAndRepeat, Stops) {
  const Value three = Value::gradient(linear({red(), green(), blue()}));
  const Gradient sharp = method(three, "gradient.sharp", {I(2)})->as_gradient();
  // Each of the two steps contributes one stop at its start and one at its end, which gives 0, 50,
  // 50 and 100. The steps take their colours from the source at 0% and 100%, so the green in the
  // middle does not appear.
  EXPECT_EQ(offsets(sharp), "0% 50% 50% 100% ");
  // Sharpening turns anti_alias off, whereas repeating, further down, leaves it on.
  EXPECT_FALSE(gradient_data(sharp).anti_alias);
  EXPECT_TRUE(color_eq(gradient_data(sharp).stops[0].color, color_to_oklab(red().as_color())));
  EXPECT_TRUE(color_eq(gradient_data(sharp).stops[3].color, color_to_oklab(blue().as_color())));
  // Full smoothness moves each inner stop a quarter of the 50% step width back into its own step:
  // 50 - 12.5 = 37.5 and 50 + 12.5 = 62.5.
  EXPECT_EQ(offsets(method(three, "gradient.sharp", {I(2), Arg("smoothness", R(100))})->as_gradient()),
            "0% 37.5% 62.5% 100% ");
  // The two upper limits agree: a sharp step makes two stops, so 32768 steps reach 65536 stops,
  // the maximum for a repeated gradient.
  const Case errors[] = {
      {"gradient.sharp", {three, I(1)}, "error: sharp gradients must have at least two stops"},
      {"gradient.sharp", {three, I(-1)}, "error: number must be at least zero"},
      {"gradient.sharp", {three, I(2), Arg("smoothness", R(120))}, "error: smoothness must be between 0 and 1"},
      {"gradient.sharp", {three, I(1'000'000)}, "error: sharp gradients can have at most 32768 steps"},
      {"gradient.repeat", {three, I(0)}, "error: must repeat at least once"},
      {"gradient.repeat", {three, I(1'000'000)}, "error: a repeated gradient can have at most 65536 stops"},
  };
  for (const Case& c : errors) EXPECT_EQ(outcome(call(c.path, c.args)), c.expected);

  const Value two = Value::gradient(linear({red(), blue(), Arg("angle", Deg(30))}));
  const Gradient twice = method(two, "gradient.repeat", {I(2)})->as_gradient();
  // Repetition i maps an offset t to (t + i) / 2, so the blue that ends the first run and the red
  // that starts the second both land on 50% and stay two stops. The angle of 30 degrees carries
  // over unchanged.
  EXPECT_EQ(offsets(twice), "0% 50% 50% 100% ");
  EXPECT_TRUE(gradient_data(twice).anti_alias);
  EXPECT_EQ(gradient_data(twice).angle, gradient_data(two.as_gradient()).angle);
  // Mirrored: the two blue stops at 50% merge into one.
  EXPECT_EQ(offsets(method(two, "gradient.repeat", {I(2), Arg("mirror", B(true))})->as_gradient()), "0% 50% 100% ");

  // Five repetitions of uneven stops: offsets (t + i) / 5, mirrored ((1 - t) + i) / 5, never
  // decreasing, the last exactly 1.
  const std::vector<GradientStop> uneven = {{red().as_color(), 0}, {blue().as_color(), 0.3}, {green().as_color(), 1}};
  for (bool mirror : {false, true}) {
    const auto stops = repeat_stops(uneven, 5, mirror);
    // The loop starts at 1 because each stop is compared with the one before it. Equal offsets are
    // allowed, since unmirrored repetitions meet at the same place.
    for (std::size_t i = 1; i < stops.size(); ++i) EXPECT_LE(stops[i - 1].offset, stops[i].offset) << mirror << i;
    EXPECT_EQ(stops.front().offset, 0.0);
    EXPECT_EQ(stops.back().offset, 1.0);
    // The first repetition is not mirrored in either run, so its blue stop stands at 0.3 / 5 =
    // 0.06. In the second repetition the plain run has red at index 3 and blue at index 4, (0.3 +
    // 1) / 5 = 0.26. In the mirrored run the merge moves blue to index 3, at (0.7 + 1) / 5 = 0.34.
    EXPECT_EQ(stops[1].offset, 0.3 / 5);
    // (The mirrored repetition's first stop merges with the green that ends the first one.)
    EXPECT_EQ(stops[mirror ? 3 : 4].offset, mirror ? ((1 - 0.3) + 1) / 5 : (0.3 + 1) / 5);
  }
}

TEST(GradientMethods, Readers) {
  const Value radial = *call("gradient.radial", {red(), blue()});
  // The kind is the constructor function itself, so identity is checked by comparing native
  // descriptors.
  EXPECT_EQ(method(radial, "gradient.kind", {})->as_func().native_desc(),
            lookup("gradient.radial").as_func().native_desc());
  // A radial gradient has no angle, and asking for it gives none rather than an error.
  EXPECT_EQ(outcome(method(radial, "gradient.angle", {})), "none");
  EXPECT_EQ(outcome(method(radial, "gradient.relative", {})), "auto");
  EXPECT_EQ(outcome(method(radial, "gradient.space", {})), "oklab");
  EXPECT_EQ(outcome(method(radial, "gradient.stops", {})), "((rgb(\"#ff4136\"), 0%), (rgb(\"#0074d9\"), 100%))");
  const Value self = *call("gradient.linear", {red(), blue(), Arg("relative", S("self"))});
  EXPECT_EQ(outcome(method(self, "gradient.relative", {})), "\"self\"");
  EXPECT_EQ(outcome(call("gradient.linear", {red(), blue(), Arg("relative", S("other"))})),
            "error: expected \"self\", \"parent\", or auto");
  // Making a gradient relative to the parent never changes a shared record.
  const Gradient shared = self.as_gradient();
  const Gradient parent = gradient_with_relative(shared, RelativeTo::Parent);
  EXPECT_EQ(*gradient_data(parent).relative, RelativeTo::Parent);
  EXPECT_EQ(*gradient_data(shared).relative, RelativeTo::Self);
}

TEST(GradientRepr, Table) {
  // Defaults are left out of the text. An angle that equals a direction prints as dir, 360 degrees
  // prints nothing, just like the default of 0, and 45 degrees prints as angle. The space appears
  // as linear-rgb, without the color. prefix under which it was looked up.
  const std::pair<std::vector<Arg>, std::string_view> linear_cases[] = {
      {{red(), blue(), Arg("dir", lookup("ttb"))}, "gradient.linear(dir: ttb, (rgb(\"#ff4136\"), 0%), (rgb(\"#0074d9\"), 100%))"},
      {{red(), blue(), Arg("dir", lookup("rtl"))}, "gradient.linear(dir: rtl, (rgb(\"#ff4136\"), 0%), (rgb(\"#0074d9\"), 100%))"},
      {{red(), blue(), Arg("angle", Deg(360))}, "gradient.linear((rgb(\"#ff4136\"), 0%), (rgb(\"#0074d9\"), 100%))"},
      {{red(), blue(), Arg("angle", Deg(45))},
       "gradient.linear(angle: 45deg, (rgb(\"#ff4136\"), 0%), (rgb(\"#0074d9\"), 100%))"},
      {{red(), blue(), Arg("space", lookup("color.linear-rgb")), Arg("relative", S("parent"))},
       "gradient.linear(space: linear-rgb, relative: \"parent\", (rgb(\"#ff4136\"), 0%), (rgb(\"#0074d9\"), 100%))"},
  };
  for (const auto& [args, text] : linear_cases) EXPECT_EQ(outcome(call("gradient.linear", args)), text);
  EXPECT_EQ(outcome(call("gradient.radial", {red(), blue()})),
            "gradient.radial((rgb(\"#ff4136\"), 0%), (rgb(\"#0074d9\"), 100%))");
  // The focal centre is not printed, since it follows the centre that is already written.
  EXPECT_EQ(outcome(call("gradient.radial", {red(), blue(), Arg("center", A({R(40), R(50)})), Arg("radius", R(40)),
                                             Arg("focal-radius", R(10))})),
            "gradient.radial(center: (40%, 50%), radius: 40%, focal-radius: 10%, (rgb(\"#ff4136\"), 0%), "
            "(rgb(\"#0074d9\"), 100%))");
  // A conic gradient writes its stop offsets as parts of a turn, so 0% and 100% become 0deg and
  // 360deg.
  EXPECT_EQ(outcome(call("gradient.conic", {red(), blue(), Arg("angle", Deg(90))})),
            "gradient.conic(angle: 90deg, (rgb(\"#ff4136\"), 0deg), (rgb(\"#0074d9\"), 360deg))");
}

TEST(GradientAspect, Correction) {
  const double pi = std::numbers::pi;
  // The expected values follow atan(tan(angle) / ratio). For 45 degrees and a ratio of 2 that is
  // atan(0.5), about 0.464.
  EXPECT_NEAR(correct_aspect_ratio(pi / 4, 2), std::atan(0.5), 1e-12);
  // At 135 degrees the tangent is -1, and atan(-0.5), about -0.464, lies in the wrong quadrant.
  // Adding pi brings the result to about 2.678, back in the second one.
  EXPECT_NEAR(correct_aspect_ratio(3 * pi / 4, 2), pi + std::atan(-0.5), 1e-12);
  EXPECT_EQ(correct_aspect_ratio(0, 2), 0);
  // The tangent is huge near a right angle, yet the result must stay a right angle whatever the
  // ratio. The tolerance is wider here than for the ordinary angles.
  EXPECT_NEAR(correct_aspect_ratio(pi / 2, 1), pi / 2, 1e-9);
  EXPECT_NEAR(correct_aspect_ratio(pi / 2, 2), pi / 2, 1e-9);
  // A ratio that is not a number yields 0, which keeps NaN out of whatever is computed from the
  // angle.
  EXPECT_EQ(correct_aspect_ratio(1, std::numeric_limits<double>::quiet_NaN()), 0);
}

// A stand-in for the layout engine: a tile of 30 x 20 pt unless a size is given, an empty one
// for an empty body.
SourceResult<PatternTile> fake_layout(Engine*, const Content& body, std::optional<std::pair<double, double>> size) {
  PatternTile tile;
  tile.hash = Hash128{1, 2};
  // Emptiness is read from the repr and matters only when no size was given. An explicit size is
  // passed through unchanged, even a negative one.
  const bool empty = value_repr(Value::content(body)) == "[]";
  tile.width = size ? size->first : (empty ? 0 : 30);
  tile.height = size ? size->second : (empty ? 0 : 20);
  return tile;
}

// Makes absolute lengths only. The rows that need a font-relative length build it with
// Length::ems.
Value L(double pt) { return Value::length(Length::points(pt)); }
// The text x makes the body non-empty, so fake_layout answers with 30 x 20 pt unless a size is
// given.
Value body() { return Value::content(content_from_value(S("x")).value()); }

TEST(Patterns, ChecksAndText) {
  // The hook has to be set before the first call to pattern, and it is cleared at the end so that
  // the fake does not stay installed for other tests. A failed EXPECT does not leave the test, so
  // the clearing line is still reached.
  install_pattern_layout(&fake_layout);
  const double inf = std::numeric_limits<double>::infinity();
  // Tile size plus spacing must stay above 0 on both axes: 30 - 5 = 25 passes, 30 - 30 = 0 fails,
  // and a width of -10 fails the same check without any spacing. An infinite size is reported
  // before a relative spacing. Whether a size is absolute is settled before it is compared with
  // zero, as the row with 1em and 0pt shows.
  const Case cases[] = {
      {"pattern", {body()}, "pattern((30pt, 20pt), ..)"},
      {"pattern", {Arg("spacing", A({L(5), L(0)})), body()}, "pattern((30pt, 20pt), spacing: (5pt, 0pt), ..)"},
      {"pattern", {Arg("spacing", A({L(-5), L(-5)})), body()}, "pattern((30pt, 20pt), spacing: (-5pt, -5pt), ..)"},
      {"pattern", {Arg("size", A({L(0), L(10)})), body()}, "error: pattern tile size must be non-zero and non-infinite"},
      {"pattern", {Arg("size", A({Value::length(Length::ems(1)), L(0)})), body()},
       "error: pattern tile size must be absolute"},
      {"pattern", {Arg("size", A({L(inf), L(10)})), Arg("spacing", A({Value::length(Length::ems(1)), L(0)})), body()},
       "error: pattern tile size must be non-zero and non-infinite"},
      {"pattern", {Arg("spacing", A({Value::length(Length::ems(1)), L(0)})), body()},
       "error: pattern tile spacing must be absolute"},
      {"pattern", {Arg("spacing", A({L(inf), L(0)})), body()}, "error: pattern tile spacing must be finite"},
      {"pattern", {Arg("spacing", A({L(-30), L(0)})), body()},
       "error: pattern tile size plus spacing must be positive on both axes"},
      {"pattern", {Arg("size", A({L(-10), L(10)})), body()},
       "error: pattern tile size plus spacing must be positive on both axes"},
      {"pattern", {Value::content(content_empty())}, "error: pattern tile size must be non-zero"},
      {"pattern", {Arg("size", A({L(8), L(4)})), body()}, "pattern((8pt, 4pt), ..)"},
      {"pattern", {}, "error: missing argument: body"},
      // The size is auto or an array, and is read before the body.
      {"pattern", {Arg("size", L(5))}, "error: expected array or auto, found length"},
      {"pattern", {Arg("spacing", L(5)), body()}, "error: expected array, found length"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(call(c.path, c.args)), c.expected) << c.args.size();
  // The spacing is the first argument, index 0, so the error stands there and not at the body.
  const auto negative = call("pattern", {Arg("spacing", A({L(-30), L(0)})), body()});
  EXPECT_EQ(negative.error()[0].span, arg_span(0));
  EXPECT_EQ(call("pattern", {Value::content(content_empty())}).error()[0].hints[0], "try setting the size manually");
  EXPECT_EQ(pattern_data(*call("pattern", {Arg("relative", S("parent")), body()})).relative, RelativeTo::Parent);
  install_pattern_layout(nullptr);
}

}  // namespace
}  // namespace zarvo::test
