/*
 * Checks two lookups against tables of expected results: the code point a math character takes for
 * its variant, boldness and italic setting, and the sizes that scripts and fractions take within a
 * given size. The two tests share no state, and a new case is one more row.
 */
#include <gtest/gtest.h>

#include "zarvo/math/math_style.h"

namespace zarvo::math {
namespace {

// Rows cover letters whose styled form lies outside the regular alphabet run: italic h is 0x210E
// because Unicode leaves its slot in that run reserved, while bold italic h sits in its run at
// 0x1D489.
TEST(MathStyle, StyledCharacters) {
  using enum MathVariant;
  // Left empty, `automatic` lets the variant and `auto_italic` decide; a set value overrides
  // `auto_italic`, so serif x with `upright` stays x even where `auto_italic` is true.
  const std::optional<bool> automatic, upright = false, italic = true;
  struct Case {
    char32_t c;
    MathVariant variant;
    bool bold;
    std::optional<bool> italic;
    bool auto_italic;
    char32_t result;
  } cases[] = {
      {U'x', Serif, false, automatic, true, 0x1D465},     // a lone letter is italic
      {U'x', Serif, false, automatic, false, U'x'},       // inside a longer text it is not
      {U'x', Serif, false, upright, true, U'x'},
      {U'h', Serif, false, italic, false, 0x210E},
      {U'h', Serif, true, italic, false, 0x1D489},
      {U'C', Bb, false, automatic, true, 0x2102},
      {U'd', Bb, false, italic, false, 0x2146},
      {U'd', Bb, false, automatic, true, 0x1D555},        // bb is not italic by default
      {U'A', Bb, true, automatic, true, 0x1D538},         // bold has no effect on bb
      {0x03C0, Bb, false, automatic, true, 0x213C},
      {0x03B1, Bb, false, automatic, true, 0x03B1},       // other Greek stays
      {0x2211, Bb, false, automatic, true, 0x2140},
      {0x03B1, Sans, false, upright, true, 0x1D770},
      {0x03B1, Sans, true, upright, true, 0x1D770},
      {0x03B1, Sans, false, automatic, true, 0x1D7AA},
      {0x0393, Serif, false, automatic, true, 0x0393},    // capital Greek upright by default
      {0x0393, Serif, false, italic, true, 0x1D6E4},
      {0x03F4, Serif, true, automatic, true, 0x1D6B9},    // theta symbol at the gap's place
      {0x2207, Serif, true, automatic, true, 0x1D6C1},
      {0x2202, Serif, false, automatic, true, 0x1D715},
      {0x03D6, Serif, false, automatic, true, 0x1D71B},
      {U'1', Serif, true, automatic, true, 0x1D7CF},
      {U'1', Serif, false, italic, true, U'1'},
      {U'1', Mono, false, automatic, true, 0x1D7F7},
      {U'B', Cal, false, italic, true, 0x212C},
      {U'B', Cal, true, automatic, true, 0x1D4D1},
      {U'a', Cal, false, automatic, true, 0x1D4B6},       // cal is not italic by default
      {U'Z', Frak, false, automatic, true, 0x2128},
      {U'z', Frak, false, automatic, true, 0x1D537},
      {0x0131, Serif, false, automatic, true, 0x1D6A4},
      {0x0237, Serif, true, italic, true, 0x1D6A5},
      {0x0131, Sans, false, automatic, true, 0x0131},
      {0x05D0, Frak, false, automatic, true, 0x2135},
      {0x2329, Mono, false, automatic, true, 0x27E8},
      {U'+', Serif, true, italic, true, U'+'},
  };
  // EXPECT lets later rows run after a mismatch; `std::hex` persists, so the variant number prints
  // in hex too.
  for (const auto& c : cases)
    EXPECT_EQ(styled_math_char(c.c, c.variant, c.bold, c.italic, c.auto_italic), c.result)
        << std::hex << unsigned(c.c) << " variant " << int(c.variant);
}

TEST(MathStyle, SizeSteps) {
  using enum MathSize;
  // Each row holds the size, its script size, then its fraction size: Display gives Script and
  // Text. ScriptScript maps to itself, so deeper nesting shrinks no further.
  const std::tuple<MathSize, MathSize, MathSize> cases[] = {
      {Display, Script, Text}, {Text, Script, Script}, {Script, ScriptScript, ScriptScript},
      {ScriptScript, ScriptScript, ScriptScript}};
  for (auto [size, script, fraction] : cases) {
    EXPECT_EQ(script_size(size), script);
    EXPECT_EQ(fraction_size(size), fraction);
  }
}

}  // namespace
}  // namespace zarvo::math
