#include <gtest/gtest.h>
#include <hb.h>

#include <cmath>

#include "glyph_outline.h"
#include "line_commit.h"
#include "par_driver.h"
#include "par_fixture.h"
#include "paragraph_styles.h"
#include "zarvo/foundations/elements/meta.h"
#include "zarvo/layout/elements/flow.h"
#include "zarvo/text/text_elem.h"
#include "zarvo/text/par_layout.h"
#include "zarvo/text/text_item.h"

namespace zarvo {
namespace {

using test::fonts;
using test::words;

const char* kText =
    "The quick brown fox jumps over the lazy dog while the patient typesetter considers hyphenation, "
    "justification and the many other small decisions that make a paragraph look even and calm on the page.";

struct Laid {
  std::unique_ptr<PreparedPar> par;
  std::vector<ParLine> lines;
};

Laid prepare_and_break(const std::vector<Content>& children, const StyleChain& chain, Abs width) {
  Engine engine;
  auto par = prepare_paragraph(engine, fonts(), PrepareInput{children, &chain, false, Size{{width, abs_inf()}}});
  EXPECT_TRUE(par.has_value());
  Laid out;
  out.par = std::move(*par);
  const ShapeContext ctx{fonts(), out.par->spans, nullptr, &out.par->pins};
  out.lines = break_paragraph(ctx, *out.par, width);
  return out;
}

// The right edge of the last text item of a line frame.
double right_edge(const Frame& line) {
  double edge = 0;
  for (const FrameEntry& e : line.items()) {
    if (e.item.kind() != FrameItemKind::Text) continue;
    const TextItem& t = text_item_of(e.item);
    edge = std::max(edge, e.pos.x.pt.get() + t.width().pt.get());
  }
  return edge;
}

StyleChain justified_chain() {
  static const Styles styles = [] {
    Styles s;
    s.set(par::justify.property(true));
    return s;
  }();
  return StyleChain{}.chain(styles);
}

TEST(ParLayout, ItemsTileTheTextAndRunsFollowTheLevels) {
  const auto children = words("Hello world and \u05e9\u05dc\u05d5\u05dd friends");
  const StyleChain chain;
  const Laid laid = prepare_and_break(children, chain, Abs::points(200));
  std::uint32_t sum = 0;
  int rtl_runs = 0;
  for (const InlineItem& item : laid.par->items) {
    sum += item.len;
    if (const ShapedRun* run = item.text(); run && run->rtl) ++rtl_runs;
  }
  EXPECT_EQ(sum, laid.par->text.size());
  // The Hebrew word is a run of its own, shaped right to left.
  EXPECT_EQ(rtl_runs, 1);
  ASSERT_EQ(laid.lines.size(), 1u);
}

TEST(ParLayout, JustifiedLinesFillTheMeasure) {
  const StyleChain chain = justified_chain();
  const Abs width = Abs::points(150);
  const Laid laid = prepare_and_break(words(kText), chain, width);
  ASSERT_GT(laid.lines.size(), 3u);
  Engine engine;
  int hyphenated = 0;
  for (std::size_t i = 0; i + 1 < laid.lines.size(); ++i) {
    const ParLine& line = laid.lines[i];
    EXPECT_TRUE(line.justified);
    hyphenated += line.ends_in_dash;
    auto frame = commit_line(engine, *laid.par, line, width, abs_inf(), true);
    ASSERT_TRUE(frame);
    EXPECT_DOUBLE_EQ(frame->width().pt.get(), 150.0);
    // Punctuation at the end hangs into the margin; everything else ends at the measure.
    const std::string_view text = laid.par->text;
    char32_t last = line.ends_in_dash && !text.substr(0, line.text_end).ends_with("-") ? U'-' : text[line.text_end - 1];
    const Frame& f = *frame;
    const FrameEntry* last_text = nullptr;
    for (const FrameEntry& e : f.items())
      if (e.item.kind() == FrameItemKind::Text) last_text = &e;
    ASSERT_NE(last_text, nullptr);
    const TextItem& item = text_item_of(last_text->item);
    const double hang = hang_factor(last) * item.glyphs.back().x_advance.v.get() * item.size.pt.get();
    EXPECT_NEAR(right_edge(f) - hang, 150.0, 0.01) << "line " << i << ": " << text.substr(line.text_start, line.text_end - line.text_start);
  }
  // The last line is not justified.
  EXPECT_FALSE(laid.lines.back().justified);
  EXPECT_GT(hyphenated, 0);
}

TEST(ParLayout, MixedDirectionLineInVisualOrder) {
  // "abc", Hebrew alef-bet-gimel, "def": the Hebrew run sits between the two Latin ones, its
  // glyphs right to left.
  const Laid laid = prepare_and_break(words("abc \u05d0\u05d1\u05d2 def"), StyleChain{}, Abs::points(300));
  ASSERT_EQ(laid.lines.size(), 1u);
  Engine engine;
  auto frame = commit_line(engine, *laid.par, laid.lines[0], Abs::points(300), abs_inf(), true);
  ASSERT_TRUE(frame);
  std::vector<std::pair<double, std::string>> texts;
  for (const FrameEntry& e : frame->items())
    if (e.item.kind() == FrameItemKind::Text) texts.emplace_back(e.pos.x.pt.get(), text_item_of(e.item).text.str());
  std::sort(texts.begin(), texts.end());
  std::string order;
  for (const auto& [x, t] : texts) order += t + "|";
  EXPECT_EQ(order.find("abc"), 0u) << order;
  EXPECT_LT(order.find("\u05d0"), order.find("def")) << order;
  EXPECT_GT(order.find("\u05d0"), order.find("abc")) << order;
}

TEST(ParLayout, FirstAndLastTwoLinesStayTogether) {
  Engine engine;
  const auto children = words(kText);
  for (double w : {60.0, 90.0, 400.0}) {
    const Laid laid = prepare_and_break(children, StyleChain{}, Abs::points(w));
    auto fragment = finalize_paragraph(engine, *laid.par, laid.lines, Size{{Abs::points(w), abs_inf()}}, false, true);
    ASSERT_TRUE(fragment);
    const std::size_t n = laid.lines.size();
    const std::size_t want = n <= 3 ? 1 : n - 2;
    EXPECT_EQ(fragment->size(), want) << n << " lines at " << w;
  }
}

TEST(ParLayout, InfiniteWidthKeepsLinesWholeAndTakesTheWidestLine) {
  Engine engine;
  const auto children = words(kText);
  const Laid laid = prepare_and_break(children, StyleChain{}, abs_inf());
  ASSERT_EQ(laid.lines.size(), 1u);
  auto fragment = finalize_paragraph(engine, *laid.par, laid.lines, Size{{abs_inf(), abs_inf()}}, false, true);
  ASSERT_TRUE(fragment);
  ASSERT_EQ(fragment->size(), 1u);
  EXPECT_NEAR((*fragment)[0].width().pt.get(), laid.lines[0].width.pt.get(), 1e-9);
}

TEST(ParLayout, TextWithoutAnyFontWarns) {
  class NoFonts final : public FontSource {
   public:
    const FontBook& book() const override { return book_; }
    std::optional<Font> font(std::size_t) const override { return std::nullopt; }

   private:
    FontBook book_;
  } none;
  Tracer tracer;
  Engine engine;
  engine.tracer.emplace(tracer);
  const auto children = words("lost words");
  const StyleChain chain;
  auto fragment = layout_paragraph(children, engine, none, chain, false, Size::of(100, 100), false);
  ASSERT_TRUE(fragment);
  ASSERT_EQ(tracer.warnings().size(), 1u);
  EXPECT_NE(tracer.warnings()[0].message.view().find("no font"), std::string_view::npos);
}

// A line of several runs whose text no font can draw: the runs have no glyphs, and hanging
// punctuation at either end of the line must not look for one (it read past an empty list).
TEST(ParLayout, RunsWithoutGlyphsAtLineEndsDoNotHang) {
  class NoFonts final : public FontSource {
   public:
    const FontBook& book() const override { return book_; }
    std::optional<Font> font(std::size_t) const override { return std::nullopt; }

   private:
    FontBook book_;
  } none;
  Styles larger;
  larger.set(text::size.property(TextSize{Length::points(20)}));
  Styles rtl;
  rtl.set(text::dir.property(TextDir::custom(Direction::Rtl)));
  for (const bool right_to_left : {false, true}) {
    Tracer tracer;
    Engine engine;
    engine.tracer.emplace(tracer);
    std::vector<Content> children = words("lost words");
    children.push_back(pack_space());
    children.push_back(content_styled_with_list(pack(TextElem{Str("elsewhere")}), larger));
    const StyleChain chain = right_to_left ? StyleChain{}.chain(rtl) : StyleChain{};
    auto fragment = layout_paragraph(children, engine, none, chain, false, Size::of(100, 100), false);
    ASSERT_TRUE(fragment) << right_to_left;
    EXPECT_EQ(fragment->size(), 1u);
    EXPECT_FALSE(tracer.warnings().empty()) << "the lost text is reported";
  }
}

// Words are shaped one by one and served from a table where the font lets no lookup reach
// across a space; the glyphs must be exactly those of shaping the whole run at once.
TEST(ParLayout, ShapingWordByWordGivesTheGlyphsOfTheWholeRun) {
  const std::string text =
      "AVAST, Tom! \u201cWaffles,\u201d she said \u2014 office fluffy affix. To Va, ff fi fl 1/2 "
      "caf\u00e9 AVAST, Tom! office";
  for (const char* family : {"Linux Libertine O", "DejaVu Serif", "DejaVu Sans"}) {
    Styles styles;
    FontList list;
    list.families.push_back(font_family_new(family));
    styles.set(text::font.property(list));
    const StyleChain chain = StyleChain{}.chain(styles);
    // Twice: the second time every word comes from the table.
    for (int round = 0; round < 2; ++round) {
      const Laid laid = prepare_and_break(words(text), chain, Abs::points(1000));
      ASSERT_EQ(laid.par->items.size(), 1u) << family;
      const ShapedRun& run = *laid.par->items[0].text();
      ASSERT_FALSE(run.empty()) << family;
      const Font font = *run.glyphs()[0].font;
      hb_buffer_t* buf = hb_buffer_create();
      hb_buffer_add_utf8(buf, laid.par->text.data(), static_cast<int>(laid.par->text.size()), 0, -1);
      hb_buffer_set_language(buf, hb_language_from_string("en", -1));
      hb_buffer_guess_segment_properties(buf);
      hb_shape(font.hb_font(), buf, nullptr, 0);
      unsigned n = 0;
      const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
      const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
      ASSERT_EQ(run.glyphs().size(), n) << family;
      for (unsigned i = 0; i < n; ++i) {
        const RunGlyph& g = run.glyphs()[i];
        EXPECT_EQ(g.glyph_id, info[i].codepoint) << family << " glyph " << i;
        EXPECT_EQ(g.start, info[i].cluster) << family << " glyph " << i;
        EXPECT_EQ(g.safe_to_break, !(hb_glyph_info_get_glyph_flags(&info[i]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK))
            << family << " glyph " << i;
        if (g.c != U' ') {
          EXPECT_DOUBLE_EQ(g.x_advance.v.get(), pos[i].x_advance / font.units_per_em()) << family << " glyph " << i;
        }
      }
      hb_buffer_destroy(buf);
    }
  }
}

// A line's text ends before its trailing white space (ASCII or not), and then before any
// zero-width spaces: what is left after it is only those.
TEST(ParLayout, LineEndsLeaveOutTrailingWhiteSpaceThenZeroWidthSpaces) {
  struct Case {
    const char* text;
    std::vector<std::string> ends;  // the trimmed text of the line from the start to each opportunity
  };
  const Case cases[] = {
      {"one two", {"one", "one two"}},
      // The space before the zero-width one stays: white space is trimmed first.
      {"em\u2003\u2003dash \u200Bgap", {"em", "em\u2003\u2003dash ", "em\u2003\u2003dash \u200Bgap"}},
      {"zw\u200B\u200B next", {"zw", "zw\u200B\u200B next"}},
  };
  for (const Case& c : cases) {
    const Laid laid = prepare_and_break(words(c.text), StyleChain{}, Abs::points(400));
    const ShapeContext ctx{fonts(), laid.par->spans, nullptr, &laid.par->pins};
    const ParLineSource source(ctx, *laid.par);
    std::vector<std::string> ends;
    source.for_each_opportunity([&](std::size_t end, BreakKind kind) {
      const ParLine line = build_line(ctx, *laid.par, 0, end, kind);
      ends.emplace_back(laid.par->slice(0, line.text_end));
    });
    EXPECT_EQ(ends, c.ends) << c.text;
  }
}

// Each word of the text, in the given styles.
std::vector<Content> styled_words(std::string_view text, const Styles& styles) {
  std::vector<Content> out;
  for (const Content& c : words(text)) out.push_back(content_styled_with_list(c, styles));
  return out;
}

// Paragraphs of several runs (styled words, spacing, a leading indent) whose lines cross the
// runs' edges: a line that starts or ends in white space or at a quote beside a run's edge, a
// run taken whole between a line's ends.
std::vector<std::vector<Content>> paragraphs_of_several_runs() {
  Styles italic;
  italic.set(text::style.property(FontStyle::Italic));
  Styles bold;
  bold.set(text::weight.property(FontWeight{700}));
  Styles larger;
  larger.set(text::size.property(TextSize{Length::points(14)}));
  const auto h = [](Spacing amount) { return pack(HElem{amount, Settable<bool>()}); };
  const auto join = [](std::initializer_list<std::vector<Content>> parts) {
    std::vector<Content> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
  };
  return {
      join({{h(Rel{Ratio{}, Length::ems(1.5)})},
            words("It was the kind of morning that made "),
            styled_words("Eleanor", italic),
            words(" doubt every decision she had ever made \u2014 the fog lay thick, and the gulls were "
                  "\u201cunusually quiet,\u201d as her father would have said. She walked on, past the old "
                  "chandlery and the "),
            styled_words("boatyard", bold),
            words(" where nothing had moved in years.")}),
      join({words("A line of "), styled_words("several words set larger", larger),
            words(" and \u201c"), styled_words("quoted", italic), words("\u201d then "),
            {h(Fr::of(1))}, words(" after the fraction, "), styled_words("\u6f22\u5b57\u3067\u3059", bold),
            words("\u3002 and "), styled_words("a last styled tail ", italic)}),
  };
}

// The breakers measure most candidate lines from the running sums of a run, without building
// them: every measure must be exactly that of the line `build_line` makes.
TEST(ParLayout, QuickMeasuresEqualThoseOfBuiltLines) {
  std::vector<std::vector<Content>> paragraphs = paragraphs_of_several_runs();
  const char* texts[] = {
      kText,
      "An extra\u00ADordinary well-known \u2014 and long\u2013winded \u201cquoted\u201d word \u200B zero-width "
      "spaces, soft\u00ADhyphens; colons: and the like.",
      "\u6f22\u5b57\u30c6\u30ad\u30b9\u30c8\u3001\u3053\u308c\u306f\u300c\u30c6\u30b9\u30c8\u300d\u3067\u3059\u3002"
      "Latin \u6df7\u5728 text \u3067\u3059\u3002",
      "Hello world and \u05e9\u05dc\u05d5\u05dd \u05e2\u05dc\u05d9\u05db\u05dd friends of the paragraph.",
      // Lines that start at an opening mark inside a run and end where another run ends: the
      // start is cut, the end is not.
      "Words \u201cquoted\u201d and \u05e9\u05dc\u05d5\u05dd",
  };
  for (const char* text : texts) paragraphs.push_back(words(text));
  std::size_t compared = 0;
  for (std::size_t p = 0; p < paragraphs.size(); ++p) {
    for (const bool justify : {true, false}) {
      Styles styles;
      styles.set(par::justify.property(justify));
      const StyleChain chain = StyleChain{}.chain(styles);
      const Laid laid = prepare_and_break(paragraphs[p], chain, Abs::points(120));
      const std::string_view text = laid.par->text;
      const ShapeContext ctx{fonts(), laid.par->spans, nullptr, &laid.par->pins};
      const ParLineSource source(ctx, *laid.par);
      std::vector<std::pair<std::size_t, BreakKind>> opportunities;
      source.for_each_opportunity([&](std::size_t end, BreakKind kind) { opportunities.emplace_back(end, kind); });
      std::vector<std::size_t> starts{0};
      for (const auto& [end, kind] : opportunities) starts.push_back(end);
      for (const auto& [end, kind] : opportunities) {
        for (const std::size_t start : starts) {
          if (start > end) break;
          const LineMeasure quick = source.measure(start, end, kind);
          const LineMeasure built =
              line_measure(build_line(ctx, *laid.par, start, end, kind, Reshape::Measure));
          const std::string where = std::to_string(p) + ": " + std::string(text.substr(start, end - start)) + " " +
                                    std::to_string(start) + ".." +
                                    std::to_string(end) + (justify ? " justified" : "");
          EXPECT_EQ(quick.width.pt.get(), built.width.pt.get()) << where;
          EXPECT_EQ(quick.stretchability.pt.get(), built.stretchability.pt.get()) << where;
          EXPECT_EQ(quick.shrinkability.pt.get(), built.shrinkability.pt.get()) << where;
          EXPECT_EQ(quick.justifiables, built.justifiables) << where;
          EXPECT_EQ(quick.justified, built.justified) << where;
          EXPECT_EQ(quick.ends_in_dash, built.ends_in_dash) << where;
          EXPECT_EQ(quick.fr, built.fr) << where;
          // The skipping of lines that narrow, in one call, as `narrows` answers one by one.
          const auto later = std::upper_bound(starts.begin(), starts.end(), start);
          const std::span<const std::size_t> laters(later, starts.end());
          std::size_t narrowing = 0;
          while (narrowing < laters.size() && source.narrows(start, laters[narrowing], end, kind)) ++narrowing;
          EXPECT_EQ(source.narrowing_count(start, laters, end, kind), narrowing) << where;
          ++compared;
        }
      }
    }
  }
  EXPECT_GT(compared, 1000u);
}

// A sealed run finds its cuts from a table by text offset; the same run unsealed bisects its
// glyphs. Both must agree at every offset, in both directions and both modes (ligatures make
// clusters of several characters, right-to-left runs order their glyphs backwards).
TEST(ParLayout, SealedRunsFindTheCutsTheirGlyphsGive) {
  const char* texts[] = {
      "office fluffy affix \u201cquoted,\u201d caf\u00e9 \u2014 ffi ffl",
      "\u05e9\u05dc\u05d5\u05dd \u05e2\u05dc\u05d9\u05db\u05dd",
      "\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645",
      "Hello \u05e9\u05dc\u05d5\u05dd world",
  };
  std::size_t compared = 0;
  for (const char* text : texts) {
    const Laid laid = prepare_and_break(words(text), justified_chain(), Abs::points(120));
    for (const InlineItem& item : laid.par->items) {
      const ShapedRun* run = item.text();
      if (!run || !run->sealed()) continue;
      ShapedRun unsealed = *run;
      (void)unsealed.glyphs_mut();
      ASSERT_FALSE(unsealed.sealed());
      for (std::uint32_t at = run->base; at <= run->base + run->text.size(); ++at) {
        if (at < run->base + run->text.size() && (static_cast<unsigned char>(run->text[at - run->base]) & 0xC0) == 0x80)
          continue;
        EXPECT_EQ(run->first_glyph_at(at), unsealed.first_glyph_at(at)) << text << " at " << at;
        for (const bool towards_start : {true, false})
          for (const Reshape mode : {Reshape::Measure, Reshape::Exact}) {
            EXPECT_EQ(find_safe_to_break(*run, at, towards_start, mode),
                      find_safe_to_break(unsealed, at, towards_start, mode))
                << text << " at " << at << (towards_start ? " towards the start" : " towards the end");
            ++compared;
          }
      }
    }
  }
  EXPECT_GT(compared, 200u);
}

// The text styles a thread keeps are told apart by their chains' entries: a chain of other
// objects with the same entries gets the style resolved before, one of other settings its own
// (also once the table has let the first ones go), and the mark of a located element, which is
// no text setting, leaves the style as it is.
TEST(ParagraphStyles, KeptStylesFollowTheEntriesOfTheirChains) {
  const auto sized = [](double pt) {
    Styles s;
    s.set(text::size.property(TextSize{Length::points(pt)}));
    return s;
  };
  const std::vector<Content> located = words("x");
  Styles marked = sized(14);
  marked.set(meta::data.property(CowVec<Meta>{Meta{Meta::Elem{located.front()}}}));
  std::vector<std::pair<Styles, double>> cases = {{sized(14), 14}, {sized(9), 9}, {sized(14), 14}, {marked, 14}};
  for (int pt = 1; pt <= 40; ++pt) cases.emplace_back(sized(pt), pt);
  cases.emplace_back(sized(14), 14);
  cases.emplace_back(sized(9), 9);
  for (const auto& [styles, pt] : cases) {
    const StyleChain chain = StyleChain{}.chain(styles);
    const TextStyle kept = resolve_text_style_kept(chain);
    EXPECT_EQ(kept.size, Abs::points(pt)) << pt;
    EXPECT_EQ(kept.size, resolve_text_style(chain).size) << pt;
    EXPECT_TRUE(kept.links.empty());
  }
}

TEST(ParLayout, DocumentBidiControlsLayOutAsSpaces) {
  const auto children = words("one\x1ctwo\x1dthree\x1e\u05d0\u05d1 four");
  const Laid laid = prepare_and_break(children, StyleChain{}, Abs::points(40));
  EXPECT_EQ(laid.par->text.find('\x1c'), std::string::npos);
  EXPECT_GT(laid.lines.size(), 1u);
  Engine engine;
  auto fragment =
      finalize_paragraph(engine, *laid.par, laid.lines, Size{{Abs::points(40), abs_inf()}}, false, true);
  EXPECT_TRUE(fragment);
}

}  // namespace
}  // namespace zarvo

namespace zarvo {
namespace {

class FontWorld final : public World {
 public:
  StrResult<syntax::SourceFile> source(FileId) const override { return std::unexpected(Str("no sources")); }
  StrResult<Bytes> file(FileId) const override { return std::unexpected(Str("no files")); }
  const FontBook& book() const override { return test::fonts().book(); }
  Hash128 book_hash() const override { return hash_of(std::uint64_t{42}); }
  std::optional<Font> font(std::size_t index) const override { return test::fonts().font(index); }
};

TEST(ParLayout, EntryIsMemoisedAndReplaysItsWarnings) {
  const FontWorld world;
  Tracer tracer;
  Engine engine(&world, nullptr);
  engine.tracer.emplace(tracer);
  // A private-use character no font draws: a warning, and a tofu in the line.
  const auto children = test::words("memo \U0010FFFD paragraph");
  const Size region = Size::of(200, 400);
  auto first = layout_inline(children, engine, StyleChain{}, Consecutive::No, region, ExpandWidth::No);
  // A later compilation with its own tracer takes the stored result and gets its warning.
  Tracer later;
  Engine again(&world, nullptr);
  again.tracer.emplace(later);
  auto second = layout_inline(children, again, StyleChain{}, Consecutive::No, region, ExpandWidth::No);
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  ASSERT_EQ(first->size(), 1u);
  EXPECT_TRUE((*first)[0].shares_items_with((*second)[0]));
  EXPECT_EQ(tracer.warnings().size(), 1u);
  EXPECT_EQ(later.warnings().size(), 1u);
}

}  // namespace
}  // namespace zarvo

namespace zarvo {
namespace {

TEST(ParLayout, IndentsTakeDetachedSpansSoLaterSpansStayInPlace) {
  Styles styles;
  styles.set(par::first_line_indent.property(Length::ems(1)));
  styles.set(par::hanging_indent.property(Length::ems(2)));
  const StyleChain chain = StyleChain{}.chain(styles);
  auto children = test::words("ab cd");
  for (std::size_t i = 0; i < children.size(); ++i) children[i].set_span(*Span::from_number(1, 100 + i));
  Engine engine;
  auto par = prepare_paragraph(engine, test::fonts(), PrepareInput{children, &chain, true, Size::of(200, 100)});
  ASSERT_TRUE(par);
  const PreparedPar& p = **par;
  EXPECT_EQ(p.text, "  ab cd");
  ASSERT_GE(p.items.size(), 3u);
  EXPECT_DOUBLE_EQ(std::get<FixedSpacingItem>(p.items[0].v).amount.pt.get(), 11.0);
  EXPECT_DOUBLE_EQ(std::get<FixedSpacingItem>(p.items[1].v).amount.pt.get(), -22.0);
  EXPECT_DOUBLE_EQ(p.hanging_indent.pt.get(), 22.0);
  // "a" is the first byte of the first child, "c" of the third.
  EXPECT_EQ(p.spans.lookup(2).first, children[0].span());
  EXPECT_EQ(p.spans.lookup(2).second, 0);
  EXPECT_EQ(p.spans.lookup(5).first, children[2].span());
  EXPECT_TRUE(p.spans.lookup(0).first.is_detached());
  // Not consecutive: no first-line indent.
  auto first = prepare_paragraph(engine, test::fonts(), PrepareInput{children, &chain, false, Size::of(200, 100)});
  ASSERT_TRUE(first);
  EXPECT_EQ((*first)->text, " ab cd");
}

TEST(ParLayout, GlyphOutlinesMapToPoints) {
  GlyphOutlinePath path(1000, Abs::points(10), 5);
  path.move_to(500, 700);
  path.close();
  ASSERT_EQ(path.path().size(), 2u);
  EXPECT_DOUBLE_EQ(path.path()[0].p[0].x.pt.get(), 10.0);
  EXPECT_DOUBLE_EQ(path.path()[0].p[0].y.pt.get(), -7.0);
  // No units per em: every quotient is infinite or NaN, which counts as 0.
  GlyphOutlinePath broken(0, Abs::points(10), 5);
  const Point p = broken.map(500, 700);
  EXPECT_DOUBLE_EQ(p.x.pt.get(), 5.0);
  EXPECT_DOUBLE_EQ(p.y.pt.get(), 0.0);
}

}  // namespace
}  // namespace zarvo

namespace zarvo {
namespace {

TEST(ParLayout, RightToLeftParagraphTakesItsSideFromTheBaseLevel) {
  Styles styles;
  styles.set(text::dir.property(TextDir::custom(Direction::Rtl)));
  styles.set(text::lang.property(*Lang::parse("he")));
  const StyleChain chain = StyleChain{}.chain(styles);
  const Abs width = Abs::points(300);
  const Laid laid = prepare_and_break(words("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd"), chain, width);
  ASSERT_EQ(laid.lines.size(), 1u);
  EXPECT_EQ(laid.par->bidi->paragraphs()[0].level, 1);
  Engine engine;
  auto frame = commit_line(engine, *laid.par, laid.lines[0], width, abs_inf(), true);
  ASSERT_TRUE(frame);
  // Start alignment in a right-to-left paragraph is the right edge.
  EXPECT_NEAR(right_edge(*frame), 300.0, 0.01);
}

TEST(ParLayout, GermanTextHyphenatesWithItsOwnPatterns) {
  Styles styles;
  styles.set(par::justify.property(true));
  styles.set(text::lang.property(*Lang::parse("de")));
  const StyleChain chain = StyleChain{}.chain(styles);
  const Laid laid = prepare_and_break(
      words("Die Donaudampfschifffahrtsgesellschaft veranstaltet eine au\u00dferordentliche Silbentrennungspr\u00fcfung"),
      chain, Abs::points(90));
  ASSERT_TRUE(laid.par->lang);
  EXPECT_EQ(laid.par->lang->as_str(), "de");
  int hyphenated = 0;
  for (const ParLine& l : laid.lines) hyphenated += l.ends_in_dash;
  EXPECT_GT(hyphenated, 0);
}

}  // namespace
}  // namespace zarvo

namespace zarvo {
namespace {

// A word or a code wider than the measure is broken rather than left to run out of the line:
// an English word at its hyphenation points (with hyphens, even in ragged text that is not
// hyphenated), digits between characters (without); the rest of the paragraph keeps its lines.
TEST(ParLayout, WordsWiderThanTheMeasureBreakInsteadOfOverflowing) {
  struct Case {
    const char* text;
    bool justify;
    bool hyphens;  // the long piece's lines end in a hyphen
  };
  const std::string word(
      "Pneumonoultramicroscopicsilicovolcanoconiosisantidisestablishme");  // 63 letters
  const std::string digits = "ISBN 978012345678901234567890123456789012345678901234567890 ends";
  const std::string prose = "The " + word + " comes here.";
  const Case cases[] = {{prose.c_str(), false, true}, {prose.c_str(), true, true}, {digits.c_str(), false, false}};
  for (const Case& c : cases) {
    Styles styles;
    styles.set(par::justify.property(c.justify));
    styles.set(text::lang.property(*Lang::parse("en")));
    const StyleChain chain = StyleChain{}.chain(styles);
    const Abs width = Abs::points(70);
    const Laid laid = prepare_and_break(words(c.text), chain, width);
    ASSERT_GT(laid.lines.size(), 3u) << c.text;
    std::size_t dashes = 0;
    for (const ParLine& l : laid.lines) {
      EXPECT_LE(l.width.pt.get(), width.pt.get() + 1e-6) << c.text << ": " << laid.par->slice(l.text_start, l.text_end);
      dashes += l.ends_in_dash;
    }
    EXPECT_EQ(dashes > 0, c.hyphens) << c.text;
    // Only the long piece is cut: every other line ends after a space.
    const std::string_view text = laid.par->slice(0, laid.par->text.size());
    const std::size_t piece = text.find(' ') + 1;
    const std::size_t piece_end = text.find(' ', piece);
    for (const ParLine& l : laid.lines) {
      if (l.break_end <= piece || l.break_end > piece_end) {
        EXPECT_TRUE(l.break_end == text.size() || text[l.break_end - 1] == ' ') << c.text << " at " << l.break_end;
      }
    }
    Tracer tracer;
    Engine engine;
    engine.tracer.emplace(tracer);
    ASSERT_TRUE(finalize_paragraph(engine, *laid.par, laid.lines, Size{{width, abs_inf()}}, false, true));
    EXPECT_TRUE(tracer.warnings().empty()) << c.text;
  }
}

// What still overflows (a glyph wider than the measure) is laid out and warned of, with the
// line's words, at the span of its text.
TEST(ParLayout, LineWiderThanTheMeasureWarns) {
  const Laid laid = prepare_and_break(words("WWW"), StyleChain{}, Abs::points(3));
  Tracer tracer;
  Engine engine;
  engine.tracer.emplace(tracer);
  ASSERT_TRUE(finalize_paragraph(engine, *laid.par, laid.lines, Size{{Abs::points(3), abs_inf()}}, false, true));
  ASSERT_FALSE(tracer.warnings().empty());
  const Diagnostic& w = tracer.warnings()[0];
  EXPECT_TRUE(w.message.view().starts_with(std::string(kLineOverflowWarning) + " by ")) << w.message.view();
  EXPECT_TRUE(w.message.view().ends_with("pt: \"W\"")) << w.message.view();
}

}  // namespace
}  // namespace zarvo

namespace zarvo {
namespace {

// A hanging indent of some lines indents only the lines after the first that it counts: the
// paragraph goes on at the full measure below them, and they stay in the first frame.
TEST(ParLayout, HangingIndentOfSomeLines) {
  Styles styles;
  styles.set(par::hanging_indent.property(Length::points(30)));
  styles.set(par::hanging_lines.property(std::optional<PositiveInt>(PositiveInt{2})));
  const StyleChain chain = StyleChain{}.chain(styles);
  const Abs width = Abs::points(150);
  const auto children = words(kText);
  Laid laid = prepare_and_break(children, chain, width);
  const ShapeContext ctx{fonts(), laid.par->spans, nullptr, &laid.par->pins};
  laid.lines = break_paragraph(ctx, *laid.par, laid.par->line_widths(width));
  ASSERT_GE(laid.lines.size(), 6u);
  Engine engine;
  auto fragment = finalize_paragraph(engine, *laid.par, laid.lines, Size{{width, abs_inf()}}, true, true);
  ASSERT_TRUE(fragment);
  for (std::size_t i = 0; i < laid.lines.size(); ++i) {
    const double indent = i == 1 || i == 2 ? 30 : 0;
    EXPECT_LE(laid.lines[i].width.pt.get(), width.pt.get() - indent + 1e-6) << i;
    auto frame = commit_line(engine, *laid.par, laid.lines[i], width, abs_inf(), true, nullptr, i);
    ASSERT_TRUE(frame);
    ASSERT_TRUE(frame->has_items());
    EXPECT_NEAR(frame->items().front().pos.x.pt.get(), indent, 1e-6) << i;
  }
  // Some line below the indented ones needs more than their measure.
  EXPECT_TRUE(std::any_of(laid.lines.begin() + 3, laid.lines.end(),
                          [&](const ParLine& l) { return l.width.pt.get() > width.pt.get() - 30; }));
  // The first three lines are one frame, the last two another.
  EXPECT_EQ(fragment->size(), laid.lines.size() - 3);
}

}  // namespace
}  // namespace zarvo
