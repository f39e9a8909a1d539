/*
 * Checks the character helpers on small literals: newlines, white space, identifiers, raw text
 * indentation, math classes, grapheme clusters and broken UTF-8. Positions and lengths are byte
 * counts, so a character outside ASCII moves a cursor by two to four.
 */
#include <gtest/gtest.h>

#include <vector>

#include "zarvo/syntax/chars.h"

namespace zarvo::syntax {
namespace {

TEST(Chars, EatNewline) {
  struct Case {
    std::string_view text;
    bool taken;
    std::size_t moved;
  };
  // A CR LF pair is one newline of 2 bytes, while a lone CR is one of 1 byte. Where nothing is
  // taken, the cursor has to stay where it was.
  for (const Case& c : {Case{"\r\nx", true, 2}, Case{"\rx", true, 1}, Case{"\n", true, 1},
                        Case{"\u2028x", true, 3}, Case{"\u0085", true, 2}, Case{"x", false, 0},
                        Case{"", false, 0}}) {
    std::size_t cursor = 0;
    EXPECT_EQ(eat_newline(c.text, cursor), c.taken) << c.text;
    EXPECT_EQ(cursor, c.moved) << c.text;
  }
}

TEST(Chars, WhiteSpaceNumericAndIdentifiers) {
  EXPECT_TRUE(at_white_space("\u00A0", 0));
  EXPECT_TRUE(at_white_space("\u3000", 0));
  EXPECT_FALSE(at_white_space("\u200B", 0));  // zero-width space is no White_Space
  EXPECT_FALSE(at_white_space("", 0));
  EXPECT_EQ(at_numeric("7", 0), U'7');
  EXPECT_EQ(at_numeric("\u00B2", 0), U'\u00B2');
  EXPECT_EQ(at_numeric("a", 0), std::nullopt);

  std::string_view ident = "foo-bar_2 x";
  std::size_t cursor = 0;
  eat_identifier_continuation(ident, cursor);
  EXPECT_EQ(cursor, 9u);
  cursor = 0;
  eat_identifier_continuation("a.b", cursor);
  EXPECT_EQ(cursor, 1u);

  EXPECT_TRUE(is_cjk_script(U'\u4E2D'));
  EXPECT_TRUE(is_cjk_script(U'\uAC00'));
  EXPECT_FALSE(is_cjk_script(U'a'));
}

TEST(Chars, RawDedentWidth) {
  using Lines = std::vector<std::string_view>;
  // The unindented first line does not pull the width down to 0, and the result 2 is the indent of
  // the blank last line, less than the 4 and 6 of the others. A lone line is measured although it
  // is the first, which gives 3 below.
  EXPECT_EQ(raw_dedent_width(Lines{"x", "    a", "  ", "      b", "  "}), 2u);
  EXPECT_EQ(raw_dedent_width(Lines{"x", "\tb", "\tc"}), 1u);
  EXPECT_EQ(raw_dedent_width(Lines{"   x"}), 3u);
  EXPECT_EQ(raw_dedent_width(Lines{}), 0u);
}

TEST(Chars, MathClassesFromTheUnicodeData) {
  EXPECT_EQ(math_class(U'('), MathClass::Opening);
  EXPECT_EQ(math_class(U')'), MathClass::Closing);
  EXPECT_EQ(math_class(U'|'), MathClass::Fence);
  EXPECT_EQ(math_class(U'+'), MathClass::Vary);
  EXPECT_EQ(math_class(U'a'), MathClass::Alphabetic);
  EXPECT_EQ(math_class(U'\u2211'), MathClass::Large);     // n-ary summation
  EXPECT_EQ(math_class(U'\u2192'), MathClass::Relation);  // rightwards arrow
  EXPECT_EQ(math_class(U'\u27E8'), MathClass::Opening);   // mathematical left angle bracket
  EXPECT_EQ(math_class(U'\U0001D44E'), MathClass::Alphabetic);  // mathematical italic a
  EXPECT_EQ(math_class(U'"'), std::nullopt);
  EXPECT_EQ(math_class_of_text("[|"), MathClass::Opening);
  EXPECT_EQ(math_class_of_text("|]"), MathClass::Closing);
  EXPECT_EQ(math_class_of_text("||"), MathClass::Fence);
  EXPECT_EQ(math_class_of_text("ab"), std::nullopt);
  EXPECT_EQ(math_class_of_text(""), std::nullopt);
}

TEST(Chars, GraphemeClusters) {
  EXPECT_EQ(grapheme_end("ab", 0), 1u);
  EXPECT_EQ(grapheme_end("\r\n", 0), 2u);
  // The combining accent joins the e before it: 1 byte plus 2 bytes end the cluster at 3, before
  // the x.
  EXPECT_EQ(grapheme_end("e\u0301x", 0), 3u);
  EXPECT_EQ(grapheme_end("\U0001F1E9\U0001F1EA!", 0), 8u);  // a flag: two regional indicators
  EXPECT_EQ(grapheme_end("", 0), 0u);
}

TEST(Chars, MalformedUtf8DecodesByteByByte) {
  // E2 82 is a three-byte sequence cut short by the x, and 80 is a continuation byte with no lead.
  // Each bad byte decodes alone to U+FFFD with length 1, so four bytes count as four characters.
  std::string_view bad = "\xE2\x82x\x80";
  EXPECT_EQ(decode_utf8(bad, 0).len, 1u);
  EXPECT_EQ(decode_utf8(bad, 0).c, U'\uFFFD');
  EXPECT_TRUE(is_char_boundary(bad, 1));  // the stray continuation byte is its own character
  EXPECT_TRUE(is_char_boundary(bad, 3));
  EXPECT_FALSE(is_char_boundary("\u00E9", 1));
  EXPECT_EQ(count_chars(bad), 4u);
}

}  // namespace
}  // namespace zarvo::syntax
