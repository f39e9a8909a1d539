#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The print payload of export_pdf: the chapters, metadata and theme, each sent as JSON text,
// and the interior colour.
namespace folivra {

struct PdfChapterSettings {
  bool show_chapter_number = true;               // showChapterNumber
  std::string start_page = "recto";              // startPage (kept, not used by the generator)
  std::optional<std::string> custom_subtitle;    // customSubtitle
  std::optional<bool> drop_cap;                  // dropCap; none: the chapter states nothing
};

struct PdfChapter {
  std::string title;
  std::string type;  // "front", "body", "back" (any text is read)
  std::optional<PdfChapterSettings> settings;
  std::string content;  // the editor's HTML
  bool trashed = false;
  std::optional<std::string> template_id;  // templateId: "title-page", "half-title", "copyright", "toc"
};

struct PdfIsbn {
  std::optional<std::string> isbn;
};

struct PdfFormats {
  PdfIsbn ebook;
  PdfIsbn paperback;
  PdfIsbn hardcover;
};

struct PdfMetadata {
  std::string title;
  std::optional<std::string> subtitle;
  std::string author;
  std::string publisher;
  std::string publication_date;  // publicationDate
  PdfFormats formats;
};

// Shared with the EPUB theme, which has the same three defaults.
std::string default_heading_align();     // "center"
std::string default_paragraph_indent();  // "1.5em"
std::string default_scene_break();       // "✦ ✦ ✦"

struct PdfTheme {
  std::string body_family = "EB Garamond";
  std::string heading_family = "Cormorant Garamond";
  std::string heading_align = default_heading_align();
  std::uint32_t heading_weight = 400;
  float heading_size = 32.0f;
  float body_line_height = 1.8f;
  std::string paragraph_indent = default_paragraph_indent();
  std::string scene_break = default_scene_break();
  std::string ornament;
  bool running_header = true;
  std::optional<double> drop_cap_size;
  std::optional<std::string> drop_cap_color;
  std::optional<std::string> drop_cap_family;
  // Space between paragraphs (a length such as "1.1em"); none: paragraphs are told apart by
  // their indent alone.
  std::optional<std::string> paragraph_spacing;
  bool chapter_number_show = true;  // false: no chapter heading shows its number
};

enum class ColorMode : std::uint8_t { BwWhite, BwCream, StdColor, PremiumColor };

// The inks of the interior: a black-and-white interior prints every colour of the design
// (drop caps, ornaments, pictures) in black and greys of black.
enum class Inks : std::uint8_t { Colour, BlackOnly };
Inks inks_of(ColorMode mode);

std::string_view color_mode_json(ColorMode mode);   // "bwWhite"
std::string_view color_mode_label(ColorMode mode);  // "B&W white", as KDP messages write it
std::string_view color_mode_name(ColorMode mode);   // "BwWhite"

// The three payload texts. Errors end with " at line L column C".
std::expected<std::vector<PdfChapter>, std::string> read_pdf_chapters(std::string_view json);
std::expected<PdfMetadata, std::string> read_pdf_metadata(std::string_view json);
std::expected<PdfTheme, std::string> read_pdf_theme(std::string_view json);

// The `interiorColor` argument as the JSON text of its value: one of the four JSON forms, or
// an object with that form as its only key and null as its value. Errors carry no position.
std::expected<ColorMode, std::string> read_color_mode(std::string_view json_value);
// The plain string form alone.
std::expected<ColorMode, std::string> color_mode_from_json(std::string_view text);

// The chapters that are not in the trash, in their order.
std::vector<PdfChapter> live_chapters(std::vector<PdfChapter> chapters);

}  // namespace folivra
