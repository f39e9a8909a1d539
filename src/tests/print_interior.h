#pragma once

// A whole print interior for the tests that judge the typeset book: one fixture book (front
// matter, a drop-cap paragraph of six lines, scene breaks in the editor's and the import's
// form, a 63-letter word, a URL, a chapter that ends on a recto so a blank verso follows, a
// contents entry that wraps, straight quotes, a picture in colour) exported in every built-in theme for KDP and
// IngramSpark, and readers for what the PDF holds: words with their positions, the text of
// each page, the colour operators of the content streams and the document metadata.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace folivra::test {

// The six built-in themes as the front end flattens them for the print export
// (src/tests/print_fixtures/pdf-themes.json, kept in step by the front end's tests).
struct PrintTheme {
  std::string id;
  std::string json;
};
const std::vector<PrintTheme>& print_themes();
std::string print_theme_json(const std::string& id);

// The fixture book as export_pdf receives it.
std::string interior_chapters_json();
std::string interior_metadata_json();

// Texts of the fixture, for finding them on the pages.
namespace interior {
inline constexpr const char* kTitle = "The Quiet Harbour";
inline constexpr const char* kSubtitle = "A Novel of the Sea";
inline constexpr const char* kAuthor = "Ann Lee";
// The editor-form breaks carry a glyph of their own (one with the editor's default glyph
// prints the theme's, as an imported break does).
inline constexpr const char* kEditorGlyph = "* * *";
inline constexpr int kEditorBreaks = 7;               // breaks in the editor's form
inline constexpr int kImportBreaks = 7;               // breaks in the import's form (the theme's glyph)
inline constexpr const char* kShortChapter = "A Short Crossing";  // one page: a blank verso follows
inline constexpr const char* kWrappingTitle =
    "The Long Night of the Storm, When the Keeper Walked Out to the End of the Old Stone Pier";
// First words of paragraphs: after a chapter heading, after a scene break, after a paragraph.
inline constexpr const char* kAfterHeading = "Nightfall";
inline constexpr const char* kAfterBreak = "Afterwards";
inline constexpr const char* kAfterImportBreak = "Beyond";
inline constexpr const char* kAfterParagraph = "Meanwhile";
std::string long_word();  // 63 letters
inline constexpr const char* kUrl = "https://example.org/harbour/records/1892/the-long-night-of-the-storm-and-the-keeper.html";
}  // namespace interior

// The fixture exported with export_print_pdf (kept for the process, one per combination).
// With FOLIVRA_KEEP_INTERIORS set to a folder, a copy of each export is written there.
struct ExportedInterior {
  std::string pdf;
  std::vector<std::string> warnings;
  std::string error;  // when the export failed
};
const ExportedInterior& exported_interior(const std::string& theme_id, const std::string& target,
                                          const std::string& colour = "bwWhite");

// Whether the shipped Ghostscript is installed (the IngramSpark exports need it).
bool have_pdfx_ghostscript();

// A word as pdftotext places it: page from 0, PDF points from the top-left corner.
struct PdfWord {
  std::size_t page = 0;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::string text;
};
std::vector<PdfWord> pdf_words(const std::string& pdf);
// The text of each page, as pdftotext extracts it.
std::vector<std::string> pdf_page_texts(const std::string& pdf);
// The whole text with every run of white space made one space.
std::string pdf_text_collapsed(const std::string& pdf);
// The text as pdftotext lays it out on the page (-layout): the lines of a table stay rows.
std::string pdf_layout_text(const std::string& pdf);

// A colour-setting operator of a content stream (pages and the forms they draw), with its
// numeric operands, and the colour space of each image drawn.
struct ColourOperator {
  std::size_t page = 0;
  std::string op;  // g G rg RG k K sc scn SC SCN cs CS
  std::vector<double> operands;
  std::string space;  // for cs/CS: the space's name, or its family for an array
};
struct PdfColours {
  std::vector<ColourOperator> operators;
  // "DeviceGray", "ICCBased/1", "DeviceCMYK/K" (four inks, only black used), "DeviceCMYK", …
  std::vector<std::string> image_spaces;
};
PdfColours pdf_colours(const std::string& pdf);

// The information dictionary's text entries and the XMP packet.
struct PdfMetadataRead {
  std::map<std::string, std::string> info;
  std::string xmp;
};
PdfMetadataRead pdf_metadata(const std::string& pdf);

// What makes a file a PDF/X-1a press file, one line for each fact, in the file's order: the
// information entries, the XMP packet's PDF/X version, title and author, each output intent, each
// page's media, trim and bleed boxes, its label and its links (with the number of the page they
// lead to), the outline entries by depth, title and destination (page numbers from 1), every
// font with whether its program is embedded, and what `qpdf --check` says beyond its first lines.
// Object numbers never show, so two files that say the same give the same lines.
std::vector<std::string> pdfx_properties(const std::string& pdf);

// Renders one page (from 0) to a PNG at `dpi` beside `out_stem`, for looking at it.
void render_page(const std::string& pdf, std::size_t page, const std::string& out_stem, int dpi = 60);

}  // namespace folivra::test
