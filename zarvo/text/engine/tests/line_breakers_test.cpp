#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "zarvo/text/engine/line_breakers.h"

namespace zarvo {
namespace {

// A paragraph model without fonts: every character is 1 pt wide; a space stretches by half
// and shrinks by a third of its width and is justifiable; lines may end after a space, at a
// '|' (a hyphen point, which stands for nothing and adds a 1 pt hyphen) and at the end. With
// `emergency`, a piece too wide for the measure may break after a '_' (a hyphenation point that
// only an emergency uses; it stands for nothing either) and between any two characters.
class ModelSource final : public LineSource {
 public:
  ModelSource(std::string text, bool justify, double size = 10) : text_(std::move(text)), justify_(justify), size_(size) {}
  std::size_t text_len() const override { return text_.size(); }
  bool justify() const override { return justify_; }
  Abs font_size() const override { return Abs::points(size_); }
  void for_each_opportunity(FunctionRef<void(std::size_t, BreakKind)> consumer) const override {
    for (std::size_t i = 0; i < text_.size(); ++i) {
      if (text_[i] == '|') consumer(i + 1, BreakKind::Hyphen);
      else if (text_[i] == '\n') consumer(i + 1, BreakKind::Mandatory);
      else if (text_[i] == ' ' && i + 1 < text_.size()) consumer(i + 1, BreakKind::Optional);
    }
    if (!text_.empty()) consumer(text_.size(), BreakKind::Mandatory);
  }
  LineMeasure measure(std::size_t start, std::size_t end, BreakKind kind) const override {
    ++calls;
    std::string line = text_.substr(start, end - start);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\n')) line.pop_back();
    LineMeasure m;
    for (char c : line) {
      if (c == '|' || c == '_') continue;
      m.width = m.width + Abs::points(1);
      if (c == ' ') {
        m.stretchability = m.stretchability + Abs::points(0.5);
        m.shrinkability = m.shrinkability + Abs::points(1.0 / 3);
        ++m.justifiables;
      }
    }
    if (kind == BreakKind::Hyphen) m.width = m.width + Abs::points(1);
    m.justified = justify_ && end < text_.size() && kind != BreakKind::Mandatory;
    m.ends_in_dash = kind == BreakKind::Hyphen || (!line.empty() && line.back() == '-');
    return m;
  }
  void for_each_emergency_break(std::size_t start, std::size_t end, EmergencyBreaks which,
                                FunctionRef<void(std::size_t, BreakKind)> consumer) const override {
    if (!emergency) return;
    for (std::size_t i = start + 1; i < end; ++i) {
      if (which == EmergencyBreaks::Graphemes) consumer(i, BreakKind::Optional);
      else if (text_[i - 1] == '_') consumer(i, BreakKind::Hyphen);
    }
  }
  // Every character is at least as wide as nothing: a later start never widens a line.
  bool narrows(std::size_t, std::size_t, std::size_t, BreakKind) const override { return narrowing; }
  std::vector<std::string> lines(const std::vector<LineBreak>& breaks) const {
    std::vector<std::string> out;
    for (const LineBreak& b : breaks) out.push_back(text_.substr(b.start, b.end - b.start));
    return out;
  }
  mutable std::size_t calls = 0;
  bool narrowing = false;
  bool emergency = false;

 private:
  std::string text_;
  bool justify_;
  double size_;
};

using Lines = std::vector<std::string>;

TEST(LineBreakers, FirstFitTakesTheLastOpportunityThatFits) {
  ModelSource p("aaa bb cccc d eeeee", false);
  EXPECT_EQ(p.lines(break_first_fit(p, Abs::points(8))), (Lines{"aaa bb ", "cccc d ", "eeeee"}));
  // A mandatory break ends a line whatever fits.
  ModelSource m("aa\nbb cc", false);
  EXPECT_EQ(m.lines(break_first_fit(m, Abs::points(100))), (Lines{"aa\n", "bb cc"}));
  // A word wider than the measure stands alone on an overfull line.
  ModelSource w("a bbbbbbbbbbbb c", false);
  EXPECT_EQ(w.lines(break_first_fit(w, Abs::points(5))), (Lines{"a ", "bbbbbbbbbbbb ", "c"}));
}

TEST(LineBreakers, HandCheckedThreeLineParagraph) {
  // Width 9: "aaaa bbbb" fits exactly twice (ratio 0, cost 0.01²), the final "ee" starts at
  // the last opportunity (runt: (0 + 0.5 + 0.01)²).
  ModelSource p("aaaa bbbb cccc dddd ee", true);
  const Abs width = Abs::points(9);
  const auto breaks = break_total_fit(p, width);
  ASSERT_EQ(p.lines(breaks), (Lines{"aaaa bbbb ", "cccc dddd ", "ee"}));
  double total = 0;
  for (std::size_t i = 0; i < breaks.size(); ++i) {
    const bool last = i + 1 == breaks.size();
    total += line_cost(p.measure(breaks[i].start, breaks[i].end, breaks[i].kind), width, p.font_size(), true,
                       breaks[i].kind == BreakKind::Mandatory, last, breaks[i].kind)
                 .cost;
  }
  EXPECT_NEAR(total, 0.0001 + 0.0001 + 0.2601, 1e-12);
}

TEST(LineBreakers, CostTable) {
  struct Case {
    double width, stretch, shrink;
    std::size_t justifiables;
    bool justified, final, runt;
    BreakKind kind;
    double available;
    double want;
    bool overfull;
  };
  const Case cases[] = {
      // Stretch by half its stretchability: (0.5³ + 0.01)².
      {9, 2, 1, 4, true, false, false, BreakKind::Optional, 10, std::pow(0.125 + 0.01, 2), false},
      // Beyond the stretchability: 1 + extra per glyph / half the size = 1 + (2 - 1) / 1 / 5.
      {8, 1, 1, 1, true, false, false, BreakKind::Optional, 10, std::pow(std::pow(1.2, 3) + 0.01, 2), false},
      // A hyphen line pays 0.5 before squaring.
      {10, 1, 1, 1, true, false, false, BreakKind::Hyphen, 10, std::pow(0.5 + 0.01, 2), false},
      // Shrinking past the shrinkability is overfull.
      {12, 1, 1, 1, true, false, false, BreakKind::Optional, 10, std::pow(kOverfullCost + 0.01, 2), true},
      // A final unjustified line that only stretches costs nothing; one that shrinks does.
      {5, 1, 1, 1, false, true, false, BreakKind::Mandatory, 10, 0.0001, false},
      {10.5, 1, 1, 1, false, true, false, BreakKind::Mandatory, 10, std::pow(0.125 + 0.01, 2), false},
  };
  for (const Case& c : cases) {
    LineMeasure m{Abs::points(c.width), Abs::points(c.stretch), Abs::points(c.shrink), c.justifiables, c.justified,
                  false};
    const LineCost got = line_cost(m, Abs::points(c.available), Abs::points(10), true, c.final, c.runt, c.kind);
    EXPECT_NEAR(got.cost, c.want, 1e-9 * c.want) << c.width;
    EXPECT_EQ(got.overfull, c.overfull) << c.width;
  }
}

TEST(LineBreakers, TextSizeZeroGivesFiniteCosts) {
  LineMeasure m{Abs::points(1), Abs::zero(), Abs::zero(), 0, true, false};
  const LineCost c = line_cost(m, Abs::points(100), Abs::zero(), true, false, false, BreakKind::Optional);
  EXPECT_TRUE(std::isfinite(c.cost));
  const LineCost n = line_cost(LineMeasure{}, Abs::zero(), Abs::zero(), true, false, false, BreakKind::Optional);
  EXPECT_DOUBLE_EQ(n.cost, 0.0001);  // 0/0 counts as 0
  ModelSource p("aa bb cc dd", true, 0);
  EXPECT_EQ(p.lines(break_total_fit(p, Abs::points(5))).size(), 2u);
}

// Fractional spacing and boxes take whatever a line leaves: a line holding them never pays for
// stretching, however short, but it still cannot shrink past its glyphs.
TEST(LineBreakers, FractionalItemsCountAsStretch) {
  LineMeasure short_line{Abs::points(20), Abs::points(1), Abs::points(1), 2, true, false, 1.0};
  EXPECT_DOUBLE_EQ(line_cost(short_line, Abs::points(100), Abs::points(10), true, false, false, BreakKind::Optional).cost,
                   0.0001);
  short_line.fr = 0;
  EXPECT_GT(line_cost(short_line, Abs::points(100), Abs::points(10), true, false, false, BreakKind::Optional).cost,
            1000.0);
  const LineMeasure wide{Abs::points(120), Abs::points(1), Abs::points(1), 2, true, false, 2.0};
  EXPECT_TRUE(line_cost(wide, Abs::points(100), Abs::points(10), true, false, false, BreakKind::Optional).overfull);
}

// The optimised breaker's own measure of a set of lines.
double path_cost(const ModelSource& p, const std::vector<LineBreak>& breaks, Abs width) {
  double total = 0;
  bool prev_dash = false;
  for (std::size_t i = 0; i < breaks.size(); ++i) {
    const LineBreak& b = breaks[i];
    const LineMeasure m = p.measure(b.start, b.end, b.kind);
    const bool eof = b.end == p.text_len();
    const bool runt = eof && i > 0 && [&] {
      std::size_t last_opp = 0;
      p.for_each_opportunity([&](std::size_t end, BreakKind) {
        if (end < p.text_len()) last_opp = end;
      });
      return b.start == last_opp;
    }();
    total += line_cost(m, width, p.font_size(), p.justify(), b.kind == BreakKind::Mandatory || eof, runt, b.kind).cost;
    if (m.ends_in_dash && prev_dash) total += kConsecutiveDashPenalty;
    prev_dash = m.ends_in_dash;
  }
  return total;
}

TEST(LineBreakers, TotalFitNeverCostsMoreThanFirstFit) {
  const char* texts[] = {
      "aa bb cc dd ee ff gg hh ii jj kk ll mm",
      "the quick brown fox jumps over the lazy dog and runs far away",
      "a bb ccc dddd eeeee ffffff ggggggg hh i jjj",
      "aaa|aa bbb|bb cc|ccc dd ee|eee ff",
  };
  int differing = 0;
  for (const char* text : texts) {
    ModelSource p(text, true);
    for (double w : {9.0, 12.0, 17.0}) {
      const Abs width = Abs::points(w);
      const auto first = break_first_fit(p, width);
      const auto total = break_total_fit(p, width);
      EXPECT_LE(path_cost(p, total, width), path_cost(p, first, width) + 1e-9) << text << " @" << w;
      differing += first != total;
    }
  }
  EXPECT_GT(differing, 0);
  // A ragged paragraph with the optimised breaker balances too: no line is overfull.
  ModelSource r("aaaa bb cc dd eeee ffff", false);
  for (const LineBreak& b : break_total_fit(r, Abs::points(11)))
    EXPECT_LE(r.measure(b.start, b.end, b.kind).width.pt.get(), 11.0);
}

// Skipping the lines that can only cost more than one already too short changes nothing but
// the number of lines measured.
TEST(LineBreakers, SkippingHopelessLinesKeepsTheBreaks) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += std::string(1 + (i * 7) % 9, 'a' + i % 26) + ((i % 5 == 2) ? "|x " : " ");
  text += "end";
  ModelSource plain(text, true);
  ModelSource skipping(text, true);
  skipping.narrowing = true;
  for (double w : {8.0, 13.0, 21.0, 34.0, 55.0}) {
    EXPECT_EQ(break_total_fit(skipping, Abs::points(w)), break_total_fit(plain, Abs::points(w))) << w;
  }
  EXPECT_LT(skipping.calls, plain.calls * 3 / 4);
}

TEST(LineBreakers, OverfullWordStillGivesEveryLine) {
  ModelSource p("a bbbbbbbbbbbb c", true);
  const auto breaks = break_total_fit(p, Abs::points(5));
  ASSERT_FALSE(breaks.empty());
  EXPECT_EQ(breaks.front().start, 0u);
  EXPECT_EQ(breaks.back().end, p.text_len());
  for (std::size_t i = 1; i < breaks.size(); ++i) EXPECT_EQ(breaks[i].start, breaks[i - 1].end);
}

// A piece wider than the measure is broken at its hyphenation points, and a part still too wide
// between any two characters; pieces that fit are never broken, though they leave a short line.
TEST(LineBreakers, OnlyAPieceWiderThanTheMeasureIsBrokenInside) {
  struct Case {
    const char* text;
    double width;
    Lines first_fit;
  };
  const Case cases[] = {
      // No hyphenation point: the long word fills each line, the short one before it stays whole.
      {"a bbbbbbbbbbbb c", 5, {"a bbb", "bbbbb", "bbbb ", "c"}},
      // Its hyphenation points first (each part with its hyphen fits).
      {"a bbbb_bbbb_bbbb c", 6, {"a ", "bbbb_", "bbbb_", "bbbb c"}},
      // A part between two points that is still too wide is broken between characters.
      {"bb_bbbbbbbbb cc", 4, {"bb_bb", "bbbb", "bbb ", "cc"}},
      // Nothing is wider than the measure: the lines are those without emergencies.
      {"aaaa bbbb cccc", 5, {"aaaa ", "bbbb ", "cccc"}},
  };
  for (const Case& c : cases) {
    ModelSource ragged(c.text, false);
    ragged.emergency = true;
    EXPECT_EQ(ragged.lines(break_first_fit(ragged, Abs::points(c.width))), c.first_fit) << c.text;
    // The optimised breaker, justified or not, finds lines that all fit too.
    for (bool justify : {false, true}) {
      ModelSource p(c.text, justify);
      p.emergency = true;
      const auto breaks = break_total_fit(p, Abs::points(c.width));
      ASSERT_FALSE(breaks.empty());
      EXPECT_EQ(breaks.back().end, p.text_len());
      for (const LineBreak& b : breaks)
        EXPECT_LE(p.measure(b.start, b.end, b.kind).width.pt.get(), c.width + 1e-9) << c.text << " " << justify;
    }
  }
}

// Lines of their own measure (the lines beside a drop cap): each breaker fills every line to its
// own width, and the lines below them to the full one.
TEST(LineBreakers, LinesAfterTheFirstMayBeNarrower) {
  const LineWidths widths(Abs::points(11), Abs::points(5), 2);
  ModelSource ragged("aaa bbb ccc ddd eee fff ggg hhh", false);
  EXPECT_EQ(ragged.lines(break_first_fit(ragged, widths)),
            (Lines{"aaa bbb ccc ", "ddd ", "eee ", "fff ggg hhh"}));
  ModelSource justified("aaa bbb ccc ddd eee fff ggg hhh", true);
  const auto breaks = break_total_fit(justified, widths);
  for (std::size_t i = 0; i < breaks.size(); ++i)
    EXPECT_LE(justified.measure(breaks[i].start, breaks[i].end, breaks[i].kind).width.pt.get(),
              widths.of(i).pt.get() + 1e-9) << i;
  EXPECT_EQ(breaks.size(), 4u);
}

TEST(LineBreakers, ConsecutiveHyphensArePenalised) {
  // Two hyphenated lines in a row cost 0.3 more; the breaker prefers to avoid them when the
  // widths allow.
  LineMeasure dash{Abs::points(10), Abs::points(1), Abs::points(1), 1, true, true};
  const double one = line_cost(dash, Abs::points(10), Abs::points(10), true, false, false, BreakKind::Hyphen).cost;
  EXPECT_NEAR(one, std::pow(0.51, 2), 1e-12);
  ModelSource p("aaa|aaa bbb|bbb ccc", true);
  const auto lines = p.lines(break_total_fit(p, Abs::points(8)));
  int hyphen_lines = 0;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) hyphen_lines += lines[i].back() == '|';
  EXPECT_LE(hyphen_lines, 1);
}

TEST(LineBreakers, InfiniteWidthEndsLinesOnlyAtHardBreaksWithoutMeasuring) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "word ";
  text += "\nend";
  for (bool justify : {false, true}) {
    ModelSource p(text, justify);
    const auto breaks = linebreak_paragraph(p, std::nullopt, abs_inf());
    ASSERT_EQ(breaks.size(), 2u);
    EXPECT_EQ(breaks[0].end, text.size() - 3);
    EXPECT_EQ(p.calls, 0u);
  }
}

TEST(LineBreakers, LongParagraphStaysNearLinear) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += (i % 3 ? "word " : "longer ");
  ModelSource p(text, true);
  const auto breaks = break_total_fit(p, Abs::points(60));
  EXPECT_GT(breaks.size(), 100u);
  // Candidates per opportunity stay bounded by what fits on a line, not by the paragraph.
  EXPECT_LT(p.calls, 5000u * 30);
}

TEST(LineBreakers, EqualCostsGoToTheLaterPredecessor) {
  // Two lines "aa " and "aa" of width 2 in a measure of 2, or one line "aa aa" overfull: the
  // equal-cost ties resolve to the later start, so the paragraph breaks into two lines.
  ModelSource p("aa aa", false);
  EXPECT_EQ(p.lines(break_total_fit(p, Abs::points(2))), (Lines{"aa ", "aa"}));
}

}  // namespace
}  // namespace zarvo
