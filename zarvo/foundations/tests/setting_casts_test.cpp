/*
 * Checks how script values are cast to typed settings for text, maths and colours. Each case
 * passes a value through `run`, which casts it and hands a successful result to a small function
 * that prints it, so values and error messages are compared alike as strings. Number ranges are
 * tried at their limits and just beyond them. A few expectations read the documentation attached
 * to the accepted choices instead of casting anything.
 */
#include "zarvo/foundations/setting_casts.h"

#include "tests/test_util.h"

namespace zarvo {
namespace {

using namespace zarvo::test;

// Takes a percentage and stores the fraction, so `Pct(50)` is the ratio 0.5 and `Pct(101)` is
// 1.01.
Value Pct(double p) { return Value::ratio(Ratio::of(p / 100.0)); }

// `T` names the setting to cast to. `show` is called just for a successful cast, so the printers
// below need no error handling.
template <class T, class Show>
std::string run(Value v, Show&& show) {
  auto r = cast_value<T>(std::move(v));
  if (!r) return "error: " + r.error().str();
  return show(*r);
}

// The brackets mark where each name starts and ends, which keeps an empty list distinct from a
// list with an empty name.
std::string families(const FontList& list) {
  std::string out;
  for (const FontFamily& f : list.families) out += "[" + f.name.str() + "]";
  return out;
}

TEST(SettingCasts, TextSettings) {
  // Family names are lower-cased, letters beyond ASCII included, as the array case with `ÉCOLE`
  // shows.
  EXPECT_EQ(run<FontList>(S("Linux Libertine"), families), "[linux libertine]");
  EXPECT_EQ(run<FontList>(Arr({S("Linux Libertine"), S("DejaVu Sans Mono"), S("ÉCOLE")}), families),
            "[linux libertine][dejavu sans mono][école]");
  EXPECT_EQ(run<FontList>(Arr({}), families), "");
  // Duplicates stay in the list, in their order.
  EXPECT_EQ(run<FontList>(Arr({S("A"), S("A")}), families), "[a][a]");
  // The message depends on the level: a setting may be a string or an array, but an entry of the
  // array has to be a string.
  EXPECT_EQ(run<FontList>(I(12), families), "error: expected string or array, found integer");
  EXPECT_EQ(run<FontList>(Arr({S("A"), I(1)}), families), "error: expected string, found integer");

  // Prints either the metric's name or the absolute part of a length. `std::to_string` writes six
  // decimals, hence `2.000000pt` below.
  auto edge = [](const BottomEdge& e) -> std::string {
    if (const auto* m = std::get_if<BottomEdgeMetric>(&e)) return std::string(fixed_string_name(*m));
    return std::to_string(std::get<Length>(e).abs.pt.get()) + "pt";
  };
  EXPECT_EQ(run<BottomEdge>(S("bounds"), edge), "bounds");
  EXPECT_EQ(run<BottomEdge>(S("descender"), edge), "descender");
  // Names are case-sensitive. For an unknown string the message lists the choices and leaves out
  // the type that was found.
  EXPECT_EQ(run<BottomEdge>(S("Bounds"), edge), "error: expected \"baseline\", \"descender\", \"bounds\", or length");
  // An integer fails as well, but its message repeats the number in a hint, so 2 leads to `2pt`.
  EXPECT_EQ(run<BottomEdge>(I(2), edge),
            "error: expected \"baseline\", \"descender\", \"bounds\", or length, found integer: a length needs a "
            "unit - did you mean 2pt?");
  EXPECT_EQ(run<BottomEdge>(Pt(2), edge), "2.000000pt");
  // The choices keep the order seen in the error message, which puts `descender` at index 1.
  EXPECT_EQ(describe<BottomEdge>().alts[1].docs,
            "The font's descender, which typically exceeds the depth of all glyphs.");

  auto set = [](StylisticSet s) { return std::to_string(s.index); };
  // 0 and 21 lie just outside the range, and 1 and 20 are its accepted ends.
  EXPECT_EQ(run<StylisticSet>(I(0), set), "error: stylistic set must be between 1 and 20");
  EXPECT_EQ(run<StylisticSet>(I(21), set), "error: stylistic set must be between 1 and 20");
  EXPECT_EQ(run<StylisticSet>(I(1), set), "1");
  EXPECT_EQ(run<StylisticSet>(I(20), set), "20");

  auto features = [](const FontFeatures& f) {
    std::string out;
    for (const auto& [tag, value] : f.features) {
      // A tag packs four characters into 32 bits with the first in the highest byte, so shifts of
      // 24, 16, 8 and 0 read them from left to right.
      for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((tag.tag >> shift) & 0xFF);
      out += "=" + std::to_string(value) + " ";
    }
    return out;
  };
  // Tags listed in an array get the value 1. A shorter tag is filled up with a space, so `ss1`
  // prints as `ss1 ` with four characters.
  EXPECT_EQ(run<FontFeatures>(Arr({S("kern"), S("ss1")}), features), "kern=1 ss1 =1 ");
  Dict d;
  d.insert(Str("liga"), I(0));
  d.insert(Str("kern"), I(2));
  // Dictionary entries keep their insertion order, and a value of 0 stays in the list instead of
  // removing the feature.
  EXPECT_EQ(run<FontFeatures>(Value::dict(d), features), "liga=0 kern=2 ");
  Dict negative;
  negative.insert(Str("kern"), I(-1));
  EXPECT_EQ(run<FontFeatures>(Value::dict(negative), features), "error: number must be at least zero");
  Dict large;
  // 2 to the power of 32 is one more than an unsigned 32-bit number can hold. The shift is done in
  // 64 bits because a 32-bit integer cannot be shifted that far.
  large.insert(Str("kern"), I(std::int64_t{1} << 32));
  EXPECT_EQ(run<FontFeatures>(Value::dict(large), features), "error: number too large");
  EXPECT_EQ(run<FontFeatures>(Arr({I(1)}), features), "error: expected string, found integer");
  EXPECT_EQ(run<FontFeatures>(S("kern"), features), "error: expected array or dictionary, found string");

  // The automatic case is tested first, so `get` is reached only when there is a boolean to read.
  auto hyphenate = [](const AutoOr<bool>& h) { return h.is_auto() ? std::string("auto") : h.get() ? "true" : "false"; };
  EXPECT_EQ(run<AutoOr<bool>>(Value::auto_(), hyphenate), "auto");
  EXPECT_EQ(run<AutoOr<bool>>(B(true), hyphenate), "true");
  // An integer does not count as a boolean, not even 1.
  EXPECT_EQ(run<AutoOr<bool>>(I(1), hyphenate), "error: expected boolean or auto, found integer");
}

TEST(SettingCasts, MathClassesAndColourComponents) {
  auto cls = [](MathClass c) { return std::to_string(static_cast<int>(c)); };
  EXPECT_EQ(run<MathClass>(S("vary"), cls), std::to_string(static_cast<int>(MathClass::Vary)));
  EXPECT_EQ(run<MathClass>(S("punctuation"), cls), std::to_string(static_cast<int>(MathClass::Punctuation)));
  EXPECT_EQ(run<MathClass>(S("Normal"), cls),
            "error: expected \"normal\", \"punctuation\", \"opening\", \"closing\", \"fence\", \"large\", "
            "\"relation\", \"unary\", \"binary\", or \"vary\"");
  // Just the start of the message is compared, up to the first quotation mark (17 characters). It
  // shows that the word is refused with a list of choices.
  EXPECT_EQ(run<MathClass>(S("alphabetic"), cls).substr(0, 17), "error: expected \"");
  // Index 4 is `fence`, the fifth choice in the message above.
  EXPECT_EQ(math_class_input_spec().alts[4].docs, "A delimiter that is the same on both sides, e.g. `|`.");

  // Generic, because the component types differ but each has a `value` that can be printed.
  auto num = [](auto c) { return std::to_string(c.value); };
  // An integer component is scaled from 0 to 255 down to 0 to 1, so 255 gives 1.0.
  EXPECT_EQ(run<ColorComponent>(I(255), num), "1.000000");
  EXPECT_EQ(run<ColorComponent>(I(0), num), "0.000000");
  EXPECT_EQ(run<ColorComponent>(I(256), num), "error: number must be between 0 and 255");
  EXPECT_EQ(run<ColorComponent>(I(-1), num), "error: number must be between 0 and 255");
  EXPECT_EQ(run<ColorComponent>(Pct(100), num), "1.000000");
  EXPECT_EQ(run<ColorComponent>(Pct(0), num), "0.000000");
  EXPECT_EQ(run<ColorComponent>(Pct(101), num), "error: ratio must be between 0% and 100%");
  // A float is refused even when it lies between 0 and 1: the fraction has to be written as a
  // ratio.
  EXPECT_EQ(run<ColorComponent>(F(0.5), num), "error: expected integer or ratio, found float");
  EXPECT_EQ(run<UnitRatio>(Pct(50), num), "0.500000");
  EXPECT_EQ(run<UnitRatio>(Pct(-1), num), "error: ratio must be between 0% and 100%");
  EXPECT_EQ(run<UnitRatio>(I(1), num), "error: expected ratio, found integer");
  // A ratio is scaled by 0.4 here, so 100% gives 0.4 and -100% gives -0.4. The expected text is
  // built from a float to share its rounding.
  EXPECT_EQ(run<OklabComponent>(Pct(100), num), std::to_string(0.4f));
  EXPECT_EQ(run<OklabComponent>(Pct(-100), num), std::to_string(-0.4f));
  // Plain numbers are taken as they are, without scaling; the 3 in the next case shows that they
  // may go well beyond 0.4.
  EXPECT_EQ(run<OklabComponent>(F(0.25), num), "0.250000");
  EXPECT_EQ(run<OklabComponent>(I(3), num), "3.000000");
  // An integer is accepted and widened, and 2 shows that the value is not held to the range 0 to
  // 1.
  EXPECT_EQ(run<FloatOrRatio>(I(2), num), "2.000000");
  EXPECT_EQ(run<FloatOrRatio>(Pct(50), num), "0.500000");
  EXPECT_EQ(run<FloatOrRatio>(S("x"), num), "error: expected float or ratio, found string");
}

}  // namespace
}  // namespace zarvo
