#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "print/image_helpers.h"
#include "print/kdp_tables.h"
#include "print/payload.h"

// The one markup document of a print interior, compiled as "/main.zvo": page set-up, running
// heads and footers, the helper definitions (scene-break, verse-block, chapter-heading,
// section-heading, part-heading and, with a drop-cap size, dropcap), front matter, contents
// and one section per chapter.
namespace folivra {

class ConversionCache;

enum class FrontMatter : std::uint8_t { Include, Exclude };
enum class ChapterNumber : std::uint8_t { Shown, Hidden };
enum class DropCaps : std::uint8_t { Off, On };

struct BookMarkupRequest {
  const std::vector<PdfChapter>& chapters;  // the live chapters, in book order
  const PdfMetadata& metadata;              // title and subtitle already passed through strip_emoji
  const PdfTheme& theme;
  const TrimEntry& trim;
  std::string_view chapter_start;  // "recto", "verso" or anything else
  double inside_margin = 0;        // inches, from the page-count bands
  std::optional<std::string_view> export_target;  // "kdp-paperback", "ingramspark", "digital-pdf", …
  FrontMatter front_matter = FrontMatter::Include;
  Inks inks = Inks::Colour;
  // Where converted chapters are kept between exports (with the same image helpers); none:
  // every chapter is converted afresh.
  ConversionCache* conversions = nullptr;
};

// A stretch of the markup, as byte offsets.
struct MarkupRange {
  std::size_t begin = 0;
  std::size_t end = 0;
};

struct GeneratedBook {
  std::string markup;
  ImageFileMap images;                // the images the document names, for the compilation
  std::vector<std::string> warnings;  // theme values that were refused, pictures left out
  MarkupRange helpers;                // the helper definitions
  std::vector<MarkupRange> sections;  // one for each chapter section, in order
  std::vector<std::size_t> section_chapters;  // the place of each section's chapter in the request's chapters
};

GeneratedBook generate_book_markup(const BookMarkupRequest& request, const ImageHelpers& image_helpers);

// The inside margin the pages are given, in inches, for the margin of the page-count band and
// the export target: a digital PDF keeps its own, and a printed book is never narrower inside
// than three quarters of an inch. Books whose bands differ but whose pages get the same margin
// are typeset alike.
double page_inside_margin(double band_margin, std::optional<std::string_view> export_target);

// The body text's block on a page of `trim` whose inside margin is `inside_in` inches, in points:
// the width and height within the margins, the distance from one line's baseline to the next
// at the theme's line height, the height of a line's first (its cap height) and the text's size.
struct BodyTextBlock {
  double width_pt = 0;
  double height_pt = 0;
  double line_pitch_pt = 0;
  double first_line_pt = 0;
  double size_pt = 0;
};
BodyTextBlock body_text_block(const TrimEntry& trim, const PdfTheme& theme, double inside_in);

// The title the file's metadata carries: the book's title, and its subtitle after a colon.
std::string document_title(const PdfMetadata& metadata);

// The same document as source files for the compilation, path and text: "/main.zvo" holds the
// page set-up and what lies between the sections, imports the helpers from a file of their own
// and includes each section from its own file, which imports the helpers too. Compiled, it
// typesets as the one markup document does; a re-export after an edit of one chapter then
// parses and evaluates that chapter's file again, and reuses the others.
std::vector<std::pair<std::string, std::string>> book_source_files(const GeneratedBook& book);

// What every chapter section shares.
struct BookContext {
  const PdfMetadata& metadata;
  DropCaps drop_caps;                       // the theme has a drop-cap size
  const std::vector<PdfChapter>& chapters;  // all live chapters, for the contents page
  std::optional<std::string_view> export_target;
  ImageFileMap& images;
  const ImageHelpers& image_helpers;
  std::vector<std::string>& warnings;  // of the export: pictures that were left out
  ConversionCache* conversions = nullptr;
  ChapterNumber theme_numbers = ChapterNumber::Shown;  // the theme prints the chapters' numbers
};

// Whether a body chapter prints its number: the theme's choice, then the chapter's own.
ChapterNumber chapter_number_display(const PdfChapter& chapter, ChapterNumber theme_numbers);

// The label of the invisible mark at the start of every body chapter; the contents page reads
// the chapters' page numbers from these marks.
inline constexpr std::string_view kChapterMark = "<folivra-chapter>";
// The mark on the first page of every back-matter section, for its row of the contents page.
inline constexpr std::string_view kBackMark = "<folivra-back>";
// The label of the invisible marks where every section (front matter, chapter, back matter)
// begins and ends. A page between the end of one section and the start of the next is a blank
// page put in before a recto opening; the footers and headers print nothing there. The value
// of a start mark says whether the section's pages carry folios.
inline constexpr std::string_view kSectionMark = "<folivra-section>";
inline constexpr std::string_view kSectionStart = "start";
inline constexpr std::string_view kDisplayStart = "display";  // title, half-title, copyright: no folio
inline constexpr std::string_view kSectionEnd = "end";

// Appends one chapter: a built-in page template, or a heading and the converted text.
void generate_book_content_markup(std::string& out, const PdfChapter& chapter, ChapterNumber number_display,
                                  std::uint32_t number, const BookContext& book);

// The ornament line under headings ("" for an empty ornament).
std::string eyebrow_markup(std::string_view ornament, std::string_view align_call,
                           std::optional<std::string_view> export_target, Inks inks = Inks::Colour);

}  // namespace folivra
