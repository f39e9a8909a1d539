/*
 * Checks how numbering patterns are parsed, applied to counter values and turned back into text,
 * and how each counting system writes single numbers. Two helpers carry the pattern cases: one
 * parses the text, the other builds on it to apply a whole list of numbers. The tests then go from
 * full patterns to single levels, the parsed pieces, the systems by themselves, and last the
 * limits beyond which a system gives plain digits.
 */
#include "zarvo/foundations/numbering.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace zarvo {
namespace {

// A parse failure is recorded without ending the test: the caller goes on with an empty pattern,
// so the remaining table rows still run.
NumberingPattern parse(std::string_view text) {
  auto pattern = numbering_pattern_from_str(text);
  EXPECT_TRUE(pattern.has_value()) << text;
  return pattern ? *pattern : NumberingPattern{};
}

// Trimming is a flag of the parsed pattern, not part of its text, so it is set after parsing. The
// text is copied out before the applied result goes away.
std::string apply(std::string_view text, std::vector<std::uint64_t> numbers, bool trimmed = false) {
  NumberingPattern pattern = parse(text);
  pattern.trimmed = trimmed;
  return std::string(numbering_pattern_apply(pattern, numbers).view());
}

TEST(NumberingPattern, AppliesTheTableOfPatterns) {
  struct Case {
    std::string_view pattern;
    std::vector<std::uint64_t> numbers;
    std::string_view want;
  };
  // With more numbers than pieces, the last piece repeats with its prefix: "(1)" on 3 and 4 gives
  // "(3(4)", the suffix coming once. A piece without a prefix is separated by the suffix instead,
  // hence "1)2)". Letters have no zero digit, so 27 is 26 + 1, "aa". An overline multiplies a
  // Roman numeral by 1000, and 9000 is written as 5000 + 4000. Hebrew 15 and 16 are 9 + 6 and 9 +
  // 7.
  const Case cases[] = {
      {"1.1", {2}, "2"},
      {"1.1", {2, 3}, "2.3"},
      {"1.1", {2, 3, 4}, "2.3.4"},
      {"1.1)", {1, 2, 3}, "1.2.3)"},
      {"1.a.i", {1, 2}, "1.b"},
      {"I – 1", {12, 2}, "XII – 2"},
      {"(1)", {3, 4}, "(3(4)"},
      {"1)", {1, 2}, "1)2)"},
      {"1.", {}, "."},
      {"10", {7}, "70"},
      {"a", {0}, "-"},
      {"a", {27}, "aa"},
      {"A", {28}, "AB"},
      {"i", {0}, "N"},
      {"I", {1994}, "MCMXCIV"},
      {"I", {4000}, "I\u0305V\u0305"},
      {"I", {9000}, "V\u0305I\u0305V\u0305"},
      {"*", {7}, "**"},
      {"\u05D0", {5}, "\u05D4\u05F3"},
      {"\u05D0", {15}, "\u05D8\u05F4\u05D5"},
      {"\u05D0", {16}, "\u05D8\u05F4\u05D6"},
      {"あ", {47}, "ああ"},
      {"い", {48}, "いい"},
      {"ㄱ", {15}, "ㄱㄱ"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(apply(c.pattern, c.numbers), c.want) << c.pattern << " on " << c.numbers.size() << " numbers";
  }
}

TEST(NumberingPattern, TrimmedLeavesOutFirstPrefixAndSuffix) {
  EXPECT_EQ(apply("1.", {3}, true), "3");
  EXPECT_EQ(apply("(1)", {3}, true), "3");
  // Only the suffix at the end goes; the one standing between the two numbers stays as their
  // separator.
  EXPECT_EQ(apply("1)", {1, 2}, true), "1)2");
  EXPECT_EQ(apply("(1)", {}, true), "");
  Numbering func_free = numbering_trimmed(Numbering{parse("1.")});
  EXPECT_TRUE(std::get<NumberingPattern>(func_free.v).trimmed);
}

TEST(NumberingPattern, AppliesOneLevel) {
  // The level counts from zero, and one past the last piece uses the last piece. The outer prefix
  // and suffix stay, as in "(c)", but the separators between levels do not: level 1 of "1.a.i" is
  // "b", not ".b".
  EXPECT_EQ(numbering_pattern_apply_kth(parse("(a)"), 2, 3).view(), "(c)");
  EXPECT_EQ(numbering_pattern_apply_kth(parse("1.a.i"), 1, 2).view(), "b");
  EXPECT_EQ(numbering_pattern_apply_kth(parse("1.a.i"), 5, 2).view(), "ii");
}

TEST(NumberingPattern, ParsesAndRendersBack) {
  EXPECT_FALSE(numbering_pattern_from_str("").has_value());
  auto plain = numbering_pattern_from_str("-- ## --");
  ASSERT_FALSE(plain.has_value());
  EXPECT_EQ(plain.error().view(), "invalid numbering pattern");

  // Any counting symbol inside a word starts a piece: the "a" of "Chapter" becomes a letter
  // counter, which leaves "Ch" and "pter " as prefixes.
  const NumberingPattern chapter = parse("Chapter 1");
  ASSERT_EQ(chapter.pieces.size(), 2u);
  EXPECT_EQ(chapter.pieces[0].prefix.view(), "Ch");
  EXPECT_EQ(chapter.pieces[0].kind, NumberingKind::Letter);
  EXPECT_EQ(chapter.pieces[1].prefix.view(), "pter ");
  EXPECT_EQ(chapter.pieces[1].kind, NumberingKind::Arabic);

  const NumberingPattern formal = parse("壹");
  ASSERT_EQ(formal.pieces.size(), 1u);
  EXPECT_EQ(formal.pieces[0].kind, NumberingKind::SimplifiedChinese);
  EXPECT_EQ(formal.pieces[0].letter_case, NumberingCase::Upper);
  // Rendering gives the plain numeral for the formal one, so the upper case is lost and this
  // pattern cannot join the round trips below.
  EXPECT_EQ(numbering_pattern_to_str(formal).view(), "一");

  for (std::string_view text : {"1.a.I)", "(i)", "A - *", "\u05D0.あ.ㄱ"}) {
    EXPECT_EQ(numbering_pattern_to_str(parse(text)).view(), text);
  }
}

TEST(NumberingKind, CountsInEachSystem) {
  struct Case {
    NumberingKind kind;
    NumberingCase letter_case;
    std::uint64_t n;
    std::string_view want;
  };
  using K = NumberingKind;
  constexpr NumberingCase L = NumberingCase::Lower, U = NumberingCase::Upper;
  // Letters: 52 is 1 × 26 + 26, "az", and 703 is 676 + 26 + 1, "aaa". Hebrew 1000 is 400 + 400 +
  // 200, with the mark before the last letter. Roman zero is "N" in lower case too.
  const Case cases[] = {
      {K::Letter, L, 26, "z"},       {K::Letter, L, 52, "az"},         {K::Letter, L, 703, "aaa"},
      {K::Roman, L, 4, "iv"},        {K::Roman, L, 1000000, "m\u0305"}, {K::Roman, U, 0, "N"},
      {K::Roman, L, 0, "N"},         {K::Symbol, L, 6, "\u2016"},      {K::Symbol, L, 0, "-"},
      {K::Hebrew, L, 1, "\u05D0\u05F3"},  {K::Hebrew, L, 11, "\u05D9\u05F4\u05D0"},
      {K::Hebrew, L, 115, "\u05E7\u05D8\u05F4\u05D5"},  {K::Hebrew, L, 800, "\u05EA\u05F4\u05EA"},
      {K::Hebrew, L, 1000, "\u05EA\u05EA\u05F4\u05E8"},
      {K::SimplifiedChinese, L, 0, "零"},  {K::SimplifiedChinese, L, 3, "三"},
      {K::SimplifiedChinese, L, 105, "一百零五"},  {K::SimplifiedChinese, L, 10001, "一万零一"},
      {K::SimplifiedChinese, U, 3, "叁"},  {K::TraditionalChinese, L, 20000, "二萬"},
      {K::TraditionalChinese, U, 2, "貳"},  {K::KoreanSyllable, L, 14, "하"},
      {K::KatakanaAiueo, L, 46, "ン"},  {K::KatakanaIroha, L, 1, "イ"},  {K::KoreanJamo, L, 0, "-"},
      {K::Arabic, L, 0, "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(numbering_kind_apply(c.kind, c.n, c.letter_case).view(), c.want)
        << static_cast<int>(c.kind) << " " << c.n;
  }
}

// Systems whose text grows with the number fall back to digits, so even the largest counter
// value gives a short text.
TEST(NumberingKind, HugeNumbersFallBackToDigits) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(numbering_kind_apply(NumberingKind::Roman, 2000000, NumberingCase::Upper).view(), "2000000");
  // Each overlined letter takes three bytes, one for the letter and two for the combining line, so
  // six bytes hold the first two numerals, 1000000 and 500000.
  EXPECT_EQ(numbering_kind_apply(NumberingKind::Roman, 1999999, NumberingCase::Upper).view().substr(0, 6),
            "M\u0305D\u0305");
  for (NumberingKind kind : {NumberingKind::Roman, NumberingKind::Symbol, NumberingKind::Hebrew}) {
    EXPECT_EQ(numbering_kind_apply(kind, kMax, NumberingCase::Lower).view(), std::to_string(kMax));
  }
  EXPECT_EQ(numbering_kind_apply(NumberingKind::Symbol, 6 * kMaxSymbolRepeats, NumberingCase::Lower).size(),
            3 * kMaxSymbolRepeats);  // ‖ takes three bytes
  // The six symbols repeat once more after every sixth number, so one number further would need
  // one repeat above the limit.
  EXPECT_EQ(numbering_kind_apply(NumberingKind::Symbol, 6 * kMaxSymbolRepeats + 1, NumberingCase::Lower).view(),
            std::to_string(6 * kMaxSymbolRepeats + 1));
  EXPECT_EQ(numbering_kind_apply(NumberingKind::Hebrew, kMaxHebrewNumber + 1, NumberingCase::Lower).view(),
            std::to_string(kMaxHebrewNumber + 1));
  // Bijective and Chinese systems stay short by themselves.
  EXPECT_LT(numbering_kind_apply(NumberingKind::Letter, kMax, NumberingCase::Lower).size(), 20u);
  // These characters take three bytes each, so the bound leaves room for 66 of them, ample for
  // twenty digits with their units.
  EXPECT_LT(numbering_kind_apply(NumberingKind::SimplifiedChinese, kMax, NumberingCase::Lower).size(), 200u);
}

}  // namespace
}  // namespace zarvo
