/*
 * Builds whole XHTML documents: one for each chapter and one for the cover. A chapter whose
 * template id is in the table gets content generated from the metadata or the chapter entries, and
 * any other chapter goes through render_chapter_body, the one step here that can fail. The
 * finished content then has its quotes converted and is wrapped in a head, a body and a section.
 * Metadata text is escaped while each fragment is built, so the wrapping code treats the content
 * as ready markup. The section's class comes from the chapter type alone, while its epub:type also
 * weighs the template and the title.
 */
#include "epub/chapter_page.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "epub/text.h"
#include "lib/copyright_year.h"
#include "epub/typographic_quotes.h"

namespace folivra::epub {
namespace {

// Ties a chapter's template_id to the epub:type of the page generated for it.
struct TemplatePage {
  std::string_view template_id;
  std::string_view structural_type;
};

// render_chapter_page names the first three ids and lets its last branch take whatever remains. A
// row added here therefore needs its own branch there, or it would be rendered as a half title.
constexpr std::array<TemplatePage, 4> kTemplatePages{{
    {"toc", "toc"},
    {"copyright", "copyright-page"},
    {"title-page", "titlepage"},
    {"half-title", "halftitlepage"},
}};

// The word may stand anywhere in the title and must be in lower case, since the title is lowered
// before the search. The first row that matches wins: "Preface to the Glossary" gives "preface".
struct TitleWord {
  std::string_view word;
  std::string_view structural_type;
};

// Tested in order against the lower-cased title; "index" must be the whole title.
constexpr std::array<TitleWord, 10> kTitleWords{{
    {"dedication", "dedication"},
    {"epigraph", "epigraph"},
    {"foreword", "foreword"},
    {"preface", "preface"},
    {"acknowledgment", "acknowledgments"},
    {"acknowledgement", "acknowledgments"},
    {"afterword", "afterword"},
    {"glossary", "glossary"},
    {"prologue", "prologue"},
    {"epilogue", "epilogue"},
}};
// A position in kTitleWords counted from 0, so it has to move when a row is added or removed above
// "prologue". It must also stay below the table's size, because the loop in structural_type makes
// the test only when it reaches this row.
constexpr std::size_t kIndexTestBefore = 8;  // "index" is tested before "prologue"

constexpr std::array<std::string_view, 12> kMonthNames{
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// Null means an ordinary chapter. Otherwise the pointer leads into the constant table and stays
// valid after the chapter is gone. Ids are compared exactly, including case.
const TemplatePage* template_page(const Chapter& chapter) {
  if (!chapter.template_id) return nullptr;
  for (const TemplatePage& page : kTemplatePages)
    if (page.template_id == *chapter.template_id) return &page;
  return nullptr;
}

// Every type but "back" and "front" gets the "chapter" class, the same three-way choice that
// structural_type falls back on.
std::string_view class_for_type(std::string_view type) {
  if (type == "back") return "backmatter";
  if (type == "front") return "frontmatter";
  return "chapter";
}

// Accepts digits with an optional leading plus sign and writes month only on success. "03" and
// "+3" both give 3, while "13", "0", "+" and an empty part are refused.
bool is_month_number(std::string_view part, unsigned& month) {
  if (!part.empty() && part.front() == '+') part.remove_prefix(1);
  if (part.empty()) return false;
  std::uint64_t value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Checked after each digit, so a long run of digits is refused before the 64-bit value could
    // wrap round into 1 to 12.
    if (value > std::numeric_limits<std::uint32_t>::max()) return false;
  }
  if (value < 1 || value > 12) return false;
  month = static_cast<unsigned>(value);
  return true;
}

// The links are bare file names because the contents page lies in the same folder as the chapters
// it lists.
std::string contents_page(const std::vector<ChapterEntry>& entries) {
  std::string out = "    <h1>Contents</h1>\n    <nav epub:type=\"toc\">\n      <ol>\n";
  for (const ChapterEntry* e : toc_entries(entries))
    out += "        <li><a href=\"" + e->file + "\">" + xml_escape(toc_label(*e)) +
           "</a></li>\n";
  out += "      </ol>\n    </nav>";
  return out;
}

std::string title_page(const Metadata& m) {
  std::string out = "    <div class=\"title-page\">\n";
  out += "      <h1 class=\"book-title\">" + xml_escape(m.title) + "</h1>\n";
  if (m.subtitle && !m.subtitle->empty())
    out += "      <p class=\"book-subtitle\">" + xml_escape(*m.subtitle) + "</p>\n";
  if (!m.author.empty()) out += "      <p class=\"book-author\">" + xml_escape(m.author) + "</p>\n";
  out += "    </div>";
  return out;
}

std::string half_title_page(const Metadata& m) {
  return "    <div class=\"half-title\">\n      <h1>" + xml_escape(m.title) + "</h1>\n    </div>";
}

std::string copyright_page(const Metadata& m) {
  std::string out = "    <div class=\"copyright-page\">\n";
  const std::string_view date = m.publication_date;
  // Without a year in the date, this year, as the print and the Word manuscript give it.
  std::string holder = copyright_year(date);
  if (!m.author.empty()) holder += " " + m.author;
  out += "      <p>Copyright \u00A9 " + xml_escape(holder) + "</p>\n";
  out += "      <p>All rights reserved.</p>\n";
  out +=
      "      <p>No part of this publication may be reproduced, distributed, or transmitted in any "
      "form without the prior written permission of the publisher.</p>\n";
  if (!m.publisher.empty()) out += "      <p>Published by " + xml_escape(m.publisher) + "</p>\n";
  // The pointers refer to fields of m and are used only within this call. The array's order is the
  // order of the printed lines, and a format with no ISBN prints none.
  const std::pair<const IsbnFormat*, std::string_view> isbns[] = {
      {&m.formats.paperback, "paperback"}, {&m.formats.ebook, "ebook"},
      {&m.formats.hardcover, "hardcover"}};
  for (const auto& [format, label] : isbns)
    if (format->isbn && !format->isbn->empty())
      out += "      <p>ISBN " + xml_escape(*format->isbn) + " (" + std::string(label) + ")</p>\n";
  if (!date.empty()) out += "      <p>First Edition: " + xml_escape(edition_text(date)) + "</p>\n";
  out += "    </div>";
  return out;
}

}  // namespace

// Only the part between the first and second dash is read as a month, and whatever follows is
// ignored. "2024-03-15" splits into "2024" and "03" and gives "March 2024"; "2024-13" has no such
// month and gives "2024".
std::string edition_text(std::string_view date) {
  const std::size_t dash = date.find('-');
  // With no dash the length is npos, and substr then takes the whole string. The same holds for
  // the second part below, so "2024-03" works without a day.
  const std::string_view first = date.substr(0, dash);
  if (dash != std::string_view::npos) {
    const std::string_view rest = date.substr(dash + 1);
    const std::string_view second = rest.substr(0, rest.find('-'));
    unsigned month = 0;
    if (is_month_number(second, month))
      return std::string(kMonthNames[month - 1]) + " " + std::string(first);
  }
  return std::string(first);
}

std::string structural_type(const Chapter& chapter) {
  if (const TemplatePage* page = template_page(chapter)) return std::string(page->structural_type);
  const std::string title = to_lower_unicode(chapter.title);
  for (std::size_t i = 0; i < kTitleWords.size(); ++i) {
    // The whole title has to match, so "Index of Places" falls through to the chapter type unless
    // another word matches. The title "index" contains none of the listed words, so no earlier row
    // can claim it.
    if (i == kIndexTestBefore && title == "index") return "index";
    if (title.find(kTitleWords[i].word) != std::string::npos)
      return std::string(kTitleWords[i].structural_type);
  }
  if (chapter.type == "back") return "backmatter";
  if (chapter.type == "front") return "frontmatter";
  return "chapter";
}

// The input holds references, so the chapter, metadata, theme and entries must outlive the call.
std::expected<std::string, std::string> render_chapter_page(const ChapterPageInput& in) {
  std::string content;
  const TemplatePage* page = template_page(in.chapter);
  if (!page) {
    auto body = render_chapter_body(in.chapter, in.theme, in.body, in.body_number, in.pictures);
    // The error is passed on without the chapter's name, which build_epub puts in front of it.
    if (!body) return std::unexpected(body.error());
    content = std::move(*body);
  } else if (page->template_id == "toc") {
    content = contents_page(in.entries);
  } else if (page->template_id == "copyright") {
    content = copyright_page(in.metadata);
  } else if (page->template_id == "title-page") {
    content = title_page(in.metadata);
  } else {
    content = half_title_page(in.metadata);
  }
  // The same quotes as the print interior, on every page the book shows.
  content = typographic_quotes(content);
  const std::string_view css_class = class_for_type(in.chapter.type);
  std::string out;
  out.reserve(content.size() + in.inline_stylesheet.size() + 512);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<html xmlns=\"" + std::string(kXhtmlNamespace) + "\" xmlns:epub=\"" +
         std::string(kEpubNamespace) + "\">\n";
  out += "<head>\n";
  // Zero stands for "no number" in the label, so only body chapters pass theirs.
  out += "  <title>" +
         xml_escape(toc_label(in.chapter, in.body == BodyChapter::Yes ? in.body_number : 0)) +
         "</title>\n";
  // The Kindle form carries the style sheet inside each page. The other form links to the single
  // file, which lies one folder above the chapter pages.
  if (in.form == StylesheetForm::Kindle) {
    out += "  <style>";
    out += in.inline_stylesheet;
    out += "</style>\n";
  } else {
    out += "  <link rel=\"stylesheet\" type=\"text/css\" href=\"../stylesheet.css\"/>\n";
  }
  out += "</head>\n";
  out += "<body class=\"" + std::string(css_class) + "\">\n";
  // Class and epub:type can differ: a body chapter titled "Prologue" has the class "chapter" and
  // the type "prologue".
  out += "  <section class=\"" + std::string(css_class) + "\" epub:type=\"" +
         structural_type(in.chapter) + "\">\n";
  out += content;
  out += "\n  </section>\n</body>\n</html>\n";
  return out;
}

// The cover page lies beside the images folder, not in the text folder, so its picture path has no
// "../". The title is escaped, but cover_file is inserted as it is and must be a plain file name,
// like those in kCoverKinds.
std::string render_cover_page(std::string_view book_title, std::string_view cover_file) {
  std::string out;
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<html xmlns=\"" + std::string(kXhtmlNamespace) + "\" xmlns:epub=\"" +
         std::string(kEpubNamespace) + "\">\n";
  out +=
      "<head>\n"
      "  <title>Cover</title>\n"
      "  <style>\n"
      "    html, body { margin: 0; padding: 0; }\n"
      "    body { text-align: center; }\n"
      "    .cover-image {\n"
      "      max-width: 100%;\n"
      "      max-height: 100vh;\n"
      "      display: block;\n"
      "      margin: 0 auto;\n"
      "      page-break-after: always;\n"
      "      break-after: page;\n"
      "    }\n"
      "  </style>\n"
      "</head>\n"
      "<body>\n"
      "  <section epub:type=\"cover\">\n";
  out += "    <img class=\"cover-image\" src=\"images/" + std::string(cover_file) + "\" alt=\"" +
         xml_escape(book_title) + " cover\"/>\n";
  out += "  </section>\n</body>\n</html>\n";
  return out;
}

}  // namespace folivra::epub
