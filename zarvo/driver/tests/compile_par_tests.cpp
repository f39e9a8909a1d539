// Whole compilations of paragraphs: fractional boxes and spacing in a line, and the line
// report of the developer tool.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "zarvo/driver/compile.h"
#include "zarvo/driver/diagnostics.h"
#include "compile_harness.h"
#include "zarvo/driver/memory_world.h"
#include "zarvo/layout/frame_dump.h"
#include "zarvo/text/font_set.h"

namespace zarvo {
namespace {

using compile_test::Outcome;
using compile_test::run;
using compile_test::test_fonts;

// One item of a page dump: its position, its kind and text, its width.
struct Item {
  double x = 0, y = 0, width = 0;
  std::size_t depth = 0;
  std::string what;  // "text \"...\"" or "group"
};

// The positioned items of a page dump, in order.
std::vector<Item> dump_items(const std::string& dump) {
  std::vector<Item> out;
  std::size_t at = 0;
  while (at < dump.size()) {
    std::size_t eol = dump.find('\n', at);
    if (eol == std::string::npos) eol = dump.size();
    const std::string line = dump.substr(at, eol - at);
    at = eol + 1;
    const std::size_t open = line.find('(');
    if (open == std::string::npos || line.find_first_not_of(' ') != open) continue;
    Item item;
    item.depth = open / 2;
    if (std::sscanf(line.c_str() + open, "(%lfpt, %lfpt)", &item.x, &item.y) != 2) continue;
    const std::size_t close = line.find(") ", open);
    item.what = line.substr(close + 2);
    if (const std::size_t w = item.what.find(" width "); w != std::string::npos)
      item.width = std::atof(item.what.c_str() + w + 7);
    out.push_back(std::move(item));
  }
  return out;
}

// The top-level text items of a one-frame page (a paragraph's lines), with "text" stripped.
std::vector<Item> line_texts(const std::string& dump) {
  std::vector<Item> out;
  for (Item& item : dump_items(dump)) {
    if (item.depth != 2 || !item.what.starts_with("text \"")) continue;
    item.what = item.what.substr(6, item.what.find('"', 6) - 6);
    out.push_back(std::move(item));
  }
  return out;
}

// An outline entry's dot fill: the box of fractional width takes the space between the title
// and the page number, and the entry stays on one line (it used to be given the whole line
// width and pushed the number onto a line of its own).
TEST(CompilePar, FractionalBoxFillsTheGapOfItsLine) {
  Outcome out;
  run(out,
      "#set page(width: 200pt, height: auto, margin: 10pt)\n"
      "Title #box(width: 1fr, repeat[.]) 12\n");
  ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
  const std::string dump = out.dump();
  const std::vector<Item> texts = line_texts(dump);
  ASSERT_EQ(texts.size(), 2u) << dump;
  EXPECT_EQ(texts[0].what, "Title ");
  EXPECT_EQ(texts[1].what, " 12");
  EXPECT_DOUBLE_EQ(texts[0].y, texts[1].y) << dump;
  // The number ends at the right edge of the measure.
  EXPECT_NEAR(texts[1].x + texts[1].width, 190.0, 0.02) << dump;
  // The dots sit between them, filling the gap.
  std::size_t dots = 0;
  double dots_x = 0;
  for (const Item& item : dump_items(dump)) {
    if (item.depth == 2 && item.what == "group") dots_x = item.x;
    if (item.what.starts_with("text \".\"")) ++dots;
  }
  EXPECT_NEAR(dots_x, texts[0].x + texts[0].width, 0.02) << dump;
  EXPECT_GT(dots, 40u) << dump;
}

// Two boxes of 1fr and 2fr share what their line leaves in proportion, and so do fractional
// spacings; a line holding them takes the whole width.
TEST(CompilePar, FractionalItemsShareTheSpaceByTheirWeights) {
  Outcome out;
  run(out,
      "#set page(width: 200pt, height: auto, margin: 10pt)\n"
      "A #box(width: 1fr, layout(s => repr(s.width))) B #box(width: 2fr, layout(s => repr(s.width))) C");
  ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
  const std::string dump = out.dump();
  // The boxes show the widths they were given.
  std::vector<double> widths;
  for (const Item& item : dump_items(dump)) {
    if (item.depth != 4 || !item.what.starts_with("text \"")) continue;
    const std::string text = item.what.substr(6, item.what.find('"', 6) - 6);
    if (text.ends_with("pt")) widths.push_back(std::atof(text.c_str()));
  }
  ASSERT_EQ(widths.size(), 2u) << dump;
  EXPECT_GT(widths[0], 20.0) << dump;
  EXPECT_NEAR(widths[1], 2 * widths[0], 0.02) << dump;
  const std::vector<Item> texts = line_texts(dump);
  ASSERT_EQ(texts.size(), 3u) << dump;
  EXPECT_EQ(texts.back().what, " C");
  EXPECT_NEAR(texts.back().x + texts.back().width, 190.0, 0.02) << dump;

  // Fractional spacing: the gaps between the words are 1 : 3.
  Outcome spacing;
  run(spacing, "#set page(width: 200pt, height: auto, margin: 10pt)\nx#h(1fr)y#h(3fr)z");
  ASSERT_TRUE(spacing.result) << diagnostics_text(spacing.result.error());
  const std::vector<Item> xyz = line_texts(spacing.dump());
  ASSERT_EQ(xyz.size(), 3u) << spacing.dump();
  const double gap1 = xyz[1].x - (xyz[0].x + xyz[0].width);
  const double gap2 = xyz[2].x - (xyz[1].x + xyz[1].width);
  EXPECT_NEAR(gap2, 3 * gap1, 0.05) << spacing.dump();
  EXPECT_NEAR(xyz[2].x + xyz[2].width, 190.0, 0.02);
}

// A long justified entry wraps, and the dots fill what its last line leaves. In a line of mixed
// direction the fill still takes the gap (the number follows the right-to-left run there).
TEST(CompilePar, FractionalBoxesOnWrappedAndMixedDirectionLines) {
  Outcome out;
  run(out,
      "#set page(width: 200pt, height: auto, margin: 10pt)\n"
      "#set par(justify: true)\n"
      "A title long enough that it cannot stand on one line of the outline #box(width: 1fr, repeat[.]) 7\n\n"
      "abc \u05d0\u05d1\u05d2 #box(width: 1fr, repeat[.]) 9\n");
  ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
  const std::string dump = out.dump();
  const std::vector<Item> items = dump_items(dump);
  std::vector<Item> groups;
  for (const Item& item : items)
    if (item.what == "group") groups.push_back(item);
  ASSERT_EQ(groups.size(), 2u) << dump;
  const std::vector<Item> texts = line_texts(dump);
  ASSERT_EQ(texts.size(), 7u) << dump;
  // The justified first line ends at the measure, and so does each line with a fill.
  EXPECT_NEAR(texts[0].x + texts[0].width, 190.0, 0.02) << dump;
  EXPECT_EQ(texts[2].what, " 7");
  EXPECT_NEAR(texts[2].x + texts[2].width, 190.0, 0.02) << dump;
  EXPECT_NEAR(groups[0].x, texts[1].x + texts[1].width, 0.02) << dump;
  EXPECT_EQ(texts[4].what, "9");
  EXPECT_EQ(texts[6].what, "\u05d0\u05d1\u05d2 ");
  EXPECT_NEAR(texts[6].x + texts[6].width, 190.0, 0.02) << dump;
  EXPECT_NEAR(groups[1].x, texts[5].x + texts[5].width, 0.02) << dump;
  EXPECT_GT(texts[6].x - groups[1].x, 100.0) << dump;
}

// The text items of a dump with their positions on the page (the offsets of the groups that
// hold them added), in dump order.
std::vector<Item> placed_texts(const std::string& dump) {
  std::vector<Item> out;
  std::vector<std::pair<double, double>> offsets;  // by depth
  for (Item& item : dump_items(dump)) {
    offsets.resize(item.depth + 1);
    const double x = item.x + (item.depth > 0 ? offsets[item.depth - 1].first : 0);
    const double y = item.y + (item.depth > 0 ? offsets[item.depth - 1].second : 0);
    offsets[item.depth] = {x, y};
    if (!item.what.starts_with("text \"")) continue;
    item.what = item.what.substr(6, item.what.find('"', 6) - 6);
    item.x = x;
    item.y = y;
    out.push_back(std::move(item));
  }
  return out;
}

double x_of(const std::vector<Item>& texts, std::string_view what) {
  for (const Item& t : texts)
    if (t.what == what) return t.x;
  ADD_FAILURE() << "no text " << what;
  return 0;
}

// An inline equation stands as one left-to-right piece among right-to-left words: between two
// Arabic words its glyphs read a + b = c from left to right, in a paragraph whose direction the
// language sets and in one set left to right.
TEST(CompilePar, InlineEquationsStayLeftToRightAmongRightToLeftWords) {
  for (const char* setup : {"#set text(lang: \"ar\")\n", "#set text(lang: \"ar\", dir: ltr)\n",
                            "#set text(dir: ltr)\n"}) {
    SCOPED_TRACE(setup);
    Outcome out;
    run(out, std::string("#set page(width: 300pt, height: auto, margin: 10pt)\n") + setup +
                 "\u0643\u0644\u0645\u0629 $a + b = c$ \u0643\u0644\u0645\u0629\n");
    ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
    const std::string dump = out.dump();
    const std::vector<Item> texts = placed_texts(dump);
    const double a = x_of(texts, "𝑎"), plus = x_of(texts, "+"), b = x_of(texts, "𝑏"), eq = x_of(texts, "="),
                 c = x_of(texts, "𝑐");
    EXPECT_LT(a, plus) << dump;
    EXPECT_LT(plus, b) << dump;
    EXPECT_LT(b, eq) << dump;
    EXPECT_LT(eq, c) << dump;
  }
}

// A right-to-left paragraph takes its first-line indent at its start, on the right: the second
// of two paragraphs ends an indent short of the measure, the first reaches it.
TEST(CompilePar, RightToLeftParagraphsIndentAtTheRight) {
  Outcome out;
  run(out,
      "#set page(width: 200pt, height: auto, margin: 10pt)\n"
      "#set text(dir: rtl)\n#set par(first-line-indent: 2em)\n"
      "\u05d0\u05d1\u05d2\n\n\u05d3\u05d4\u05d5\n");
  ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
  const std::string dump = out.dump();
  const std::vector<Item> texts = placed_texts(dump);
  ASSERT_EQ(texts.size(), 2u) << dump;
  EXPECT_NEAR(texts[0].x + texts[0].width, 190.0, 0.02) << dump;
  EXPECT_NEAR(texts[1].x + texts[1].width, 190.0 - 22.0, 0.02) << dump;
}

// A line overflowing because of an inline box is reported at the box, quoting what it holds.
TEST(CompilePar, OverflowOfABoxIsReportedAtTheBox) {
  Outcome out;
  run(out,
      "#set page(width: 100pt, height: auto, margin: 10pt)\n"
      "#box(width: 120pt)[wide box]\n");
  ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
  ASSERT_EQ(out.tracer.warnings().size(), 1u);
  const Diagnostic& w = out.tracer.warnings()[0];
  EXPECT_FALSE(w.span.is_detached());
  EXPECT_NE(w.message.view().find("\"wide box\""), std::string_view::npos) << w.message.view();
  EXPECT_EQ(w.message.view().find("\uFFFC"), std::string_view::npos) << w.message.view();
}

}  // namespace
}  // namespace zarvo
