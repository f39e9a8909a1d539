#include "print/book_markup.h"
#include "print/conversion_cache.h"

#include <array>
#include <charconv>

#include "lib/chapter_label.h"
#include "lib/copyright_year.h"
#include "print/chapter_html.h"
#include "print/markup_text.h"
#include "print/unicode_text.h"

namespace folivra {

namespace {

constexpr std::array<std::string_view, 12> kMonths{"January", "February", "March",     "April",   "May",      "June",
                                                   "July",    "August",   "September", "October", "November", "December"};

void line(std::string& out, std::string_view text = {}) {
  out += text;
  out += '\n';
}

bool digital_target(std::optional<std::string_view> target) { return target == "digital-pdf"; }

// The name of month `part` ("03", "3" and "+3" are March), or nothing.
std::optional<std::string_view> month_name(std::string_view part) {
  if (part.starts_with('+')) part.remove_prefix(1);
  if (part.empty()) return std::nullopt;
  for (char ch : part)
    if (ch < '0' || ch > '9') return std::nullopt;
  std::uint32_t month = 0;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), month);
  if (ec != std::errc() || end != part.data() + part.size() || month < 1 || month > 12) return std::nullopt;
  return kMonths[month - 1];
}

// "2024-03-15" gives "March 2024"; a text without a month in second place gives its first
// hyphen-separated part.
std::string edition_date(std::string_view date) {
  const std::size_t first_end = date.find('-');
  const std::string_view first = date.substr(0, first_end);
  if (first_end != std::string_view::npos) {
    std::string_view rest = date.substr(first_end + 1);
    const std::string_view second = rest.substr(0, rest.find('-'));
    if (auto month = month_name(second)) return std::string(*month) + " " + std::string(first);
  }
  return std::string(first);
}

// A back-matter section with pages of its own text (a template page prints no contents row).
bool is_back_section(const PdfChapter& chapter) {
  return chapter.type == "back" && !chapter.template_id && !trim_white_space(chapter.title).empty();
}

void section_mark(std::string& out, std::string_view kind) {
  line(out, "#metadata(\"" + std::string(kind) + "\") " + std::string(kSectionMark));
}

// The page break of a template page, then its start mark on the new page; `kind` says whether
// the page carries a folio.
void template_break(std::string& out, std::optional<std::string_view> target, std::string_view page,
                    std::string_view kind = kDisplayStart) {
  line(out);
  if (digital_target(target)) {
    line(out, "#pagebreak(weak: true)");
  } else {
    line(out, "#pagebreak(to: \"" + std::string(page) + "\", weak: true)");
  }
  section_mark(out, kind);
}

void contents_page(std::string& out, const BookContext& book) {
  template_break(out, book.export_target, "odd", kSectionStart);
  line(out, "#v(1.4in)");
  line(out, "#align(center)[#text(size: 18pt, tracking: 0.2em)[#upper[Contents]]]");
  line(out);
  line(out, "#v(1.5em)");
  // Each row ends with the page on which its chapter starts: the page counter at the k-th chapter
  // mark, as the page footers show it (the marks settle over the repeated layout).
  line(out, "#let chapter-page(k) = context {");
  line(out, "  let marks = query(" + std::string(kChapterMark) + ")");
  line(out, "  if k <= marks.len() { str(counter(page).at(marks.at(k - 1).location()).first()) }");
  line(out, "}");
  line(out, "#let back-page(k) = context {");
  line(out, "  let marks = query(" + std::string(kBackMark) + ")");
  line(out, "  if k <= marks.len() { str(counter(page).at(marks.at(k - 1).location()).first()) }");
  line(out, "}");
  std::uint32_t k = 0;
  for (const PdfChapter& chapter : book.chapters) {
    if (chapter.type != "body") continue;
    const std::string n = std::to_string(++k);
    // A row names its chapter as the chapter's heading does. An untitled chapter is its number
    // alone, without a dash before nothing; so is one whose title only repeats its number. A
    // chapter that prints no number is its title alone ("Part I", "Chapter One" in a book in
    // parts, whose parts are counted too).
    const bool untitled = trim_white_space(chapter.title).empty();
    const std::string entry =
        untitled ? "Chapter " + n
        : chapter_number_display(chapter, book.theme_numbers) == ChapterNumber::Hidden ? escape_markup_content(chapter.title)
        : title_repeats_label(chapter.title, k) ? "Chapter " + n
                                                 : "Chapter " + n + "  \u2014  " + escape_markup_content(chapter.title);
    // A title that wraps hangs under its row, so its second line is not read as an entry.
    line(out, "#box(width: 100%)[#set par(hanging-indent: 2em);#text(size: 11pt)[" + entry + "#h(1fr)#chapter-page(" + n +
                  ")]]\\");
  }
  // The back matter the book prints follows, after a little space, each by its own title.
  std::uint32_t j = 0;
  for (const PdfChapter& chapter : book.chapters) {
    if (!is_back_section(chapter)) continue;
    if (j == 0) line(out, "#v(0.8em)");
    const std::string n = std::to_string(++j);
    line(out, "#box(width: 100%)[#set par(hanging-indent: 2em);#text(size: 11pt)[" +
                  escape_markup_content(trim_white_space(chapter.title)) + "#h(1fr)#back-page(" + n + ")]]\\");
  }
  line(out);
}

void title_page(std::string& out, const BookContext& book) {
  const PdfMetadata& m = book.metadata;
  template_break(out, book.export_target, "odd");
  line(out, "#v(2in)");
  line(out, "#align(center)[#text(size: 26pt, weight: 300)[" + escape_markup_content(m.title) + "]]");
  line(out);
  if (m.subtitle && !m.subtitle->empty()) {
    line(out, "#align(center)[#text(size: 11pt, tracking: 0.2em)[#upper[" + escape_markup_content(*m.subtitle) +
                  "]]]");
    line(out);
  }
  if (!m.author.empty()) {
    line(out, "#v(1in)");
    line(out, "#align(center)[#text(size: 14pt)[" + escape_markup_content(m.author) + "]]");
    line(out);
  }
}

void half_title_page(std::string& out, const BookContext& book) {
  template_break(out, book.export_target, "odd");
  line(out, "#v(3in)");
  line(out, "#align(center)[#text(size: 22pt, weight: 300)[" + escape_markup_content(book.metadata.title) + "]]");
  line(out);
}

void copyright_page(std::string& out, const BookContext& book) {
  const PdfMetadata& m = book.metadata;
  template_break(out, book.export_target, "even");
  line(out, "#v(3in)");
  line(out, "#align(center)[#text(size: 9pt, fill: luma(90))[");
  // Without a publication date the year is this one, as the editor's page and the Word
  // manuscript print it.
  const std::string year = copyright_year(m.publication_date);
  const std::string author = escape_markup_content(m.author);
  if (!m.author.empty()) {
    line(out, "Copyright \u00a9 " + escape_markup_content(year) + " " + author + "\\");
  } else {
    line(out, "Copyright \u00a9 " + escape_markup_content(year) + "\\");
  }
  line(out, "All rights reserved.\\");
  line(out,
       "No part of this publication may be reproduced, distributed, or transmitted in any form without the prior "
       "written permission of the publisher.\\");
  if (!m.publisher.empty()) line(out, "Published by " + escape_markup_content(m.publisher) + "\\");
  const std::array<std::pair<const PdfIsbn*, std::string_view>, 3> editions{
      {{&m.formats.paperback, "paperback"}, {&m.formats.ebook, "ebook"}, {&m.formats.hardcover, "hardcover"}}};
  for (const auto& [edition, name] : editions) {
    if (!edition->isbn) continue;
    const std::string_view isbn = trim_white_space(*edition->isbn);
    if (!isbn.empty())
      line(out, "ISBN " + escape_markup_content(isbn) + " (" + std::string(name) + ")\\");
  }
  if (!m.publication_date.empty())
    line(out, "First Edition: " + escape_markup_content(edition_date(m.publication_date)));
  line(out, "]]");
  line(out);
}

}  // namespace

std::string eyebrow_markup(std::string_view ornament, std::string_view align_call,
                           std::optional<std::string_view> export_target, Inks inks) {
  if (ornament.empty()) return {};
  const bool grey = export_target == "ingramspark" || inks == Inks::BlackOnly;
  const std::string fill = grey ? "luma(140)" : "rgb(\"#a35e40\")";
  return "v(0.2em)\n  " + std::string(align_call) + "[#text(fill: " + fill + ", tracking: 0.2em, size: 10pt)[" +
         escape_markup_brackets(ornament) + "]]";
}

void generate_book_content_markup(std::string& out, const PdfChapter& chapter, ChapterNumber number_display,
                                  std::uint32_t number, const BookContext& book) {
  const std::size_t begin = out.size();
  if (chapter.template_id) {
    const std::string_view id = *chapter.template_id;
    void (*page)(std::string&, const BookContext&) = nullptr;
    if (id == "toc") page = contents_page;
    if (id == "title-page") page = title_page;
    if (id == "half-title") page = half_title_page;
    if (id == "copyright") page = copyright_page;
    if (page) {
      page(out, book);
      section_mark(out, kSectionEnd);
      // A body chapter shown as a template page keeps its row of the contents page right.
      if (chapter.type == "body") line(out, "#metadata(none) " + std::string(kChapterMark));
      return;
    }
  }
  // 1. Heading. A title that only repeats the printed label is printed once, as the label.
  const bool label_only = chapter.type == "body" && number_display == ChapterNumber::Shown &&
                          title_repeats_label(chapter.title, number);
  // An untitled body chapter whose number is not printed is headed by its number instead.
  const bool untitled = trim_white_space(chapter.title).empty();
  const std::string title = label_only ? std::string()
                            : chapter.type == "body" && untitled && number_display != ChapterNumber::Shown
                                ? "Chapter " + std::to_string(number)
                                : escape_string_literal(chapter.title);
  line(out);
  if (chapter.type == "body") {
    const std::string n = number_display == ChapterNumber::Shown ? std::to_string(number) : "none";
    std::string_view subtitle;
    if (chapter.settings && chapter.settings->custom_subtitle)
      subtitle = trim_white_space(*chapter.settings->custom_subtitle);
    if (!subtitle.empty()) {
      line(out, "#chapter-heading(number: " + n + ", title: \"" + title + "\", subtitle: \"" +
                    escape_string_literal(subtitle) + "\")");
    } else {
      line(out, "#chapter-heading(number: " + n + ", title: \"" + title + "\")");
    }
  } else {
    line(out, "#section-heading(title: \"" + title + "\")");
    if (is_back_section(chapter)) line(out, "#metadata(none) " + std::string(kBackMark));
  }
  line(out);
  // 2. Drop cap: body chapters, when the theme has one and the chapter does not turn it off.
  const bool drop_cap = chapter.type == "body" && book.drop_caps == DropCaps::On &&
                        (!chapter.settings || chapter.settings->drop_cap.value_or(true));
  // 3. Body text.
  const DropCap mode = drop_cap ? DropCap::Pending : DropCap::None;
  ConvertedChapter fresh;
  std::shared_ptr<const ConvertedChapter> kept;
  if (book.conversions) {
    kept = book.conversions->convert(chapter.content, book.image_helpers, mode);
    for (const auto& [path, bytes] : kept->images) book.images.insert_or_assign(path, bytes);
  } else {
    fresh.markup = chapter_html_to_markup(chapter.content, book.images, book.image_helpers, mode, &fresh.notes);
  }
  const ConvertedChapter* converted = kept ? kept.get() : &fresh;
  for (const std::string& reason : converted->notes.dropped_images)
    book.warnings.push_back("A picture in \u201c" + chapter.title + "\u201d was left out of the print PDF: " + reason + ".");
  for (const std::string& reason : converted->notes.plain_tables)
    book.warnings.push_back("A table in \u201c" + chapter.title + "\u201d prints its cells one after another: " + reason + ".");
  if (const TextBetweenCells& between = converted->notes.text_between_cells; between.tables > 0) {
    std::string warning = "Text between the cells of a table in \u201c" + chapter.title +
                          "\u201d is left out of the print PDF: \u201c" + between.first + "\u201d";
    if (between.tables > 1) warning += ", and more in " + std::to_string(between.tables - 1) + " other tables";
    book.warnings.push_back(warning + ".");
  }
  // The labels of the chapter's notes are the chapter's own: where it begins in the book is.
  const std::string_view markup = trim_white_space(converted->markup);
  if (markup.find(kNoteLabelPrefix) == std::string_view::npos) {
    out += markup;
  } else {
    const std::string own = std::string(kNoteLabelPrefix) + std::to_string(begin) + "-";
    for (std::size_t at = 0;;) {
      const std::size_t next = markup.find(kNoteLabelPrefix, at);
      out += markup.substr(at, next - at);
      if (next == std::string_view::npos) break;
      out += own;
      at = next + kNoteLabelPrefix.size();
    }
  }
  out += "\n\n";
  section_mark(out, kSectionEnd);
}

}  // namespace folivra
