#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zarvo/text/engine/bidi.h"
#include "zarvo/text/engine/break_opportunities.h"
#include "zarvo/text/engine/hyphenation.h"
#include "zarvo/text/engine/utf16_text.h"
#include "word_map.h"

namespace zarvo {
namespace {

// A paragraph of one text item, its language and hyphenation agreed by every child.
class PlainSource final : public BreakSource {
 public:
  PlainSource(std::string text, std::optional<std::string> lang, std::optional<bool> hyphenate)
      : text_(std::move(text)), lang_(std::move(lang)), hyphenate_(hyphenate) {}
  std::string_view text() const override { return text_; }
  std::optional<std::string_view> lang() const override {
    return lang_ ? std::optional<std::string_view>(*lang_) : std::nullopt;
  }
  std::optional<bool> hyphenate() const override { return hyphenate_; }
  std::optional<std::string_view> lang_at(std::size_t) const override { return lang(); }
  std::optional<bool> hyphenate_at(std::size_t) const override { return hyphenate_.value_or(false); }

 private:
  std::string text_;
  std::optional<std::string> lang_;
  std::optional<bool> hyphenate_;
};

using Opp = std::pair<std::size_t, BreakKind>;

std::vector<Opp> opportunities(const BreakSource& source) {
  std::vector<Opp> out;
  for_each_break_opportunity(source, [&](std::size_t end, BreakKind kind) { out.emplace_back(end, kind); });
  return out;
}

// The text split at every opportunity, with "|" for optional, "!" for mandatory and "-" for
// hyphen breaks.
std::string marked(const std::string& text, std::optional<std::string> lang, std::optional<bool> hyphenate) {
  PlainSource source(text, std::move(lang), hyphenate);
  std::string out;
  std::size_t at = 0;
  for (auto [end, kind] : opportunities(source)) {
    out += text.substr(at, end - at);
    out += kind == BreakKind::Optional ? "|" : kind == BreakKind::Mandatory ? "!" : "-";
    at = end;
  }
  return out;
}

TEST(BreakOpportunities, UnicodeLineBreakTable) {
  struct Case {
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {"", ""},
      {"a", "a!"},
      {"hello world", "hello |world!"},
      {"one\ntwo", "one\n!two!"},
      {"one\r\ntwo", "one\r\n!two!"},
      {"a\u2028b", "a\u2028!b!"},
      {"a\u0085b", "a\u0085!b!"},
      // No break after a no-break space, a word joiner or a zero width joiner.
      {"a\u00a0b c", "a\u00a0b |c!"},
      {"a\u2060 b", "a\u2060 |b!"},
      // Strict rules: no break before a closing punctuation or after an opening one.
      {"(a) b.", "(a) |b.!"},
      {"well-known", "well-|known!"},
      {"end ", "end !"},
      // The bidi controls that imported documents bring are word spaces here.
      {"a\x1c" "b\x1d" "c\x1e" "d", "a\x1c|b\x1d|c\x1e|d!"},
      {"\ufffc x", "\ufffc |x!"},
  };
  for (const Case& c : cases) EXPECT_EQ(marked(c.text, std::nullopt, false), c.want) << c.text;
}

TEST(BreakOpportunities, HyphenationTable) {
  struct Case {
    const char* lang;
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {"en", "hyphenation", "hy-phen-ation!"},
      // English leaves at least three letters after a break.
      {"en", "a computer.", "a |com-puter.!"},
      {"de", "Silbentrennung", "Sil-ben-tren-nung!"},
      {"de", "Häuser", "Häu-ser!"},
      {"fr", "hyphénation", "hy-phé-na-tion!"},
      {"fr", "extraordinaire", "ex-tra-or-di-naire!"},
      // Unknown or three-letter codes give none.
      {"xx", "hyphenation", "hyphenation!"},
      {"eng", "hyphenation", "hyphenation!"},
      // Quotes and punctuation around a word do not hide it from the patterns.
      {"en", "\u201chyphenation,\u201d", "\u201chy-phen-ation,\u201d!"},
  };
  for (const Case& c : cases) EXPECT_EQ(marked(c.text, c.lang, true), c.want) << c.lang << " " << c.text;
  // Off: no hyphen points at all.
  EXPECT_EQ(marked("hyphenation", "en", false), "hyphenation!");
}

TEST(BreakOpportunities, HyphenNeverAfterGlue) {
  // A word joiner inside a word keeps its neighbours together.
  const std::string text = "hyphen\u2060ation";
  EXPECT_EQ(marked(text, "en", true).find("n\u2060-"), std::string::npos);
}

TEST(BreakOpportunities, PerItemHyphenationWhenChildrenDisagree) {
  class Mixed final : public BreakSource {
   public:
    std::string_view text() const override { return "hyphenation hyphenation"; }
    std::optional<std::string_view> lang() const override { return "en"; }
    std::optional<bool> hyphenate() const override { return std::nullopt; }
    std::optional<std::string_view> lang_at(std::size_t) const override { return "en"; }
    // Only the second word's text hyphenates.
    std::optional<bool> hyphenate_at(std::size_t b) const override { return b >= 12; }
  } source;
  std::vector<Opp> hyphens;
  for (auto o : opportunities(source))
    if (o.second == BreakKind::Hyphen) hyphens.push_back(o);
  ASSERT_FALSE(hyphens.empty());
  for (auto [end, kind] : hyphens) EXPECT_GT(end, 12u);
}

TEST(BreakOpportunities, LinkBreaks) {
  // After "://" the link text breaks before each word; the segmenter's own opportunities
  // inside the link are dropped.
  EXPECT_EQ(marked("see https://example.com/path/more and", std::nullopt, false),
            "see |https://|example.|com/|path/|more |and!");
  std::vector<std::size_t> at;
  link_break_opportunities("abcdefghijklmnopqrst/x", [&](std::size_t p) { at.push_back(p); });
  // A piece of 16 bytes or more breaks after every character.
  EXPECT_EQ(at.size(), 21u);
  at.clear();
  link_break_opportunities("f(x)/y", [&](std::size_t p) { at.push_back(p); });
  // Never right after an opener.
  for (std::size_t p : at) EXPECT_NE(p, 2u);
}

TEST(Bidi, LevelsParagraphsAndVisualRuns) {
  // "abc ", Hebrew alef-bet-gimel, " def".
  const std::string text = "abc \u05d0\u05d1\u05d2 def";
  BidiAnalysis bidi(text, BaseDirection::Ltr);
  ASSERT_EQ(bidi.paragraphs().size(), 1u);
  EXPECT_EQ(bidi.paragraphs()[0].level, 0);
  EXPECT_EQ(bidi.level_at(0), 0);
  EXPECT_EQ(bidi.level_at(4), 1);
  EXPECT_EQ(bidi.level_at(9), 1);
  EXPECT_EQ(bidi.level_at(10), 0);
  const auto runs = bidi.visual_runs(0, text.size());
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[1].start, 4u);
  EXPECT_EQ(runs[1].end, 10u);
  EXPECT_TRUE(runs[1].rtl());

  // A right-to-left paragraph: its base level, and its first run is the rightmost text.
  BidiAnalysis rtl("\u05d0\u05d1 abc", BaseDirection::Auto);
  EXPECT_EQ(rtl.paragraphs()[0].level, 1);
  const auto rruns = rtl.visual_runs(0, rtl.text().size());
  ASSERT_EQ(rruns.size(), 2u);
  EXPECT_EQ(rruns[0].start, 5u);  // "abc" is leftmost
}

// Left-to-right text without a right-to-left letter, Arabic digit, control or separator is
// answered without the Unicode library; anything else still goes through it.
TEST(Bidi, PlainLeftToRightTextAndWhatLeavesLevelZero) {
  struct Case {
    const char* text;
    BaseDirection base;
    std::vector<std::uint8_t> distinct;  // the levels the text's bytes take, in order of first use
  };
  const Case cases[] = {
      {"caf\u00e9 \u2014 \u201cquoted,\u201d 1,234.5% \u00b7 na\u0308ive", BaseDirection::Ltr, {0}},
      {"123 + ... !", BaseDirection::Auto, {0}},
      {"abc \u0661\u0662", BaseDirection::Ltr, {0, 2}},   // Arabic digits
      {"abc \u200f!", BaseDirection::Ltr, {0, 1}},        // a right-to-left mark alone
      {"abc \u2067x\u2069", BaseDirection::Ltr, {0, 2}},   // a right-to-left isolate
      {"abc", BaseDirection::Rtl, {2}},
  };
  for (const Case& c : cases) {
    BidiAnalysis bidi(c.text, c.base);
    std::vector<std::uint8_t> seen;
    for (std::uint8_t level : bidi.levels())
      if (std::find(seen.begin(), seen.end(), level) == seen.end()) seen.push_back(level);
    EXPECT_EQ(seen, c.distinct) << c.text;
    EXPECT_EQ(bidi.paragraphs().size(), 1u) << c.text;
  }
}

TEST(Bidi, SeparatorsSplitParagraphsButTheDocumentControlsDoNot) {
  BidiAnalysis two("ab\ncd", BaseDirection::Ltr);
  ASSERT_EQ(two.paragraphs().size(), 2u);
  EXPECT_EQ(two.paragraphs()[0].end, 3u);
  BidiAnalysis sep("ab\u2028cd", BaseDirection::Ltr);
  EXPECT_EQ(sep.paragraphs().size(), 1u);
  // U+001C–U+001E from imported documents stay inside one paragraph, and a line across them
  // orders without failing.
  const std::string text = "\u05d0\x1c" "b\x1d\u05d1\x1e" "c";
  BidiAnalysis controls(text, BaseDirection::Rtl);
  EXPECT_EQ(controls.paragraphs().size(), 1u);
  std::size_t covered = 0;
  for (const VisualRun& r : controls.visual_runs(0, text.size())) covered += r.end - r.start;
  EXPECT_EQ(covered, text.size());
  // A line that crosses a real paragraph separator is ordered per paragraph.
  BidiAnalysis mixed("\u05d0\n\u05d1", BaseDirection::Ltr);
  covered = 0;
  for (const VisualRun& r : mixed.visual_runs(0, mixed.text().size())) covered += r.end - r.start;
  EXPECT_EQ(covered, mixed.text().size());
}

TEST(Utf16Text, OffsetsMapBothWays) {
  const std::string text = "a\u00e9\U0001F600b";  // 1 + 2 + 4 + 1 bytes; 1 + 1 + 2 + 1 units
  Utf16Text u(text);
  EXPECT_EQ(u.length(), 5);
  EXPECT_EQ(u.to_utf16(1), 1);
  EXPECT_EQ(u.to_utf16(3), 2);
  EXPECT_EQ(u.to_utf16(7), 4);
  EXPECT_EQ(u.to_utf8(2), 3u);
  EXPECT_EQ(u.to_utf8(3), 3u);  // the trailing surrogate
  EXPECT_EQ(u.to_utf8(5), text.size());
  // Invalid bytes do not throw the map off.
  Utf16Text bad("a\xff" "b");
  EXPECT_EQ(bad.length(), 3);
  EXPECT_EQ(bad.to_utf8(2), 2u);
  Utf16Text cut("ab\xf0\x9f");  // a four-byte sequence cut short at the end
  EXPECT_EQ(cut.length(), 3);
  EXPECT_EQ(cut.data()[2], u'\uFFFD');
  EXPECT_EQ(cut.to_utf16(3), 2);
  // The information separators are analysed as spaces; a continuation byte maps to the unit
  // of its character.
  Utf16Text separators("a\x1d\u00e9\x1c");
  EXPECT_EQ(std::u16string_view(separators.data(), separators.length()), u"a \u00e9 ");
  EXPECT_EQ(separators.to_utf16(3), 2);
  EXPECT_EQ(separators.to_utf8(3), 4u);
  // The same in a text long enough to be read eight bytes at a time around the letter.
  Utf16Text longer("abcdefg\x1ehijklmn\u00e9opqrstuvwxyz");
  EXPECT_EQ(std::u16string_view(longer.data(), longer.length()), u"abcdefg hijklmn\u00e9opqrstuvwxyz");
  EXPECT_EQ(longer.to_utf16(17), 16);
  EXPECT_EQ(longer.to_utf16(16), 15);
  EXPECT_EQ(longer.to_utf8(15), 15u);
  EXPECT_EQ(longer.to_utf8(16), 17u);
  EXPECT_EQ(longer.to_utf8(longer.length()), 29u);
}

// The word memories' table keeps every word through its growth, tells words apart that share
// a prefix, and starts afresh when cleared.
TEST(WordMap, FindsWhatWasInsertedThroughGrowth) {
  WordMap<std::size_t> map;
  std::vector<std::string> words;
  for (std::size_t i = 0; i < 2000; ++i) words.push_back("w" + std::to_string(i) + (i % 3 ? " " : ""));
  for (std::size_t i = 0; i < words.size(); ++i) {
    EXPECT_EQ(map.find(words[i]), nullptr) << words[i];
    EXPECT_EQ(map.insert(words[i], i), i);
  }
  EXPECT_EQ(map.size(), words.size());
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::size_t* found = map.find(words[i]);
    ASSERT_NE(found, nullptr) << words[i];
    EXPECT_EQ(*found, i);
  }
  EXPECT_EQ(map.find("w3 "), nullptr);  // "w3" is there, without the space
  EXPECT_EQ(map.find(""), nullptr);
  map.clear();
  EXPECT_EQ(map.size(), 0u);
  EXPECT_EQ(map.find(words[0]), nullptr);
  EXPECT_EQ(map.insert(words[0], 7u), 7u);
  EXPECT_EQ(*map.find(words[0]), 7u);
}

TEST(Hyphenation, KnowsTheEmbeddedLanguages) {
  for (const char* lang : {"en", "de", "fr"}) EXPECT_TRUE(hyphenation_knows(lang)) << lang;
  EXPECT_FALSE(hyphenation_knows("zz"));
  EXPECT_TRUE(hyphenation_points("a", "en").empty());
  EXPECT_TRUE(hyphenation_points(std::string(1000, 'a'), "en").empty());
}

}  // namespace
}  // namespace zarvo
