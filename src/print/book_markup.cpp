#include "print/book_markup.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "print/markup_text.h"
#include "print/theme_check.h"
#include "print/unicode_text.h"

namespace folivra {

namespace {

constexpr std::size_t kReserve = 16000;

// The shortest decimal text that reads back as the same value, without exponent or ".0".
std::string shortest(double value) {
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

std::string fixed(double value, int decimals) {
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

void line(std::string& out, std::string_view text = {}) {
  out += text;
  out += '\n';
}

std::string quoted_family(std::string_view css_list) {
  return escape_string_literal(primary_font_family(css_list));
}

// The theme's drop-cap size is the number of lines the letter drops through. Lines stand one
// cap height and the leading apart (the text's top edge is its cap height), so the letter's cap
// height spans from the first line's cap height down to the last line's baseline. The cap height
// is taken as two thirds of the size, near that of every theme face.
constexpr double kCapHeight = 0.66;

// The page's margins but the inside one, in inches, and the body text's size in points.
constexpr double kTopMarginIn = 0.75, kBottomMarginIn = 0.75, kOutsideMarginIn = 0.625;
constexpr double kBodySizePt = 11;
// The e-book's space between paragraphs, for a theme that gives none.
constexpr std::string_view kStanzaGapDefault = "0.9em";

double drop_cap_em(double lines, double leading_em) {
  return ((std::max(lines, 1.0) - 1) * (kCapHeight + leading_em) + kCapHeight) / kCapHeight;
}

// The lines below the first that stand beside the letter, at least in part.
int drop_cap_lines_beside(double lines) { return static_cast<int>(std::ceil(std::min(std::max(lines, 1.0), 100.0))) - 1; }

// A checked length whose number is zero ("0pt", "0.0em").
bool zero_length(std::string_view length) {
  const std::size_t unit = length.find_first_not_of("0123456789.");
  return length.substr(0, unit).find_first_not_of("0.") == std::string_view::npos;
}

// The body's leading in ems, in 32-bit floating point as the theme holds its values.
float body_leading_em(const PdfTheme& theme) { return theme.body_line_height * 0.65f; }

}  // namespace

BodyTextBlock body_text_block(const TrimEntry& trim, const PdfTheme& theme, double inside_in) {
  constexpr double kPt = 72;
  return BodyTextBlock{(trim.width_in - kOutsideMarginIn - inside_in) * kPt,
                       (trim.height_in - kTopMarginIn - kBottomMarginIn) * kPt,
                       (kCapHeight + body_leading_em(theme)) * kBodySizePt, kCapHeight * kBodySizePt, kBodySizePt};
}

double page_inside_margin(double band_margin, std::optional<std::string_view> export_target) {
  return export_target == "digital-pdf" ? 0.625 : std::max(band_margin, 0.75);
}

GeneratedBook generate_book_markup(const BookMarkupRequest& request, const ImageHelpers& image_helpers) {
  GeneratedBook book;
  CheckedTheme checked = check_pdf_theme(request.theme);
  book.warnings = std::move(checked.warnings);
  const PdfTheme& theme = checked.theme;
  const std::optional<std::string_view> target = request.export_target;
  const bool digital = target == "digital-pdf";
  const bool ingramspark = target == "ingramspark";

  const std::string inside = shortest(page_inside_margin(request.inside_margin, target));
  const std::string title = escape_markup_content(request.metadata.title);
  const std::string author = escape_markup_content(request.metadata.author);
  const std::string heading_font = quoted_family(theme.heading_family);
  // Products in 32-bit floating point, as the theme holds its values.
  const float chapter_size = theme.heading_size * 0.75f;
  const float part_size = theme.heading_size * 0.6f;
  const float leading = body_leading_em(theme);
  const std::string size = fixed(chapter_size, 1);
  const std::string weight = std::to_string(theme.heading_weight);
  std::string align = "align(center)";
  if (theme.heading_align == "right") align = "align(right)";
  if (theme.heading_align == "left") align = "align(left)";
  std::string page_break = "pagebreak()";
  if (digital) {
    page_break = "pagebreak(weak: true)";
  } else if (request.chapter_start == "recto") {
    page_break = "pagebreak(to: \"odd\", weak: true)";
  } else if (request.chapter_start == "verso") {
    page_break = "pagebreak(to: \"even\", weak: true)";
  }
  const std::string eyebrow = eyebrow_markup(theme.ornament, align, target, request.inks);
  const std::string eyebrow_centre = eyebrow_markup(theme.ornament, "align(center)", target, request.inks);
  const std::string start_mark = "[#metadata(\"" + std::string(kSectionStart) + "\") " + std::string(kSectionMark) + "]";
  // A break is seen at a page top or foot only by its glyph, so it always has one.
  const std::string glyph = escape_markup_brackets(theme.scene_break.empty() ? default_scene_break() : theme.scene_break);

  std::string& out = book.markup;
  out.reserve(kReserve);

  // The book's title (with its subtitle) and author in the file's metadata.
  line(out, "#set document(title: \"" + escape_string_literal(document_title(request.metadata)) + "\", author: \"" +
                escape_string_literal(request.metadata.author) + "\")");

  // What a page carries, from the section marks: a blank page (after the end of one section,
  // before the start of the next) and a display page carry no folio and no running head.
  // The kinds of all pages are found once for each layout, in one walk over the marks: each
  // page's footer and header asks, and a walk per page made the book quadratic in its length.
  // For page p, `last` is the last mark (in the document's order) on a page up to p and `open`
  // the last such start mark; the entry after the last marked page stands for every later page.
  const std::string end = "\"" + std::string(kSectionEnd) + "\"";
  line(out, "#let page-kinds-walk() = {");
  line(out, "  let marks = query(" + std::string(kSectionMark) + ")");
  line(out, "  let pages = marks.map(m => m.location().page())");
  line(out, "  let count = calc.max(0, ..pages)");
  line(out, "  let last-on = (none,) * (count + 2)");
  line(out, "  let open-on = (none,) * (count + 2)");
  line(out, "  for (i, m) in marks.enumerate() {");
  line(out, "    last-on.at(pages.at(i)) = i");
  line(out, "    if m.value != " + end + " { open-on.at(pages.at(i)) = i }");
  line(out, "  }");
  line(out, "  let kinds = ()");
  line(out, "  let last = none");
  line(out, "  let open = none");
  line(out, "  for p in range(1, count + 2) {");
  line(out, "    let l = last-on.at(p)");
  line(out, "    let o = open-on.at(p)");
  line(out, "    if l != none and (last == none or l > last) { last = l }");
  line(out, "    if o != none and (open == none or o > open) { open = o }");
  line(out, "    kinds.push(if last != none and marks.at(last).value == " + end + " and pages.at(last) < p { \"blank\" }");
  line(out, "      else if open == none { \"" + std::string(kSectionStart) + "\" }");
  line(out, "      else { marks.at(open).value })");
  line(out, "  }");
  line(out, "  kinds");
  line(out, "}");
  // A call's result is kept for its place of calling: the walk is called from this one place,
  // so the front matter's footers and the chapters' footers and headers share one walk.
  line(out, "#let page-kinds() = page-kinds-walk()");
  // Whether this page carries a folio (and may carry a running head), asked by the footers and
  // headers in place: a function of its own around it would keep a copy of what page-kinds()
  // read for each page it was called on.
  const std::string folio_page = "kinds.at(calc.min(here().page(), kinds.len()) - 1) == \"" +
                                 std::string(kSectionStart) + "\"";
  line(out);
  // 1. Page set-up.
  line(out, "#set page(");
  line(out, "  width: " + shortest(request.trim.width_in) + "in,");
  line(out, "  height: " + shortest(request.trim.height_in) + "in,");
  line(out, "  margin: (top: " + shortest(kTopMarginIn) + "in, bottom: " + shortest(kBottomMarginIn) +
                "in, outside: " + shortest(kOutsideMarginIn) + "in, inside: " + inside + "in),");
  // The front matter is numbered in roman numbers and has no running header; the footer and
  // header of the chapters are set where the arabic numbers start.
  line(out, "  footer: context {");
  line(out, "    let kinds = page-kinds()");
  line(out, "    if " + folio_page + " {");
  line(out, std::string("      align(center)[#text(size: 10pt, fill: luma(140))[#counter(page).display(\"") +
                (digital ? "1" : "i") + "\")]]");
  line(out, "    }");
  line(out, "  },");
  // 3. Text and paragraph settings.
  line(out, ")");
  line(out);
  line(out, "#set text(font: \"" + quoted_family(theme.body_family) + "\", size: " + shortest(kBodySizePt) + "pt, lang: \"en\")");
  line(out, "#set par(leading: " + fixed(leading, 2) + "em, first-line-indent: " + theme.paragraph_indent +
                ", justify: " + (ingramspark ? "true" : "false") + ")");
  // Paragraphs without an indent are told apart by the theme's space between them; indented
  // ones follow each other at the line spacing, as printed books set them.
  const bool spaced_paragraphs = theme.paragraph_spacing && zero_length(theme.paragraph_indent);
  if (spaced_paragraphs)
    line(out, "#set block(spacing: " + fixed(leading, 2) + "em + " + *theme.paragraph_spacing + ")");
  line(out);
  // 4. Helpers.
  book.helpers.begin = out.size();
  line(out, "#let scene-break(glyph: none) = {");
  line(out, "  v(1em)");
  // A block, so the paragraph after the break starts flush.
  line(out, "  block(width: 100%, align(center)[#text(tracking: 0.4em, size: 10pt, fill: luma(160))[#if glyph == none [" +
                glyph + "] else [#glyph]]])");
  line(out, "  v(1em)");
  line(out, "}");
  line(out);
  // Between a stanza of verse and the paragraphs around it: the theme's space between
  // paragraphs, added to the line spacing, as the e-book sets it (where all paragraphs are set
  // apart already, nothing more).
  line(out, "#let stanza-gap() = " + (spaced_paragraphs ? std::string("none") :
                                       "v(" + theme.paragraph_spacing.value_or(std::string(kStanzaGapDefault)) + ")"));
  line(out);
  line(out, "#let verse-block(content) = {");
  line(out, "  v(1em)");
  line(out, "  align(center)[#emph[#text(size: 11pt)[#content]]]");
  line(out, "  v(1em)");
  line(out, "}");
  line(out);
  line(out, "#let chapter-heading(number: none, title: \"\", subtitle: none) = {");
  line(out, "  " + page_break);
  line(out, "  [#metadata(number) " + std::string(kChapterMark) + "]");
  line(out, "  " + start_mark);
  line(out, "  v(1.8in)");
  // The heading is one block, so the chapter's first paragraph starts flush.
  line(out, "  block(width: 100%, {");
  line(out, "  if number != none {");
  line(out, "    " + align + "[#text(size: 10pt, tracking: 0.18em, fill: luma(140))[#upper[Chapter #number]]]");
  line(out, "    v(0.3em)");
  line(out, "  }");
  // An untitled chapter prints its number alone, with no empty title line under it.
  line(out, "  if title.trim() != \"\" {");
  line(out, "    " + align + "[#par(leading: 0.75em, first-line-indent: 0pt)[#text(font: \"" + heading_font + "\", size: " + size +
                "pt, weight: " + weight +
                ")[#title.split(\"\\n\").map(line => [#line]).join([#linebreak()])]]]");
  line(out, "  }");
  line(out, "  if subtitle != none and subtitle != \"\" {");
  line(out, "    v(0.3em)");
  line(out, "    " + align + "[#par(leading: 0.40em, first-line-indent: 0pt)[#text(font: \"" + heading_font + "\", size: (" + size +
                "pt * 0.6), style: \"italic\")[#subtitle.split(\"\\n\").map(line => [#line]).join([#linebreak()])]]]");
  line(out, "  }");
  line(out, "  " + eyebrow);
  line(out, "  })");
  line(out, "  v(1.4em)");
  line(out, "}");
  line(out);
  line(out, "#let section-heading(title: \"\") = {");
  line(out, "  " + page_break);
  line(out, "  " + start_mark);
  line(out, "  v(1.8in)");
  line(out, "  block(width: 100%, {");
  line(out, "  " + align + "[#text(font: \"" + heading_font + "\", size: " + size + "pt, weight: " + weight +
                ")[#title]]");
  line(out, "  " + eyebrow);
  line(out, "  })");
  line(out, "  v(1.4em)");
  line(out, "}");
  line(out);
  line(out, "#let part-heading(title: \"\") = {");
  line(out, "  v(2em)");
  line(out, "  block(width: 100%, {");
  line(out, "  align(center)[#text(font: \"" + heading_font + "\", size: " + fixed(part_size, 1) +
                "pt, weight: " + weight + ")[#upper[#title]]]");
  line(out, "  " + eyebrow_centre);
  line(out, "  })");
  line(out, "  v(1.4em)");
  line(out, "}");
  line(out);
  // 5. Drop-cap helper.
  if (theme.drop_cap_size) {
    const std::string font = quoted_family(theme.drop_cap_family ? *theme.drop_cap_family : theme.heading_family);
    // A black-and-white interior sets its drop caps in the body's black.
    const std::string drop_cap_fill = request.inks == Inks::BlackOnly
                                          ? std::string("luma(0)")
                                          : "rgb(\"" + theme.drop_cap_color.value_or("#a35e40") + "\")";
    // The letter is set in the paragraph's first line, its cap height level with the text's, and
    // hangs down beside the lines below; those lines alone are indented by its width, and the
    // paragraph goes on at the full measure below the letter. Opening punctuation stays at the
    // size of the text and hangs before the letter.
    // (A line of text is as high as the face's cap height: its top edge.)
    const std::string raise = "dy: -rise";
    const int beside = drop_cap_lines_beside(*theme.drop_cap_size);
    line(out, "#let dropcap(letter, body, lead: none, short: false) = context {");
    line(out, "  let cap = text(font: \"" + font + "\", size: " + fixed(drop_cap_em(*theme.drop_cap_size, leading), 2) +
                  "em, fill: " + drop_cap_fill + ", weight: 400)[#letter]");
    line(out, "  let width = measure(cap).width + 0.1em");
    line(out, "  let rise = measure[M].height");
    line(out, "  let hang = if lead == none { none } else { place(top + left, dx: -measure(lead).width, " + raise + ", lead) }");
    line(out, "  let p = par(first-line-indent: 0pt" +
                  (beside > 0 ? ", hanging-indent: width, hanging-lines: " + std::to_string(beside) : std::string()) +
                  ")[#box(width: width)[#hang#place(top + left, " + raise + ", cap)]#body]");
    // A paragraph that ends before the letter does keeps what follows (a scene break, the
    // next paragraph) below the letter rather than beside it. Only a short one is measured:
    // a longer one stays a paragraph of the flow, so that the next one is indented.
    line(out, "  if not short { p } else {");
    line(out, "    layout(size => {");
    line(out, "      let gap = measure(cap).height - measure(block(width: size.width, p)).height");
    line(out, "      p");
    line(out, "      if gap > 0pt { v(gap) }");
    line(out, "    })");
    line(out, "  }");
    line(out, "}");
    line(out);
  }
  book.helpers.end = out.size();
  // 6. Front-matter numbering.
  line(out, digital ? "#set page(numbering: \"1\")" : "#set page(numbering: \"i\")");
  line(out);

  const ChapterNumber theme_numbers = theme.chapter_number_show ? ChapterNumber::Shown : ChapterNumber::Hidden;
  const BookContext context{request.metadata, theme.drop_cap_size ? DropCaps::On : DropCaps::Off, request.chapters,
                            target, book.images, image_helpers, book.warnings, request.conversions, theme_numbers};
  const auto section = [&](const PdfChapter& chapter, ChapterNumber display, std::uint32_t number) {
    const std::size_t begin = out.size();
    generate_book_content_markup(out, chapter, display, number, context);
    book.sections.push_back({begin, out.size()});
    book.section_chapters.push_back(static_cast<std::size_t>(&chapter - request.chapters.data()));
  };
  // 7. Front matter.
  if (request.front_matter == FrontMatter::Include)
    for (const PdfChapter& chapter : request.chapters)
      if (chapter.type == "front") section(chapter, ChapterNumber::Hidden, 0);
  // 8. Arabic numbers from the first body chapter.
  if (!digital) {
    line(out);
    // The counter starts again on the first page of the first chapter, not on the last page of
    // the front matter: the chapter's own page break is taken first.
    const bool more = std::any_of(request.chapters.begin(), request.chapters.end(),
                                  [](const PdfChapter& c) { return c.type == "body" || c.type == "back"; });
    if (more) line(out, page_break == "pagebreak()" ? "#pagebreak(weak: true)" : "#" + page_break);
    // The page rules come before the counter update: an update placed first would open the
    // page and keep the front matter's footer on it.
    line(out, "#set page(numbering: \"1\")");
    // The pages where chapters open, found once for each layout: every header asks the same
    // question, so the answer is reused instead of each page walking the chapter marks.
    if (theme.running_header)
      line(out, "#let opening-pages() = query(" + std::string(kSectionMark) + ").filter(m => m.value != \"" +
                    std::string(kSectionEnd) + "\").map(m => m.location().page())");
    line(out, "#set page(");
    line(out, "  footer: context {");
    line(out, "    let kinds = page-kinds()");
    line(out, "    if " + folio_page + " {");
    line(out, "      align(center)[#text(size: 10pt, fill: luma(140))[#counter(page).display(\"1\")]]");
    line(out, "    }");
    line(out, "  },");
    // Running header: the title on recto pages, the author on verso pages; none on the page
    // where a chapter opens.
    if (theme.running_header) {
      line(out, "  header: context {");
      line(out, "    let n = counter(page).get().first()");
      line(out, "    let kinds = page-kinds()");
      line(out, "    if " + folio_page + " and not opening-pages().contains(here().page()) {");
      line(out, "      if calc.odd(n) {");
      line(out, "        align(right)[#text(size: 9pt, style: \"italic\", fill: luma(140))[" + title + "]]");
      line(out, "      } else {");
      line(out, "        align(left)[#text(size: 9pt, style: \"italic\", fill: luma(140))[" + author + "]]");
      line(out, "      }");
      line(out, "    }");
      line(out, "  },");
    }
    line(out, ")");
    line(out, "#counter(page).update(1)");
    line(out);
  }
  // 9. Body chapters, numbered whether or not the number is shown.
  std::uint32_t count = 0;
  for (const PdfChapter& chapter : request.chapters) {
    if (chapter.type != "body") continue;
    ++count;
    section(chapter, chapter_number_display(chapter, theme_numbers), count);
  }
  // 10. Back matter.
  for (const PdfChapter& chapter : request.chapters)
    if (chapter.type == "back") section(chapter, ChapterNumber::Hidden, 0);
  return book;
}

ChapterNumber chapter_number_display(const PdfChapter& chapter, ChapterNumber theme_numbers) {
  const bool shown = theme_numbers == ChapterNumber::Shown && (!chapter.settings || chapter.settings->show_chapter_number);
  return shown ? ChapterNumber::Shown : ChapterNumber::Hidden;
}

std::string document_title(const PdfMetadata& metadata) {
  std::string title(trim_white_space(metadata.title));
  const std::string_view subtitle = metadata.subtitle ? trim_white_space(*metadata.subtitle) : std::string_view();
  if (!subtitle.empty()) title += (title.empty() ? "" : ": ") + std::string(subtitle);
  return title;
}

std::vector<std::pair<std::string, std::string>> book_source_files(const GeneratedBook& book) {
  static constexpr std::string_view kHelpersPath = "/book/helpers.zvo";
  const std::string import_helpers = "#import \"" + std::string(kHelpersPath) + "\": *\n";
  const std::string_view all = book.markup;
  const auto text_of = [&](MarkupRange r) { return all.substr(r.begin, r.end - r.begin); };
  std::vector<std::pair<std::string, std::string>> files;
  files.reserve(book.sections.size() + 2);
  files.emplace_back(std::string(kHelpersPath), std::string(text_of(book.helpers)));
  std::string main;
  main.reserve(all.size() / 16);
  std::size_t at = 0;
  const auto keep_until = [&](std::size_t end) {
    main.append(all.substr(at, end - at));
    at = end;
  };
  keep_until(book.helpers.begin);
  main += import_helpers;
  at = book.helpers.end;
  for (std::size_t i = 0; i < book.sections.size(); ++i) {
    const MarkupRange r = book.sections[i];
    keep_until(r.begin);
    const std::string path = "/book/section-" + std::to_string(i + 1) + ".zvo";
    main += "#include \"" + path + "\"\n";
    // At its size: the compilation keeps each file's text for as long as it runs.
    std::string text;
    text.reserve(import_helpers.size() + (r.end - r.begin));
    text += import_helpers;
    text += text_of(r);
    files.emplace_back(path, std::move(text));
    at = r.end;
  }
  keep_until(all.size());
  files.emplace_back("/main.zvo", std::move(main));
  return files;
}

}  // namespace folivra
