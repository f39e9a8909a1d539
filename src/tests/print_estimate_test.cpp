#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "print/export_reply.h"
#include "print/page_estimate.h"

namespace folivra {
namespace {

PdfChapter chapter(std::string type, std::string content) {
  PdfChapter c;
  c.title = "T";
  c.type = std::move(type);
  c.content = std::move(content);
  return c;
}

std::string words(std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += "<p>w</p>";
  return text;
}

TEST(PrintEstimate, PageCount) {
  EXPECT_EQ(estimate_page_count({}, FrontMatter::Include), 1u);
  EXPECT_EQ(estimate_page_count({chapter("body", "")}, FrontMatter::Include), 1u);
  const std::pair<std::size_t, std::uint32_t> cases[] = {{250, 1}, {251, 2}, {6000, 24}};
  for (auto [n, pages] : cases) EXPECT_EQ(estimate_page_count({chapter("body", words(n))}, FrontMatter::Include), pages);

  const std::pair<const char*, std::size_t> texts[] = {
      {"<p>one</p><p>two</p>", 2}, {"<p>one</p>two", 2}, {"<b>wo</b>rd", 2}, {"a&nbsp;b", 1},
      {"a\u3000b\u00a0c", 3},      {"x > y", 2},          {"a<unclosed b c", 1},
      {"<a title=\"x<y\">word", 1}, {"\u00e9t\u00e9 \u2014 d\u2019ici", 3}, {"bad\xff byte", 2}};
  for (auto [html, n] : texts) {
    // 250 words of padding plus the text: the page count tells the word count.
    const std::vector<PdfChapter> chapters{chapter("body", words(250 - n) + html)};
    EXPECT_EQ(estimate_page_count(chapters, FrontMatter::Include), 1u) << html;
    const std::vector<PdfChapter> one_more{chapter("body", words(251 - n) + html)};
    EXPECT_EQ(estimate_page_count(one_more, FrontMatter::Include), 2u) << html;
  }

  const std::vector<PdfChapter> book{chapter("front", words(1000)), chapter("body", words(1000)),
                                     chapter("back", words(1000))};
  EXPECT_EQ(estimate_page_count(book, FrontMatter::Include), 12u);
  EXPECT_EQ(estimate_page_count(book, FrontMatter::Exclude), 8u);
}

// A 6 x 9 in text block at 11 pt: 70 characters a line, 27 lines a page.
constexpr BodyTextBlock kBlock{333, 540, 20.13, 7.26, 11};

std::vector<PdfChapter> one_chapter(const std::string& paragraph, int paragraphs) {
  std::string html;
  for (int i = 0; i < paragraphs; ++i) html += "<p>" + paragraph + "</p>";
  return {chapter("body", html)};
}

TEST(PrintEstimate, ExpectedPagesCountCharactersOfTheText) {
  const auto pages = [](const std::string& paragraph, int paragraphs = 40) {
    return expected_typeset_pages(one_chapter(paragraph, paragraphs), FrontMatter::Include, kBlock, true);
  };
  std::string dashes, entities, tagged;
  for (int i = 0; i < 60; ++i) {
    dashes += "\u2014";
    entities += "&mdash;";
    tagged += "<em>a</em>";
  }
  // Forty one-line paragraphs after the opening fill two pages; entities and tags take the room
  // of their characters only.
  EXPECT_EQ(pages(dashes), 2u);
  EXPECT_EQ(pages(entities), 2u);
  EXPECT_EQ(pages(tagged), 2u);
  // A paragraph of two lines and a half takes three; a chapter that starts on a recto page
  // leaves a blank page before it after an odd count.
  EXPECT_EQ(pages(std::string(170, 'a'), 40), 5u);
  std::vector<PdfChapter> two = one_chapter(std::string(170, 'a'), 40);
  two.push_back(two.front());
  EXPECT_EQ(expected_typeset_pages(two, FrontMatter::Include, kBlock, true), 11u);
  EXPECT_EQ(expected_typeset_pages(two, FrontMatter::Include, kBlock, false), 10u);
  // An ampersand that starts no entity is a character; text that never closes its tag or its
  // entity is counted in one pass.
  EXPECT_EQ(pages("AT&T and R&D"), 2u);
  EXPECT_GE(pages(std::string(4u << 20, '&'), 1), 1000u);
  EXPECT_EQ(pages("text <" + std::string(4u << 20, 'x'), 1), 1u);
  // No text block to measure by: the words' estimate.
  EXPECT_EQ(expected_typeset_pages(one_chapter(std::string(170, 'a'), 300), FrontMatter::Include, BodyTextBlock{}, true),
            estimate_page_count(one_chapter(std::string(170, 'a'), 300), FrontMatter::Include));
}

// The counts of a chapter counted before serve the next book only where its HTML is the same:
// an edited chapter, one edited back, and a chapter equal to another each count as they read;
// counts taken of an earlier book still give that book's estimates.
TEST(PrintEstimate, CountsFollowEachEditedChapter) {
  const std::vector<PdfChapter> book{chapter("body", words(500)), chapter("body", words(500))};
  std::vector<PdfChapter> edited = book;
  edited[1].content = words(1000);
  const BookCounts before = count_chapters(book);
  struct Case {
    const std::vector<PdfChapter>* chapters;
    std::uint32_t pages;
  };
  const Case cases[] = {{&book, 4}, {&edited, 6}, {&book, 4}, {&edited, 6}, {&edited, 6}};
  for (const Case& c : cases) {
    EXPECT_EQ(estimate_page_count(*c.chapters, FrontMatter::Include), c.pages);
    const BookCounts counts = count_chapters(*c.chapters);
    EXPECT_EQ(estimate_page_count(*c.chapters, counts, FrontMatter::Include), c.pages);
    EXPECT_EQ(expected_typeset_pages(*c.chapters, counts, FrontMatter::Include, kBlock, true),
              expected_typeset_pages(*c.chapters, FrontMatter::Include, kBlock, true));
  }
  EXPECT_EQ(estimate_page_count(book, before, FrontMatter::Include), 4u);
  EXPECT_EQ(before[1]->words, 500u);
  EXPECT_EQ(before[1]->paragraph_characters.size(), 500u);
}

TEST(PrintEstimate, ExportReply) {
  EXPECT_EQ(write_export_result({}), R"({"warnings":[]})");
  EXPECT_EQ(write_export_result({{"Transparency detected"}}), R"({"warnings":["Transparency detected"]})");
  EXPECT_EQ(write_export_result({{"a \"b\"\n", "\u00e9"}}), "{\"warnings\":[\"a \\\"b\\\"\\n\",\"\u00e9\"]}");
  EXPECT_EQ(write_export_result({{"bad \xff"}}), "{\"warnings\":[\"bad \xef\xbf\xbd\"]}");
  EXPECT_EQ(write_export_result({{}, 383u}), R"({"pages":383,"warnings":[]})");
}

}  // namespace
}  // namespace folivra
