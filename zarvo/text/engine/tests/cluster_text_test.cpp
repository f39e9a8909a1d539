// The text each glyph of a line stands for: a cluster shaped into several glyphs gives its text
// to them once, each glyph the character its font maps to it, the first without one the rest.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cluster_text.h"
#include "shaping_fixture.h"

namespace zarvo {
namespace {

using test::read_file;

TEST(ClusterText, EachCharacterOfAClusterGoesToOneGlyph) {
  FontSet set;
  set.add_data(Bytes::copy_of(read_file("/usr/share/fonts/opentype/linux-libertine/LinLibertine_R.otf")), "serif.otf");
  set.add_data(Bytes::copy_of(read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")), "sans.ttf");
  set.add_data(Bytes::copy_of(read_file("/usr/share/fonts/truetype/freefont/FreeSerif.ttf")), "free.ttf");
  const FontSetSource source(set);
  const struct {
    const char* name;
    std::string text;
    const char* family;
    bool rtl;
    std::vector<std::string> texts;  // what the glyphs stand for, in ascending byte order
    std::string last = {};           // what the last glyph stands for, where it matters
  } cases[] = {
      // The accent is a form of its own that no character maps to: it takes what the letter
      // leaves.
      {"an accent placed apart", "x\u0301", "linux libertine", false, {"x", "\u0301"}},
      {"a letter and its accent", "x\u0301", "dejavu sans", false, {"x", "\u0301"}},
      {"a letter with two points", "\u05e9\u05b8\u05c1", "dejavu sans", true, {"\u05b8", "\u05c1", "\u05e9"}},
      // The initial form of the letter is no character's glyph: it stands for the letter.
      {"a joined letter and its vowel", "\u0639\u064e\u0644", "dejavu sans", true, {"\u0639", "\u0644", "\u064e"}},
      {"a ligature", "office", "linux libertine", false, {"c", "e", "ffi", "o"}},
      // The vowel is drawn as a ring moved ahead of the tone mark and a sign after it: the
      // sign, in its place, stands for the vowel.
      {"a vowel drawn in two pieces", "\u0e19\u0e49\u0e33", "freeserif", false, {"\u0e19", "\u0e33", "\u0e49"}, "\u0e33"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SpanMap spans;
    spans.push(static_cast<std::uint32_t>(c.text.size()), Span::detached());
    FontPins pins;  // (keeps the glyphs' fonts while their ranges are read)
    const ShapeContext ctx{source, spans, nullptr, &pins};
    TextStyle style;
    style.families = {c.family};
    const ShapedRun run = shape_text(ctx, 0, c.text, style, c.rtl);
    ASSERT_FALSE(run.glyphs().empty());
    for (const RunGlyph& g : run.glyphs()) ASSERT_NE(g.glyph_id, 0) << "the font lacks a glyph";
    const std::vector<GlyphTextRange> ranges = glyph_text_ranges(run.glyphs(), run.text, run.base);
    ASSERT_EQ(ranges.size(), run.glyphs().size());
    std::vector<std::string> texts;
    for (const GlyphTextRange& r : ranges) {
      ASSERT_LE(r.start, r.end);
      ASSERT_LE(r.end, c.text.size());
      if (r.end > r.start) texts.push_back(c.text.substr(r.start, r.end - r.start));
    }
    if (!c.last.empty()) {
      const GlyphTextRange& r = ranges.back();
      EXPECT_EQ(c.text.substr(r.start, r.end - r.start), c.last);
    }
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, c.texts);
  }
}

}  // namespace
}  // namespace zarvo
