#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif
// The typeset interior judged from the PDF as a book designer reads it: every built-in theme,
// for KDP and IngramSpark (print_interior.h has the fixture book and the PDF readers).

#include <gtest/gtest.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/pdfx_gs.h"
#include "print_interior.h"
#include "test_support.h"

namespace folivra {
namespace {

using namespace test;
using namespace test::interior;

const char* const kTargets[] = {"kdp-paperback", "ingramspark"};

// The exported fixture, or nothing when the target cannot be exported here (the shipped
// Ghostscript is missing).
const ExportedInterior* interior_for(const std::string& theme, const std::string& target, const std::string& colour = "bwWhite") {
  if (target == "ingramspark" && !have_pdfx_ghostscript()) return nullptr;
  const ExportedInterior& book = exported_interior(theme, target, colour);
  EXPECT_TRUE(book.error.empty()) << theme << " " << target << ": " << book.error;
  return book.error.empty() ? &book : nullptr;
}

nlohmann::json theme_value(const std::string& theme, const char* key) {
  return nlohmann::json::parse(print_theme_json(theme)).value(key, nlohmann::json());
}
bool has_drop_caps(const std::string& theme) { return !theme_value(theme, "dropCapSize").is_null(); }

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

std::string without_spaces(std::string text) {
  std::erase(text, ' ');
  return text;
}

// How many times a break's glyph stands in `text`, counted by the glyph's first character.
int glyphs_in(std::string text, const std::string& glyph) {
  text = without_spaces(text);
  std::erase(text, '\n');
  const std::string letters = without_spaces(glyph);
  std::size_t first = 1;
  while (first < letters.size() && (static_cast<unsigned char>(letters[first]) & 0xC0) == 0x80) ++first;
  const std::string head = letters.substr(0, first);
  return static_cast<int>(count_of(text, head) / std::max<std::size_t>(1, count_of(letters, head)));
}

// The pages of the body: from the first page after the contents page.
std::size_t first_body_page(const std::vector<std::string>& pages) {
  for (std::size_t p = 0; p < pages.size(); ++p)
    if (pages[p].find("CONTENTS") != std::string::npos) return p + 1;
  return pages.size();
}

const PdfWord* first_word(const std::vector<PdfWord>& words, const std::string& text, std::size_t from_page = 0) {
  for (const PdfWord& w : words)
    if (w.page >= from_page && w.text == text) return &w;
  return nullptr;
}

// The left edge of the text block on a page: where its leftmost word begins.
double left_edge(const std::vector<PdfWord>& words, std::size_t page) {
  double left = 1e9;
  for (const PdfWord& w : words)
    if (w.page == page) left = std::min(left, w.x0);
  return left;
}

// The lines of a page, top to bottom, as the top coordinate of each.
std::vector<double> line_tops(const std::vector<PdfWord>& words, std::size_t page) {
  std::vector<double> tops;
  for (const PdfWord& w : words) {
    if (w.page != page) continue;
    if (std::none_of(tops.begin(), tops.end(), [&](double t) { return std::abs(t - w.y0) < 1.5; })) tops.push_back(w.y0);
  }
  std::sort(tops.begin(), tops.end());
  return tops;
}

TEST(PrintInterior, SceneBreaksOfBothFormsPrintTheirGlyphs) {
  ASSERT_EQ(print_themes().size(), 6u) << "src/tests/print_fixtures/pdf-themes.json was not read";
  int at_top = 0, at_foot = 0;
  for (const PrintTheme& theme : print_themes()) {
    const std::string glyph = without_spaces(theme_value(theme.id, "sceneBreak").get<std::string>());
    for (const char* target : kTargets) {
      SCOPED_TRACE(theme.id + " " + target);
      const ExportedInterior* book = interior_for(theme.id, target);
      if (!book) continue;
      const std::vector<std::string> pages = pdf_page_texts(book->pdf);
      std::string body;
      for (std::size_t p = first_body_page(pages); p < pages.size(); ++p) body += without_spaces(pages[p]);
      // The glyphs' characters (pdftotext may set each on a line of its own).
      EXPECT_EQ(glyphs_in(body, kEditorGlyph), kEditorBreaks) << "the editor's breaks";
      EXPECT_EQ(glyphs_in(body, glyph), kImportBreaks) << "the imported breaks show " << glyph;
      // Where the breaks fell: the first or last line of a page's text block.
      const std::vector<PdfWord> words = pdf_words(book->pdf);
      for (const PdfWord& w : words) {
        if (w.text != "*") continue;
        const std::vector<double> tops = line_tops(words, w.page);
        // The last line of a page is its folio (or nothing); the first may be a running head.
        if (tops.size() > 2 && (std::abs(tops[0] - w.y0) < 1.5 || std::abs(tops[1] - w.y0) < 1.5)) ++at_top;
        if (tops.size() > 2 && (std::abs(tops[tops.size() - 2] - w.y0) < 1.5 || std::abs(tops.back() - w.y0) < 1.5)) ++at_foot;
      }
    }
  }
  EXPECT_GT(at_top, 0) << "no break fell at a page top: the fixture no longer shows that case";
  EXPECT_GT(at_foot, 0) << "no break fell at a page foot: the fixture no longer shows that case";
}

TEST(PrintInterior, FirstParagraphsAfterHeadingsAndBreaksAreFlush) {
  for (const PrintTheme& theme : print_themes()) {
    const bool indented = theme_value(theme.id, "paragraphIndent") != "0";
    for (const char* target : kTargets) {
      SCOPED_TRACE(theme.id + " " + target);
      const ExportedInterior* book = interior_for(theme.id, target);
      if (!book) continue;
      const std::vector<PdfWord> words = pdf_words(book->pdf);
      const std::size_t body = first_body_page(pdf_page_texts(book->pdf));
      std::vector<std::string> flush = {kAfterBreak, kAfterImportBreak};
      // A drop cap takes the first letter of the first paragraph.
      if (!has_drop_caps(theme.id)) flush.push_back(kAfterHeading);
      for (const std::string& text : flush) {
        const PdfWord* w = first_word(words, text, body);
        ASSERT_TRUE(w) << text;
        EXPECT_NEAR(w->x0, left_edge(words, w->page), 0.5) << text << " starts flush";
      }
      const PdfWord* next = first_word(words, kAfterParagraph, body);
      ASSERT_TRUE(next);
      if (indented) {
        EXPECT_GT(next->x0 - left_edge(words, next->page), 8.0) << "a paragraph after a paragraph is indented";
      }
    }
  }
}

TEST(PrintInterior, BlankAndDisplayPagesCarryNoFolio) {
  for (const PrintTheme& theme : print_themes()) {
    for (const char* target : kTargets) {
      SCOPED_TRACE(theme.id + " " + target);
      const ExportedInterior* book = interior_for(theme.id, target);
      if (!book) continue;
      const std::vector<std::string> pages = pdf_page_texts(book->pdf);
      const std::size_t body = first_body_page(pages);
      ASSERT_LT(body, pages.size());
      // Half-title, title and copyright pages: their own text only.
      ASSERT_GE(pages.size(), 4u);
      EXPECT_EQ(without_spaces(pages[0]), without_spaces(std::string(kTitle) + "\n\n")) << pages[0];
      for (std::size_t p : {std::size_t{0}, std::size_t{2}, std::size_t{3}}) {
        const std::string& text = pages[p];
        if (text.find("Copyright") == std::string::npos && text.find(kAuthor) == std::string::npos) continue;
        for (const char* folio : {"\ni\n", "\nii\n", "\niii\n", "\niv\n"})
          EXPECT_EQ(text.find(folio), std::string::npos) << "page " << p + 1 << " shows a folio:\n" << text;
      }
      // The contents page keeps its folio.
      EXPECT_NE(pages[body - 1].find("\nv\n"), std::string::npos) << pages[body - 1];
      // Every other page has text of its own, or nothing at all: no page carries only a folio
      // or a running head.
      for (std::size_t p = 0; p < pages.size(); ++p) {
        if (p == 0 || p == 2) continue;  // the half-title and title pages show the title alone
        std::string rest = pages[p];
        for (const std::string& head : {std::string(kTitle), std::string(kAuthor)})
          if (rest.find(head) != std::string::npos && rest.find(head) < 40) rest.erase(rest.find(head), head.size());
        std::string letters;
        for (char c : rest)
          if (!std::isspace(static_cast<unsigned char>(c)) && !std::isdigit(static_cast<unsigned char>(c)) &&
              std::string("ivxlc").find(c) == std::string::npos)
            letters += c;
        if (letters.empty()) {
          EXPECT_EQ(without_spaces(pages[p]).find_first_not_of("\n"), std::string::npos)
              << "page " << p + 1 << " carries only a folio or head:\n" << pages[p];
        }
      }
      // The short chapter ends on its opening recto, so a blank verso follows it.
      std::size_t short_page = pages.size();
      for (std::size_t p = body; p < pages.size() && short_page == pages.size(); ++p)
        if (pages[p].find(kShortChapter) != std::string::npos) short_page = p;
      ASSERT_LT(short_page + 1, pages.size());
      EXPECT_EQ(short_page % 2, 0u) << "chapters open on recto pages";
      EXPECT_EQ(without_spaces(pages[short_page + 1]).find_first_not_of("\n"), std::string::npos)
          << "the blank verso prints nothing:\n" << pages[short_page + 1];
    }
  }
}

TEST(PrintInterior, ThemeSpacingAndChapterNumbersReachPrint) {
  for (const std::string& theme : {std::string("minimal"), std::string("classic"), std::string("thriller")}) {
    SCOPED_TRACE(theme);
    const ExportedInterior* book = interior_for(theme, "kdp-paperback");
    if (!book) continue;
    const std::string text = pdf_text_collapsed(book->pdf);
    // Minimal shows no chapter numbers.
    EXPECT_EQ(text.find("CHAPTER 1") == std::string::npos, theme == "minimal") << text.substr(0, 2000);
    // The space between the first two paragraphs of the first chapter, beyond the line pitch.
    const std::vector<PdfWord> words = pdf_words(book->pdf);
    const PdfWord* second = first_word(words, kAfterParagraph, first_body_page(pdf_page_texts(book->pdf)));
    ASSERT_TRUE(second);
    const std::vector<double> tops = line_tops(words, second->page);
    const auto at = std::find_if(tops.begin(), tops.end(), [&](double t) { return std::abs(t - second->y0) < 1.5; });
    ASSERT_TRUE(at != tops.end() && at - tops.begin() >= 3);
    const double gap = *at - *(at - 1);
    const double pitch = *(at - 1) - *(at - 2);
    if (theme == "minimal") {
      EXPECT_GT(gap - pitch, 0.8 * 1.1 * 11) << "Minimal's paragraphs are 1.1em apart";
    } else {
      EXPECT_LT(std::abs(gap - pitch), 2.0) << "indented paragraphs follow at the line pitch";
    }
  }
}

TEST(PrintInterior, MetadataCarriesTitleSubtitleAndAuthor) {
  const std::string title = std::string(kTitle) + ": " + kSubtitle;
  for (const char* target : kTargets) {
    SCOPED_TRACE(target);
    const ExportedInterior* book = interior_for("classic", target);
    if (!book) continue;
    const PdfMetadataRead read = pdf_metadata(book->pdf);
    EXPECT_EQ(read.info.count("Title") ? read.info.at("Title") : "", title);
    EXPECT_EQ(read.info.count("Author") ? read.info.at("Author") : "", kAuthor);
    EXPECT_NE(read.xmp.find(title), std::string::npos) << read.xmp;
    EXPECT_NE(read.xmp.find(kAuthor), std::string::npos) << read.xmp;
    // An XMP packet in the catalog asks for PDF 1.4 (which PDF/X-1a:2003 allows).
    EXPECT_TRUE(book->pdf.starts_with("%PDF-1.4") || book->pdf.starts_with("%PDF-1.7")) << book->pdf.substr(0, 8);
  }
}

TEST(PrintInterior, ContentsEntriesThatWrapHang) {
  for (const PrintTheme& theme : print_themes()) {
    SCOPED_TRACE(theme.id);
    const ExportedInterior* book = interior_for(theme.id, "kdp-paperback");
    if (!book) continue;
    const std::vector<PdfWord> words = pdf_words(book->pdf);
    const std::size_t contents = first_body_page(pdf_page_texts(book->pdf)) - 1;
    // The row of the third chapter and the line its title wraps onto ("Pier" ends the title).
    const PdfWord* chapter = nullptr;
    for (const PdfWord& w : words)
      if (w.page == contents && w.text == "3" && chapter == nullptr) chapter = &w;
    const PdfWord* pier = nullptr;
    for (const PdfWord& w : words)
      if (w.page == contents && w.text == "Pier") pier = &w;
    ASSERT_TRUE(chapter && pier);
    ASSERT_GT(pier->y0, chapter->y0 + 5) << "the title wraps";
    double row_left = 1e9;
    for (const PdfWord& w : words)
      if (w.page == contents && std::abs(w.y0 - chapter->y0) < 1.5) row_left = std::min(row_left, w.x0);
    double wrapped_left = 1e9;
    for (const PdfWord& w : words)
      if (w.page == contents && std::abs(w.y0 - pier->y0) < 1.5) wrapped_left = std::min(wrapped_left, w.x0);
    EXPECT_GT(wrapped_left - row_left, 10.0) << "the wrapped line hangs under the title";
  }
}

// Black ink only: grey as a tint of black, never a mix of the four inks, and no colour.
bool black_only(const ColourOperator& c) {
  const std::vector<double>& v = c.operands;
  if (v.size() == 1) return true;
  if (v.size() == 3) return std::abs(v[0] - v[1]) < 1e-3 && std::abs(v[1] - v[2]) < 1e-3;
  if (v.size() == 4) return v[0] < 1e-3 && v[1] < 1e-3 && v[2] < 1e-3;
  return false;
}

// Every colour of `pdf` in black ink alone; a press file (`pdfx`) sets them all in process inks.
void expect_black_ink_only(const std::string& pdf, bool pdfx) {
  const PdfColours colours = pdf_colours(pdf);
  ASSERT_FALSE(colours.operators.empty());
  for (const ColourOperator& c : colours.operators) {
    if (c.op == "cs" || c.op == "CS") {
      EXPECT_TRUE(c.space == "DeviceGray" || c.space == "ICCBased/1" || (pdfx && c.space == "DeviceCMYK"))
          << "page " << c.page + 1 << ": " << c.op << " " << c.space;
      continue;
    }
    EXPECT_TRUE(black_only(c)) << "page " << c.page + 1 << ": " << c.op << " with " << c.operands.size() << " values";
    // The press file is all in process inks; black is black ink alone.
    if (pdfx) {
      EXPECT_TRUE(c.op == "k" || c.op == "K" || c.op == "g" || c.op == "G") << c.op;
    }
  }
  ASSERT_FALSE(colours.image_spaces.empty()) << "the picture is drawn";
  for (const std::string& space : colours.image_spaces)
    EXPECT_TRUE(space == "DeviceGray" || space == "ICCBased/1" || (pdfx && space == "DeviceCMYK/K")) << space;
}

TEST(PrintInterior, BlackAndWhiteInteriorsUseBlackInkOnly) {
  for (const PrintTheme& theme : print_themes()) {
    for (const char* target : kTargets) {
      for (const char* colour : {"bwWhite", "bwCream"}) {
        if (std::string(colour) == "bwCream" && theme.id != "classic") continue;
        SCOPED_TRACE(theme.id + " " + target + " " + colour);
        const ExportedInterior* book = interior_for(theme.id, target, colour);
        if (!book) continue;
        expect_black_ink_only(book->pdf, std::string(target) == "ingramspark");
      }
    }
  }
  // A colour interior keeps the design's colours.
  if (const ExportedInterior* book = interior_for("classic", "kdp-paperback", "premiumColor")) {
    const PdfColours colours = pdf_colours(book->pdf);
    EXPECT_TRUE(std::any_of(colours.operators.begin(), colours.operators.end(),
                            [](const ColourOperator& c) { return !black_only(c); }))
        << "the drop caps and ornaments keep their colour";
    EXPECT_TRUE(std::any_of(colours.image_spaces.begin(), colours.image_spaces.end(),
                            [](const std::string& space) {
                              return space != "DeviceGray" && space != "ICCBased/1" && space != "DeviceCMYK/K";
                            }))
        << "the picture keeps its colour";
  }
}

TEST(PrintInterior, PdfxConversionKeepsTheTextLayer) {
  if (!have_pdfx_ghostscript()) GTEST_SKIP() << "the shipped Ghostscript is not installed (scripts/install-deps)";
  for (const PrintTheme& theme : print_themes()) {
    SCOPED_TRACE(theme.id);
    const ExportedInterior* book = interior_for(theme.id, "kdp-paperback");
    if (!book) continue;
    auto converted = convert_to_pdfx(book->pdf, kTitle, kAuthor, Inks::BlackOnly);
    ASSERT_TRUE(converted) << converted.error();
    const std::string before = pdf_text_collapsed(book->pdf);
    const std::string after = pdf_text_collapsed(*converted);
    EXPECT_NE(before.find("fi"), std::string::npos) << "the fixture sets the fi ligature";
    if (before != after) {
      std::size_t at = 0;
      while (at < before.size() && at < after.size() && before[at] == after[at]) ++at;
      ADD_FAILURE() << "the text differs at " << at << ":\n  before: " << before.substr(at > 40 ? at - 40 : 0, 120)
                    << "\n  after:  " << after.substr(at > 40 ? at - 40 : 0, 120);
    }
  }
}

}  // namespace
}  // namespace folivra

namespace folivra {
namespace {

using namespace test;
using namespace test::interior;

// The right edge of the text block of a page (from 0; the first page is a recto): the trim's
// width less the outside margin on a recto, less the inside margin (where the rectos' text
// begins) on a verso.
double right_edge(const std::vector<PdfWord>& words, std::size_t page) {
  constexpr double kTrimWidth = 6 * 72.0;
  constexpr double kOutside = 0.625 * 72;
  if (page % 2 == 0) return kTrimWidth - kOutside;
  // The inside margin: where the body text of the rectos starts.
  std::map<double, int> starts;
  for (const PdfWord& w : words)
    if (w.page % 2 == 0 && w.page > 4) ++starts[std::round(w.x0 * 2) / 2];
  double inside = 0;
  int most = 0;
  for (const auto& [x, n] : starts)
    if (n > most) most = n, inside = x;
  return kTrimWidth - inside;
}

// The words of the pages' text blocks, in order. Running heads and folios stand at the same
// height on every page that has them, outside the text block: the height at which most pages'
// first (last) line stands is theirs, and a first (last) line there is left out, so that a word
// broken at a page's end joins its other half.
std::vector<PdfWord> text_block_words(const std::vector<PdfWord>& words) {
  std::map<std::size_t, std::pair<double, double>> extent;  // each page's first and last line top
  for (const PdfWord& w : words) {
    auto [it, added] = extent.try_emplace(w.page, w.y0, w.y0);
    if (!added) it->second = {std::min(it->second.first, w.y0), std::max(it->second.second, w.y0)};
  }
  auto most_common = [&](auto pick) {
    std::map<long, int> count;
    for (const auto& [page, e] : extent) ++count[std::lround(pick(e))];
    long best = 0;
    int most = 0;
    for (const auto& [y, n] : count)
      if (n > most) most = n, best = y;
    return static_cast<double>(best);
  };
  const double head = most_common([](auto e) { return e.first; });
  const double foot = most_common([](auto e) { return e.second; });
  std::vector<PdfWord> out;
  for (const PdfWord& w : words) {
    const auto [first, last] = extent[w.page];
    const bool in_head = std::abs(w.y0 - first) < 2 && std::abs(w.y0 - head) < 2 && first != last;
    const bool in_foot = std::abs(w.y0 - last) < 2 && std::abs(w.y0 - foot) < 2 && first != last;
    if (!in_head && !in_foot) out.push_back(w);
  }
  return out;
}

// A word wider than the measure (the 63-letter word, the address) is broken rather than left
// to run into the margin, in ragged and in justified text: nothing ends past the text block
// but for hanging punctuation, and the reply warns of no line.
TEST(PrintInterior, NoLineRunsPastTheTextBlock) {
  for (const PrintTheme& theme : print_themes()) {
    for (const char* target : kTargets) {
      SCOPED_TRACE(theme.id + " " + target);
      const ExportedInterior* book = interior_for(theme.id, target);
      if (!book) continue;
      for (const std::string& w : book->warnings)
        EXPECT_EQ(w.find("line runs past the text block"), std::string::npos) << w;
      const std::vector<PdfWord> words = pdf_words(book->pdf);
      const std::size_t body = first_body_page(pdf_page_texts(book->pdf));
      std::string text;  // the text blocks' words, a word broken at a line's end joined again
      for (const PdfWord& w : text_block_words(words)) {
        if (w.page < body) continue;
        text += w.text;
        if (text.ends_with("-")) {
          text.pop_back();
        } else {
          text += ' ';
        }
      }
      for (const PdfWord& w : words) {
        if (w.page < body) continue;
        // Punctuation at a line's end hangs out by less than its width (at most 0.8 of it).
        const bool hangs = std::string_view(",.-:;").find(w.text.back()) != std::string_view::npos;
        const double glyph = (w.x1 - w.x0) / static_cast<double>(std::max<std::size_t>(w.text.size(), 1));
        EXPECT_LE(w.x1, right_edge(words, w.page) + 0.5 + (hangs ? 0.8 * glyph : 0.0))
            << "page " << w.page + 1 << ": " << w.text;
      }
      // The long word is all there, whole or hyphenated.
      EXPECT_NE(text.find(" " + long_word() + " "), std::string::npos);
    }
  }
}

// The drop cap stands beside the lines it drops through only: below the letter the paragraph
// goes on at the full measure, from the margin where the letter stands.
TEST(PrintInterior, DropCapParagraphTakesTheFullMeasureBelowTheLetter) {
  for (const PrintTheme& theme : print_themes()) {
    if (!has_drop_caps(theme.id)) continue;
    for (const char* target : kTargets) {
      SCOPED_TRACE(theme.id + " " + target);
      const ExportedInterior* book = interior_for(theme.id, target);
      if (!book) continue;
      const std::vector<PdfWord> words = pdf_words(book->pdf);
      // The letter: the first "E" far taller than the text.
      const auto cap = std::find_if(words.begin(), words.end(),
                                    [](const PdfWord& w) { return w.text == "E" && w.y1 - w.y0 > 40; });
      ASSERT_NE(cap, words.end()) << "no drop cap";
      // The paragraph's lines from its first ("Evening" without its letter) down: the leftmost
      // word of each.
      const auto first = std::find_if(cap, words.end(), [](const PdfWord& w) { return w.text == "vening"; });
      ASSERT_NE(first, words.end());
      std::map<double, double> starts;  // line top -> left edge
      for (auto w = cap + 1; w != words.end() && w->page == cap->page; ++w) {
        if (w->y1 - w->y0 > 20 || w->y0 < first->y0 - 1.5) continue;
        auto it = std::find_if(starts.begin(), starts.end(), [&](const auto& s) { return std::abs(s.first - w->y0) < 1.5; });
        if (it == starts.end()) it = starts.emplace(w->y0, w->x0).first;
        it->second = std::min(it->second, w->x0);
      }
      std::vector<double> lefts;
      for (const auto& [top, x] : starts) lefts.push_back(x);
      ASSERT_GE(lefts.size(), 6u);
      for (std::size_t i = 0; i < 3; ++i) EXPECT_GT(lefts[i], cap->x1) << "line " << i + 1 << " stands beside the letter";
      for (std::size_t i = 3; i < 6; ++i) EXPECT_NEAR(lefts[i], cap->x0, 0.5) << "line " << i + 1 << " takes the full measure";
    }
  }
}

// `pdf` with an outline (a nested entry too) whose entries lead to pages of every range. (Links
// on the pages would make the converter give up PDF/X: the press refuses annotations.)
std::string with_outline(const std::string& pdf) {
  QPDF document;
  document.processMemoryFile("book.pdf", pdf.data(), pdf.size());
  const std::vector<QPDFObjectHandle>& pages = document.getAllPages();
  const std::size_t n = pages.size();
  const auto dest = [&](std::size_t page, int top) {
    QPDFObjectHandle d = QPDFObjectHandle::parse("[ 0 /XYZ 36 " + std::to_string(top) + " null ]");
    d.setArrayItem(0, pages[page]);
    return d;
  };
  const auto item = [&](const char* title, std::size_t page) {
    QPDFObjectHandle i = document.makeIndirectObject(QPDFObjectHandle::newDictionary());
    i.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(title));
    i.replaceKey("/Dest", dest(page, 500));
    return i;
  };
  QPDFObjectHandle outlines = document.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines /Count 4 >>"));
  QPDFObjectHandle front = item("Front", 0), middle = item("Middle", n / 2), deep = item("Déjà vu", n - 2), end = item("End", n - 1);
  outlines.replaceKey("/First", front);
  outlines.replaceKey("/Last", end);
  front.replaceKey("/Parent", outlines);
  front.replaceKey("/Next", middle);
  middle.replaceKey("/Parent", outlines);
  middle.replaceKey("/Prev", front);
  middle.replaceKey("/Next", end);
  middle.replaceKey("/First", deep);
  middle.replaceKey("/Last", deep);
  middle.replaceKey("/Count", QPDFObjectHandle::newInteger(1));
  deep.replaceKey("/Parent", middle);
  end.replaceKey("/Parent", outlines);
  end.replaceKey("/Prev", middle);
  document.getRoot().replaceKey("/Outlines", outlines);
  QPDFWriter writer(document);
  writer.setOutputMemory();
  writer.write();
  std::shared_ptr<Buffer> bytes(writer.getBufferSharedPointer());
  return std::string(reinterpret_cast<const char*>(bytes->getBuffer()), bytes->getSize());
}

// A book converted in runs of page ranges beside each other and joined again is the press file
// that one run makes: the same PDF/X facts (version, output intent, XMP, title and author,
// boxes, labels and outline, embedded fonts, a clean check), the same text on each page, black
// ink alone.
TEST(PrintInterior, PdfxInPartsIsTheOneRunsPressFile) {
  if (!have_pdfx_ghostscript()) GTEST_SKIP() << "the shipped Ghostscript is not installed (scripts/install-deps)";
  const ExportedInterior* book = interior_for("classic", "kdp-paperback");
  ASSERT_TRUE(book);
  const std::string pdf = with_outline(book->pdf);
  auto whole = convert_to_pdfx(pdf, kTitle, kAuthor, Inks::BlackOnly, 1);
  ASSERT_TRUE(whole) << whole.error();
  auto parts = convert_to_pdfx(pdf, kTitle, kAuthor, Inks::BlackOnly, 3);
  ASSERT_TRUE(parts) << parts.error();

  const std::vector<std::string> expected = pdfx_properties(*whole);
  const auto has = [&](std::string_view start) {
    return std::any_of(expected.begin(), expected.end(), [&](const std::string& line) { return line.starts_with(start); });
  };
  // What the one run gives is what the press asks for.
  EXPECT_TRUE(has("info /GTS_PDFXVersion (PDF/X-1a:2003)"));
  EXPECT_TRUE(has("xmp pdfx:GTS_PDFXVersion <pdfx:GTS_PDFXVersion>PDF/X-1a:2003"));
  EXPECT_TRUE(has("intent /GTS_PDFX (CGATS TR001) (http://www.color.org) profile 4 components"));
  EXPECT_TRUE(has("outline 2 D\u00e9j\u00e0 vu")) << "the outline is kept";
  EXPECT_TRUE(has("qpdf No syntax or stream encoding errors found"));
  for (const std::string& line : expected) {
    EXPECT_EQ(line.find("not embedded"), std::string::npos) << line;
    if (line.starts_with("page ")) {
      EXPECT_EQ(line.find(" null"), std::string::npos) << "a box is missing: " << line;
    }
  }

  const std::vector<std::string> joined = pdfx_properties(*parts);
  for (std::size_t i = 0; i < std::max(expected.size(), joined.size()); ++i) {
    const std::string want = i < expected.size() ? expected[i] : "(nothing)";
    const std::string got = i < joined.size() ? joined[i] : "(nothing)";
    if (want != got) {
      ADD_FAILURE() << "line " << i << " differs:\n  one run:  " << want << "\n  in parts: " << got;
      break;
    }
  }
  EXPECT_EQ(pdf_page_texts(*parts), pdf_page_texts(*whole));
  expect_black_ink_only(*parts, true);
}

}  // namespace
}  // namespace folivra
