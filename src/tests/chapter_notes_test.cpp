// A chapter's own notes as both exports find them: the EPUB page (after its well-formedness
// pass) and the print markup give every note the same number, whatever the editor's HTML makes
// of the notes list, and the page keeps each list out of the paragraphs.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "epub/chapter_body.h"
#include "print/chapter_html.h"

namespace folivra {
namespace {

using Notes = std::vector<std::pair<std::size_t, std::string>>;

// The first word after `from` that is text, not markup (tags skipped).
std::string first_word(std::string_view text, std::size_t from) {
  std::string word;
  bool in_tag = false;
  for (std::size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!in_tag && !letter && !word.empty()) break;
    if (c == '<') in_tag = true;
    if (!in_tag && letter) word += c;
    if (c == '>') in_tag = false;
  }
  return word;
}

// Each note of the page: its number and the first word it holds.
Notes page_notes(const std::string& page) {
  Notes notes;
  for (std::size_t at = page.find("id=\"note-"); at != std::string::npos; at = page.find("id=\"note-", at + 1)) {
    if (page.compare(at, 13, "id=\"note-ref-") == 0) continue;
    const std::size_t n = std::stoul(page.substr(at + 9));
    notes.emplace_back(n, first_word(page, page.find('>', at) + 1));
  }
  return notes;
}

// Each note of the print markup: the number its list item shows and the first word it holds.
Notes print_notes(const std::string& markup) {
  Notes notes;
  const std::string label(kNoteLabelPrefix);
  for (std::size_t at = markup.find(label); at != std::string::npos; at = markup.find(label, at + 1)) {
    // "\nN. #metadata(none)<folivra-note-N>"
    const std::size_t line = markup.rfind('\n', at) + 1;
    if (at < 15 || markup.compare(at - 15, 15, "#metadata(none)") != 0) continue;  // a marker's link
    const std::size_t n = std::stoul(markup.substr(line));
    EXPECT_EQ(std::to_string(n), markup.substr(at + label.size(), markup.find('>', at) - at - label.size()));
    notes.emplace_back(n, first_word(markup, markup.find('>', at) + 1));
  }
  return notes;
}

TEST(ChapterNotes, BothExportsNumberEachNoteAlike) {
  const std::string text = "<p>One<sup>1</sup>, two<sup>2</sup>, three<sup>3</sup>.</p><h3>Notes</h3>";
  struct Case {
    const char* name;
    std::string notes;
    Notes want;
  };
  const Case cases[] = {
      {"plain", "<ol><li><p>Alpha.</p></li><li><p>Beta.</p></li></ol>", {{1, "Alpha"}, {2, "Beta"}}},
      // An item written inside a note's paragraph ends that paragraph and that note: it is a
      // note of its own, the next number.
      {"item in a paragraph", "<ol><li><p>Alpha <li>Beta</li></p></li><li>Gamma</li></ol>",
       {{1, "Alpha"}, {2, "Beta"}, {3, "Gamma"}}},
      // A list inside a note's paragraph belongs to the note; its items are no notes.
      {"list in a paragraph", "<ol><li><p>Alpha<ul><li>step</li><li>step</li></ul> more</p></li><li>Beta</li></ol>",
       {{1, "Alpha"}, {2, "Beta"}}},
      {"numbered list in a note", "<ol><li>Alpha<ol><li>sub</li></ol></li><li>Beta</li></ol>",
       {{1, "Alpha"}, {2, "Beta"}}},
      // End tags HTML does without or ignores.
      {"stray end tag", "<ol><li>Alpha</li></li><li>Beta</li></ol>", {{1, "Alpha"}, {2, "Beta"}}},
      {"unclosed items", "<ol><li>Alpha<li>Beta</ol>", {{1, "Alpha"}, {2, "Beta"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    epub::Chapter chapter;
    chapter.id = "n";
    chapter.title = "Notes";
    chapter.type = "body";
    chapter.content = text + c.notes;
    const auto page = epub::render_chapter_body(chapter, epub::ThemeInput{}, epub::BodyChapter::Yes, 1);
    ASSERT_TRUE(page) << page.error();
    EXPECT_EQ(page_notes(*page), c.want) << *page;
    // No list, and no item, inside a paragraph of the page.
    for (std::size_t p = page->find("<p"); p != std::string::npos; p = page->find("<p", p + 1)) {
      const std::string_view paragraph = std::string_view(*page).substr(p, page->find("</p>", p) - p);
      EXPECT_EQ(paragraph.find("<li"), std::string_view::npos) << paragraph;
      EXPECT_EQ(paragraph.find("<ul"), std::string_view::npos) << paragraph;
    }
    ImageFileMap images;
    const std::string markup = chapter_html_to_markup(chapter.content, images, ImageHelpers{}, DropCap::None);
    EXPECT_EQ(print_notes(markup), c.want) << markup;
  }
}

}  // namespace
}  // namespace folivra
