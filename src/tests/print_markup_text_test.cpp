/*
 * Pins the exact characters that the print text helpers return, each test running a table of
 * inputs against expected outputs. Nothing is parsed back here, so a change that swaps one valid
 * escape for another fails too. In the expected texts a doubled backslash in the source is a
 * single one in the output.
 */
#include <gtest/gtest.h>

#include <string>

#include "print/markup_text.h"

namespace folivra {
namespace {

struct Case {
  const char* in;
  const char* out;
};

// Whether a character is escaped depends on its neighbours. In "a-----b" the first four hyphens
// get a backslash and the fifth stays bare before the letter, while in "----" the last one ends
// the text and is escaped as well. Likewise the full stop after a number is escaped before a space
// or at the end, but not in "v1.5".
TEST(PrintMarkupText, ContentEscaping) {
  const Case cases[] = {
      {"plain words, stay: as they are!", "plain words, stay: as they are!"},
      {"50% off_now #1 [a] $5 `x` <y>", "50% off\\_now \\#1 \\[a\\] \\$5 \\`x\\` \\<y\\>"},
      {"mail@example.org", "mail\\@example.org"},
      {"back\\slash", "back\\\\slash"},
      // The typographic shorthands an author types stay shorthands; a tilde is a tilde.
      {"a~b -- c", "a\\~b -- c"},
      {"~300 miles", "\\~300 miles"},
      {"wait...", "wait..."},
      {"1914--1918 --- and then", "1914--1918 --- and then"},
      {"-- at the start, at the end --", "-- at the start, at the end --"},
      {"--? and ---5", "--? and ---5"},
      // Other runs of hyphens print as typed.
      {"----", "\\-\\-\\-\\-"},
      {"a-----b", "a\\-\\-\\-\\--b"},
      {"soft-?hyphen, minus -5, well-known, 10-12", "soft\\-?hyphen, minus \\-5, well-known, 10\\-12"},
      // Scene breaks and comment openers stay verbatim.
      {"* * *", "\\* \\* \\*"},
      {"/* not a comment */", "\\/\\* not a comment \\*\\/"},
      {"a // b", "a \\/\\/ b"},
      {"and/or", "and/or"},
      {"see https://example.org/a(b", "see https:\\//example.org/a(b"},
      // Line-start markers, wherever the text may land.
      {"- item", "\\- item"},
      {"+ item", "\\+ item"},
      {"/ term: x", "\\/ term: x"},
      {"= Heading", "\\= Heading"},
      {"== Heading\n=== again", "\\=\\= Heading\n\\=\\=\\= again"},
      {"a=b == c", "a=b \\=\\= c"},
      {"1984. A year", "1984\\. A year"},
      {"In 1984.", "In 1984\\."},
      {"v1.5 and 3.14", "v1.5 and 3.14"},
      {". starts", "\\. starts"},
      {"ends with -", "ends with \\-"},
      {"ends with +", "ends with \\+"},
      {"ends with =", "ends with \\="},
      {"quotes \"stay\" 'typographic'", "quotes \"stay\" 'typographic'"},
      {"Caf\u00e9 \u2014 na\u00efve", "Caf\u00e9 \u2014 na\u00efve"},
      {"\u00b2-\u0663", "\u00b2\\-\u0663"},  // a minus before any numeric character
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(escape_markup_content(c.in), c.out) << c.in;
  // Bytes that are not UTF-8 never stop the escaping.
  EXPECT_EQ(escape_markup_content("a\xff#"), "a\xef\xbf\xbd\\#");
}

// Both brackets must come out escaped, or a glyph such as "[*]" could close a content block placed
// around it.
TEST(PrintMarkupText, GlyphEscapingIsMarkupEscaping) {
  EXPECT_EQ(escape_markup_brackets("[*]"), "\\[\\*\\]");
  EXPECT_EQ(escape_markup_brackets("\u2726 \u2726 \u2726"), "\u2726 \u2726 \u2726");
  EXPECT_EQ(escape_markup_brackets("* * *"), "\\* \\* \\*");
  EXPECT_EQ(escape_markup_brackets("- - -"), "\\- \\- \\-");
  EXPECT_EQ(escape_markup_brackets("~~~"), "\\~\\~\\~");
  EXPECT_EQ(escape_markup_brackets("//"), "\\/\\/");
}

// Only quotes, backslashes and line breaks change, since markup characters mean nothing inside a
// string. A carriage return before a line feed is dropped. The last case turns two characters, a
// backslash and a quote, into four.
TEST(PrintMarkupText, StringLiteralEscaping) {
  const Case cases[] = {
      {"He said \"hi\"\nBye", "He said \\\"hi\\\"\\nBye"},
      {"line\r\nend", "line\\nend"},
      {"a\\b", "a\\\\b"},
      {"#[*]_ // /* $", "#[*]_ // /* $"},
      {"\\\"", "\\\\\\\""},
  };
  for (const Case& c : cases) EXPECT_EQ(escape_string_literal(c.in), c.out) << c.in;
}

// The first entry of the list counts even when it is empty: ",serif" gives an empty name, not
// "serif". Trimming covers Unicode spaces such as U+00A0 and U+3000.
TEST(PrintMarkupText, PrimaryFontFamily) {
  const Case cases[] = {
      {"'EB Garamond', serif", "EB Garamond"},
      {" \"Cormorant Garamond\" ", "Cormorant Garamond"},
      {"Georgia", "Georgia"},
      {",serif", ""},
      {"", ""},
      {"\u00a0Lato\u3000, sans-serif", "Lato"},
  };
  for (const Case& c : cases) EXPECT_EQ(primary_font_family(c.in), c.out) << c.in;
}

// Joiners and variation selectors go with their emoji, and the white space left over shrinks to
// one space. The star U+2726 is removed as well, so this must not be run on ornament text that
// should keep it.
TEST(PrintMarkupText, StripEmoji) {
  const Case cases[] = {
      {"My Book \U0001F680\u2728", "My Book"},
      {"Caf\u00e9 \u2764\ufe0f Nights", "Caf\u00e9 Nights"},
      {"  A\n\nB  ", "A B"},
      {"\U0001F468\u200d\U0001F469\u200d\U0001F467 Family", "Family"},
      {"\u2726 Stars \u2726", "Stars"},
      {"Plain", "Plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(strip_emoji(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace folivra
