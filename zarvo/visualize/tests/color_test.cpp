/*
 * Drives the colour constructors, conversions, methods, maps and scope order, and checks the
 * headers of the ICC profiles. Table tests send a path and arguments through call and compare the
 * text from outcome, which is either the value's repr or a line beginning with "error: ". Other
 * tests read the stored float components directly, because the text rounds them and brings hues
 * into one turn.
 */
#include <bit>
#include <cmath>
#include <limits>

#include "test_util.h"
#include "zarvo/foundations/value_hash.h"
#include "zarvo/visualize/color_funcs.h"
#include "zarvo/visualize/icc_profiles.h"

namespace zarvo::test {
namespace {

// One row of a table. The expected text is the whole outcome, so a change of wording in an error
// message fails the row.
struct CallCase {
  std::string_view path;
  std::vector<Arg> args;
  std::string_view expected;
};

TEST(ColorConstructors, OutcomesAndErrors) {
  const Value red = lookup("red");
  // The text "#12g45" has both a bad letter and a bad length, and the letter is what gets
  // reported. Only one leading # is dropped, so "##abc" still contains a bad letter. A byte of 140
  // becomes 140 / 255 = 0.549, shown as 54.9%. On the two colour axes of oklab a ratio is scaled
  // by 0.4, so 50% gives 0.2 and -100% gives -0.4, while the integer 1 is taken as it stands.
  const CallCase cases[] = {
      // hexadecimal text
      {"rgb", {S("#abc")}, "rgb(\"#aabbcc\")"},
      {"rgb", {S("abc")}, "rgb(\"#aabbcc\")"},
      {"rgb", {S("#ABCDEF80")}, "rgb(\"#abcdef80\")"},
      {"rgb", {S("#12345")}, "error: color string has wrong length"},
      {"rgb", {S("")}, "error: color string has wrong length"},
      {"rgb", {S("#")}, "error: color string has wrong length"},
      {"rgb", {S("#ggg")}, "error: color string contains non-hexadecimal letters"},
      {"rgb", {S("##abc")}, "error: color string contains non-hexadecimal letters"},
      {"rgb", {S("#12g45")}, "error: color string contains non-hexadecimal letters"},
      {"rgb", {I(1), I(2), S("#fff")}, "error: unexpected argument"},
      // components
      {"rgb", {I(255), I(0)}, "error: missing argument: blue component"},
      {"rgb", {I(256), I(0), I(0)}, "error: number must be between 0 and 255"},
      {"rgb", {I(-1), I(0), I(0)}, "error: number must be between 0 and 255"},
      {"rgb", {R(101), R(0), R(0)}, "error: ratio must be between 0% and 100%"},
      {"rgb", {F(1.5), I(0), I(0)}, "error: expected integer or ratio, found float"},
      {"rgb", {I(255), I(0), I(0), I(128)}, "rgb(\"#ff000080\")"},
      {"luma", {I(140)}, "luma(54.9%)"},
      {"luma", {}, "luma(100%)"},
      {"luma", {I(300)}, "error: number must be between 0 and 255"},
      {"luma", {S("a")}, "error: expected integer or ratio, found string"},
      {"luma", {R(50), I(128)}, "error: expected ratio, found integer"},
      {"luma", {red, R(50)}, "error: unexpected argument"},
      {"oklab", {R(50), R(50), R(-100)}, "oklab(50%, 0.2, -0.4)"},
      {"oklab", {R(50), I(1), I(0)}, "oklab(50%, 1, 0)"},
      {"oklab", {F(0.5), I(0), I(0)}, "error: expected ratio, found float"},
      {"oklch", {R(70), F(0.1), Deg(400)}, "oklch(70%, 0.1, 40deg)"},
      {"color.hsl", {Deg(-30), R(50), R(50)}, "color.hsl(330deg, 50%, 50%)"},
      {"cmyk", {R(10), R(20), R(30), R(40), R(50)}, "error: unexpected argument"},
      {"cmyk", {R(10), R(20), R(30)}, "error: missing argument: key/black component"},
      {"color.linear-rgb", {I(255), I(0), I(0), R(50)}, "color.linear-rgb(100%, 0%, 0%, 50%)"},
      {"color.hsv", {Deg(90), R(50)}, "error: missing argument: value component"},
      {"oklch", {R(70), F(0.1), R(10)}, "error: expected angle, found ratio"},
  };
  // The argument count is printed beside the path because many rows share one path and would
  // otherwise be hard to tell apart.
  for (const CallCase& c : cases) {
    EXPECT_EQ(outcome(call(c.path, c.args)), c.expected) << c.path << " " << c.args.size();
  }
  // The colour form converts; a lone string argument's error stands at that argument.
  EXPECT_EQ(outcome(call("luma", {red})), value_repr(color_value(color_to_luma(red.as_color()))).str());
  // Argument indexes start at 0, so 1 names the string and not the number before it. The ASSERT
  // leaves the test if the call succeeded, since error() may only be read from a result that
  // failed.
  auto err = call("rgb", {I(1), S("#zz")});
  ASSERT_FALSE(err);
  EXPECT_EQ(err.error()[0].span, arg_span(1));
}

// Exact float comparison pins how a component is derived: the byte 0x23 is 35 and is stored as 35
// / 255.0f, and an omitted alpha is stored as 1. A ratio of 13% has to arrive as the float nearest
// to 0.13.
TEST(ColorConstructors, StoredComponents) {
  // Dereferences the result without a check, so it may be used only with arguments that the
  // constructor accepts.
  auto stored = [](std::string_view path, std::vector<Arg> args) { return call(path, std::move(args))->as_color(); };
  const Color hex = stored("rgb", {S("#239dad")});
  EXPECT_EQ(hex.components[0], 0x23 / 255.0f);
  const Color bytes = stored("rgb", {I(87), I(127), I(230)});
  EXPECT_EQ(bytes.components[1], 127 / 255.0f);
  EXPECT_EQ(bytes.components[3], 1.0f);
  const Color ratios = stored("rgb", {R(25), R(13), R(65), R(50)});
  EXPECT_EQ(ratios.components[1], 0.13f);
  // The hue is stored as given, 400, although the repr of the same colour shows 40deg. Reducing it
  // at construction would break this line.
  EXPECT_EQ(stored("oklch", {R(70), F(0.1), Deg(400)}).components[2], 400.0f);
  EXPECT_EQ(stored("rgb", {S("#ABCDEF80")}).components[3], 128 / 255.0f);
}

// A colour space is named by its constructor function, so the cast must recognise the function
// value itself. Another function, such as color.mix, gets the bare list of spaces; the integer
// gets the same list with its type appended.
TEST(ColorSpaceCast, FunctionsAndMessages) {
  EXPECT_EQ(*color_space_from_value(lookup("rgb")), ColorSpace::Srgb);
  EXPECT_EQ(*color_space_from_value(lookup("luma")), ColorSpace::D65Gray);
  EXPECT_EQ(*color_space_from_value(lookup("color.linear-rgb")), ColorSpace::LinearRgb);
  const std::string expected =
      "expected `rgb`, `luma`, `cmyk`, `oklab`, `oklch`, `color.linear-rgb`, `color.hsl`, or `color.hsv`";
  EXPECT_EQ(color_space_from_value(lookup("color.mix")).error().str(), expected);
  EXPECT_EQ(color_space_from_value(I(5)).error().str(), expected + ", found integer");
}

// Conversions into every space and back land within a byte of the start; CMYK goes out
// through the ICC transform and comes back by the inverse arithmetic.
TEST(ColorConversions, RoundTrips) {
  // The starts cover a mixed colour, a pure primary, a strong yellow, a neutral grey, which has no
  // hue of its own, and a colour with alpha 0.5 that shows whether alpha survives.
  const Color starts[] = {make_rgb(0.2f, 0.4f, 0.6f), make_rgb(1, 0, 0), make_rgb(0.9f, 0.85f, 0.1f),
                          make_rgb(0.5f, 0.5f, 0.5f), make_rgb(0.05f, 0.7f, 0.3f, 0.5f)};
  // Luma is left out because it keeps no hue, so only greys could come back from it. A grey gets
  // its own check at the end of the outer loop.
  const ColorSpace spaces[] = {ColorSpace::Oklab, ColorSpace::Oklch, ColorSpace::Srgb, ColorSpace::LinearRgb,
                               ColorSpace::Hsl,   ColorSpace::Hsv,   ColorSpace::Cmyk};
  for (const Color& start : starts) {
    for (ColorSpace space : spaces) {
      const Color there = color_to_space(start, space);
      EXPECT_EQ(color_variant(there), variant_of_space(space));
      const Color back = color_to_rgb(there);
      // CMYK drops the alpha and rounds through bytes of a sampled table.
      const float tolerance = space == ColorSpace::Cmyk ? 7.0f / 255 : 1e-4f;
      // Only red, green and blue are compared within the tolerance, which for CMYK is 7 / 255,
      // about 0.027. Alpha must match exactly: the last start returns 0.5 from the six other
      // spaces and 1 from CMYK.
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(back.components[i], start.components[i], tolerance) << int(space) << " channel " << i;
      }
      EXPECT_EQ(back.components[3], space == ColorSpace::Cmyk ? 1.0f : start.components[3]);
    }
    // A grey keeps its lightness through luma.
    const Color grey = make_rgb(start.components[1], start.components[1], start.components[1]);
    EXPECT_NEAR(color_to_rgb(color_to_luma(grey)).components[0], grey.components[0], 1e-4f);
  }
}

TEST(ColorConversions, EdgeCases) {
  // A negative chroma is a grey.
  const Color c = color_to_rgb(make_color(ColorVariant::Oklch, 0.6f, -0.2f, 40, 1));
  // Equal channels mean that the chroma counted as 0. A chroma of -0.2 used as it stands would
  // tint the colour and pull the channels apart.
  EXPECT_NEAR(c.components[0], c.components[1], 1e-5f);
  EXPECT_NEAR(c.components[1], c.components[2], 1e-5f);
  // Red to HSL; a red with some blue has the hue -30 stored and 330 shown.
  const Color hsl = color_to_hsl(make_rgb(1, 0, 0));
  EXPECT_EQ(hsl.components[0], 0);
  EXPECT_EQ(hsl.components[1], 1);
  EXPECT_EQ(hsl.components[2], 0.5f);
  const Color pinkish = color_to_hsl(make_rgb(1, 0, 0.5f));
  // Red is the largest channel, so the hue is 60 * (0 - 0.5) / (1 - 0) = -30. It stays negative in
  // storage, and the reduction to 330 happens on reading, in color_to_vec4 and color_components.
  EXPECT_EQ(pinkish.components[0], -30);
  EXPECT_EQ(color_to_vec4(pinkish)[0], 330);
  EXPECT_EQ(value_repr(color_components(pinkish, true)), "(330deg, 100%, 50%, 100%)");
  // Hues a whole turn apart are equal and hash alike.
  const Color h390 = make_color(ColorVariant::Hsl, 390, 0.5f, 0.5f, 1), h30 = make_color(ColorVariant::Hsl, 30, 0.5f, 0.5f, 1);
  EXPECT_TRUE(color_eq(h390, h30));
  // Equal values must also hash alike, or a lookup by hash would treat them as different. The hash
  // therefore has to follow the reduced hue, 390 - 360 = 30, and not the stored float.
  EXPECT_EQ(value_hash128(color_value(h390)), value_hash128(color_value(h30)));
  // Equality by bytes for RGB, by bits for Oklab, by lightness and alpha for luma.
  EXPECT_TRUE(color_eq(make_rgb(0.5f, 0, 0), make_rgb(0.5001f, 0, 0)));
  // In the RGB check above, 0.5 and 0.5001 scale to 127.5 and 127.53, which both round to byte
  // 128. Oklab has no such rounding, so even the next float after 0.5 makes a different colour.
  const float l = 0.5f;
  EXPECT_FALSE(color_eq(make_color(ColorVariant::Oklab, l, 0, 0, 1),
                        make_color(ColorVariant::Oklab, std::nextafter(l, 1.0f), 0, 0, 1)));
  EXPECT_FALSE(color_eq(make_luma(0.5f, 1), make_luma(0.5f, 0.5f)));
  // CMYK: black and white; out of CMYK the alpha is 1; a grey is key ink only.
  const Color black = color_to_cmyk(make_rgb(0, 0, 0)), white = color_to_cmyk(make_rgb(1, 1, 1));
  // Black uses key ink alone and white uses no ink. The luma grey follows the same rule, with a
  // key of 1 - 0.25 = 0.75 and zero in the three coloured inks.
  EXPECT_EQ(color_to_vec4(black), (Vec4{0, 0, 0, 1}));
  EXPECT_EQ(color_to_vec4(white), (Vec4{0, 0, 0, 0}));
  EXPECT_EQ(color_to_vec4(color_to_cmyk(make_luma(0.25f))), (Vec4{0, 0, 0, 0.75f}));
  // The fourth CMYK component is the key ink, not alpha. A conversion that copied it across would
  // leave 0.4 here instead of 1.
  for (ColorSpace s : {ColorSpace::Oklab, ColorSpace::Srgb, ColorSpace::Hsv, ColorSpace::D65Gray}) {
    EXPECT_EQ(color_to_vec4(color_to_space(make_color(ColorVariant::Cmyk, 0.1f, 0.2f, 0.3f, 0.4f), s))[3], 1.0f);
  }
  // Components: CMYK keeps four without alpha, luma gives one.
  EXPECT_EQ(color_components(make_color(ColorVariant::Cmyk, 0.1f, 0.2f, 0.3f, 0.4f), false).as_array().size(), 4u);
  EXPECT_EQ(color_components(make_luma(0.3f), false).as_array().size(), 1u);
  // The polar form of a neutral Oklab colour; the linear branch of the sRGB decoding.
  const Color neutral = color_to_oklch(make_color(ColorVariant::Oklab, 0.5f, 0, 0, 1));
  // With both colour axes at zero there is no direction to take a hue from, so the hue has to
  // settle on a definite 0.
  EXPECT_EQ(neutral.components[1], 0);
  EXPECT_EQ(neutral.components[2], 0);
  // 0.04045 is the top of the linear segment of the sRGB curve and the factor is 1 / 12.92, so the
  // boundary value itself must still take the linear branch.
  EXPECT_EQ(color_to_linear_rgb(make_rgb(0.04045f, 0, 0)).components[0], 0.04045f * 0.07739938f);
}

// Casting NaN or an out-of-range float to an integer type is undefined in C++, so unit_to_byte has
// to settle such input first: NaN and anything below 0 give 0, and anything above 1 gives 255.
TEST(ColorBytes, OneHelperForEveryFloat) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(unit_to_byte(nan), 0);
  EXPECT_EQ(unit_to_byte(-inf), 0);
  EXPECT_EQ(unit_to_byte(inf), 255);
  EXPECT_EQ(unit_to_byte(-0.5f), 0);
  EXPECT_EQ(unit_to_byte(1.5f), 255);
  EXPECT_EQ(unit_to_byte(0.5f), 128);  // 127.5 rounds away from zero
  // The same clamping reaches the repr: NaN, 2 and -1 become the bytes 00, ff and 00.
  EXPECT_EQ(value_repr(color_value(make_rgb(nan, 2, -1))), "rgb(\"#00ff00\")");
  // A CMYK colour with inks that are not numbers converts like zero ink.
  EXPECT_EQ(color_to_vec4(color_to_rgb(make_color(ColorVariant::Cmyk, nan, nan, nan, nan))),
            color_to_vec4(color_to_rgb(make_color(ColorVariant::Cmyk, 0, 0, 0, 0))));
}

TEST(ColorRepr, Table) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Alpha is left out when it rounds to full: 0.999 * 255 = 254.7 becomes 255, so that red prints
  // with six digits, while 0.5 becomes 128 and adds the digits 80. Hues are brought into one turn,
  // 480 - 360 = 120. A NaN lightness or alpha prints as 0%, so a NaN alpha is not mistaken for an
  // opaque one.
  const std::pair<Color, std::string_view> cases[] = {
      {make_luma(0.5f), "luma(50%)"},
      {make_luma(0.5f, 0.5f), "luma(50%, 50%)"},
      {make_color(ColorVariant::Oklch, 0.7f, 0.15f, 480, 0.5f), "oklch(70%, 0.15, 120deg, 50%)"},
      {make_color(ColorVariant::Hsl, -30, 0.2f, 0.4f, 1), "color.hsl(330deg, 20%, 40%)"},
      {make_color(ColorVariant::Hsv, 10, 0.2f, 0.4f, 1), "color.hsv(10deg, 20%, 40%)"},
      {make_color(ColorVariant::Oklab, 0.5f, -0.0504f, 0.1f, 1), "oklab(50%, -0.05, 0.1)"},
      {make_rgb(1, 0, 0, 0.999f), "rgb(\"#ff0000\")"},
      {make_rgb(1, 0, 0, 0.5f), "rgb(\"#ff000080\")"},
      {make_color(ColorVariant::Cmyk, 0, 0, 0, 1), "cmyk(0%, 0%, 0%, 100%)"},
      {make_color(ColorVariant::LinearRgb, 1.0f / 3, 0, 1, 1), "color.linear-rgb(33.33%, 0%, 100%)"},
      {make_luma(nan), "luma(0%)"},
      {make_luma(1, nan), "luma(100%, 0%)"},
  };
  for (const auto& [color, text] : cases) EXPECT_EQ(color_repr(color), text);
  EXPECT_EQ(value_repr(lookup("red")), "rgb(\"#ff4136\")");
  EXPECT_EQ(value_repr(lookup("gray")), "luma(66.67%)");
  EXPECT_EQ(value_repr(lookup("color.red")), "rgb(\"#ff4136\")");
  // Black is a luma colour, so its components are lightness and alpha, two entries rather than
  // four.
  EXPECT_EQ(outcome(method(lookup("color.black"), "color.components", {})), "(0%, 100%)");
}

TEST(ColorMethods, Table) {
  const Value grey = C(make_luma(0.5f));
  const Value inks = C(make_color(ColorVariant::Cmyk, 0.2f, 0.4f, 0.6f, 0.8f));
  const Value opaque = C(make_rgb(1, 0.5f, 0.2f));
  const Value hsl180 = C(make_color(ColorVariant::Hsl, 180, 0.5f, 0.5f, 1));
  // Lightening CMYK by 50% halves each ink, while darkening covers half the distance to full ink:
  // 20% becomes 20 + 80 * 0.5 = 60%. Negating in CMYK inverts the three coloured inks and keeps
  // the key at 40%. Saturating the RGB grey matches HSV arithmetic: value 0.5 and saturation 0.5
  // give red 0.5, hex 80, and the other channels 0.5 * (1 - 0.5) = 0.25, hex 40. A finite factor
  // past the end clamps, as 150% does, but an infinite one is an error.
  const CallCase cases[] = {
      {"color.lighten", {grey, R(50)}, "luma(75%)"},
      {"color.darken", {grey, R(50)}, "luma(25%)"},
      {"color.lighten", {grey, R(-50)}, "luma(25%)"},
      {"color.lighten", {grey, R(150)}, "luma(100%)"},
      {"color.lighten", {inks, R(50)}, "cmyk(10%, 20%, 30%, 40%)"},
      {"color.darken", {inks, R(50)}, "cmyk(60%, 70%, 80%, 90%)"},
      {"color.saturate", {grey, R(50)}, "error: cannot saturate grayscale color"},
      {"color.desaturate", {grey, R(50)}, "error: cannot desaturate grayscale color"},
      {"color.saturate", {C(make_rgb(0.5f, 0.5f, 0.5f)), R(50)}, "rgb(\"#804040\")"},
      {"color.negate", {C(make_rgb(1, 1, 0)), Arg("space", lookup("rgb"))}, "rgb(\"#0000ff\")"},
      {"color.negate", {C(make_color(ColorVariant::Cmyk, 0.1f, 0.2f, 0.3f, 0.4f)), Arg("space", lookup("cmyk"))},
       "cmyk(90%, 80%, 70%, 40%)"},
      {"color.rotate", {C(make_color(ColorVariant::Oklch, 0.5f, 0.1f, 350, 1)), Deg(30)}, "oklch(50%, 0.1, 20deg)"},
      {"color.rotate", {opaque, Deg(30), Arg("space", lookup("rgb"))},
       "error: this colorspace does not support hue rotation"},
      {"color.transparentize", {opaque, R(50)}, "rgb(\"#ff803380\")"},
      {"color.transparentize", {inks, R(50)}, "error: CMYK does not have an alpha component"},
      {"color.to-hex", {opaque}, "\"#ff8033\""},
      {"color.to-hex", {C(make_rgb(2 / 255.0f, 3 / 255.0f, 4 / 255.0f, 254 / 255.0f))}, "\"#020304fe\""},
      {"color.space", {opaque}, "rgb"},
      {"color.components", {grey, Arg("alpha", B(false))}, "(50%,)"},
      {"color.lighten", {grey}, "error: missing argument: factor"},
      {"color.lighten", {I(5), R(5)}, "error: expected color, found integer"},
      {"color.mix", {}, "error: sum of weights must be positive"},
      {"color.mix", {lookup("red"), lookup("blue"), lookup("green"), Arg("space", lookup("color.hsl"))},
       "error: cannot mix more than two colors in a hue-based space"},
      {"color.mix", {A({lookup("red"), R(50), R(50)})}, "error: expected a color or color-weight pair"},
      {"color.mix", {I(5)}, "error: expected color or array, found integer"},
      {"color.lighten", {grey, R(std::numeric_limits<double>::infinity())}, "error: factor must be finite"},
      {"color.opacify", {grey, R(-std::numeric_limits<double>::infinity())}, "error: scale must be finite"},
      {"color.mix", {A({lookup("red"), F(std::numeric_limits<double>::infinity())}), lookup("blue")},
       "error: weight must be finite"},
      {"color.mix", {C(make_luma(0.2f)), C(make_luma(0.6f)), Arg("space", lookup("luma"))}, "luma(40%)"},
  };
  // Here the colour is passed as the first argument of a function found by path; the lines below
  // use method, which takes the receiver separately.
  for (const CallCase& c : cases) EXPECT_EQ(outcome(call(c.path, c.args)), c.expected) << c.path;
  // Half turns of HSL hues; alpha scaling both ways; a hue mix takes the short way round.
  EXPECT_EQ(method(hsl180, "color.negate", {Arg("space", lookup("color.hsl"))})->as_color().components[0], 360);
  // The negated hue above is 180 + 180 = 360 and is stored without being reduced to 0. Here the
  // opaque colour drops to alpha 0.5, from which opacifying by 50% or -50% moves it by 0.25 up or
  // down.
  const Value half = *method(opaque, "color.transparentize", {R(50)});
  EXPECT_EQ(method(half, "color.opacify", {R(50)})->as_color().components[3], 0.75f);
  EXPECT_EQ(method(half, "color.opacify", {R(-50)})->as_color().components[3], 0.25f);
  const auto mixed = call("color.mix", {C(make_color(ColorVariant::Hsl, 350, 1, 0.5f, 1)),
                                        C(make_color(ColorVariant::Hsl, 10, 1, 0.5f, 1)), Arg("space", lookup("color.hsl"))});
  // The short way from 350 to 10 passes through 360, so 10 counts as 370 and the mean is 360,
  // again unreduced. A plain mean would give 180, the opposite hue.
  EXPECT_EQ(mixed->as_color().components[0], 360);
  // Weights: 70/30, and an extrapolating pair.
  const auto weighted = call("color.mix", {A({lookup("red"), R(70)}), A({lookup("blue"), R(30)})});
  // The expected mix names Oklab while the call gives no space, so this also fixes Oklab as the
  // default. The ratios 70% and 30% act as the weights 0.7 and 0.3.
  const WeightedColor pair[2] = {{0.7, lookup("red").as_color()}, {0.3, lookup("blue").as_color()}};
  EXPECT_TRUE(color_eq(weighted->as_color(), *color_mix_many(pair, ColorSpace::Oklab)));
  // A negative weight is accepted as long as the sum is positive: -1 + 2 = 1.
  EXPECT_TRUE(call("color.mix", {A({lookup("red"), I(-1)}), A({lookup("blue"), I(2)})}).has_value());
  EXPECT_EQ(value_repr(*method(lookup("blue"), "color.space", {})), "rgb");
}

TEST(ColorMaps, Module) {
  auto map = [](std::string_view name) { return module_field(lookup("color.map").as_module(), name)->as_array(); };
  EXPECT_EQ(map("turbo").size(), 256u);
  EXPECT_EQ(map("viridis").size(), 9u);
  EXPECT_EQ(map("spectral").size(), 11u);
  // The rainbow is cyclic: its first and last entries must be equal for a gradient over it to
  // close without a seam.
  EXPECT_TRUE(color_eq(map("rainbow")[0].as_color(), map("rainbow")[255].as_color()));
  // Entries 253 and 255 of turbo show the same colour. Such repeats belong to the table and may
  // not be merged, since its size of 256 is checked above.
  EXPECT_EQ(value_repr(map("turbo")[253]), "rgb(\"#900c00\")");
  EXPECT_EQ(value_repr(map("turbo")[255]), "rgb(\"#900c00\")");
  const Color entry = map("spectral")[5].as_color();
  // Comparing bits demands the very float that 191 / 255.0f yields, so a table filled by
  // arithmetic that differs in the last place fails.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(entry.components[2]), std::bit_cast<std::uint32_t>(191 / 255.0f));
  EXPECT_EQ(entry.components[3], 1.0f);
  const std::pair<std::string_view, std::string_view> anchors[] = {
      {"rocket", "rgb(\"#cb1b4f\")"}, {"mako", "rgb(\"#357ba3\")"},    {"vlag", "rgb(\"#faf5f4\")"},
      {"icefire", "rgb(\"#1f1e1e\")"}, {"flare", "rgb(\"#c14168\")"},  {"crest", "rgb(\"#33858d\")"},
      {"cividis", "rgb(\"#807c75\")"}, {"rainbow", "rgb(\"#adf05a\")"}};
  // Index 128 needs a map with more than 128 entries, so the short maps, viridis with 9 and
  // spectral with 11, cannot join this list.
  for (const auto& [name, text] : anchors) EXPECT_EQ(value_repr(map(name)[128]), text) << name;
  EXPECT_EQ(value_repr(map("rainbow")[219]), "rgb(\"#4690eb\")");
  // One module for every scope that binds it.
  EXPECT_TRUE(color_map_module().same_body(lookup("color.map").as_module()));
}

TEST(ColorScope, OrderOfBindings) {
  std::string names;
  const Scope scope = color_scope();
  for (const Binding& b : scope.bindings()) names += b.name.str() + " ";
  // Each name is followed by a space, the last one too, so the expected text also ends in a space.
  // Adding, removing or moving a binding in color_scope requires the same change here.
  EXPECT_EQ(names,
            "map black gray white silver navy blue aqua teal eastern purple fuchsia maroon red orange yellow olive "
            "green lime luma oklab oklch linear-rgb rgb cmyk hsl hsv components space to-hex lighten darken saturate "
            "desaturate negate rotate mix transparentize opacify ");
  // The global constructors are the colour module's.
  EXPECT_EQ(lookup("rgb").as_func().native_desc(), &kColorRgb);
}

}  // namespace
}  // namespace zarvo::test

namespace zarvo::test {
namespace {

// The profiles the engine carries are made at build time; their headers carry a fixed date, so
// two builds embed the same bytes in every PDF.
TEST(IccProfiles, HeadersCarryAFixedDate) {
  // Bytes 24 to 35 of an ICC header hold the creation time as six big-endian 16-bit numbers: year,
  // month, day, hour, minute and second.
  const unsigned char date[12] = {0x07, 0xE8, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
  for (const std::string_view profile : {srgb_icc_profile(), gray_icc_profile(), cmyk_icc_profile()}) {
    // An ICC header is 128 bytes long, so a profile with any content must be longer. The ASSERT
    // also keeps the substr calls below within the data.
    ASSERT_GT(profile.size(), 128u);
    EXPECT_EQ(profile.substr(36, 4), "acsp");
    // The length 12 is passed explicitly because the array contains zero bytes, and a view built
    // from a C string would end at the first of them.
    EXPECT_EQ(profile.substr(24, 12), std::string_view(reinterpret_cast<const char*>(date), 12));
  }
}

}  // namespace
}  // namespace zarvo::test
