/*
 * Turns the JSON texts of a print export into plain structs and looks up the colour mode of the
 * interior. Each record has a reader with a table that pairs a JSON key with the function that
 * fills one member; the table goes to `jr::read_record`, and a nested record is read by calling
 * its own reader from a table row. The public readers wrap these in `jr::read_document`. The
 * colour mode goes another way: one row table serves both its parsing and its texts, and its JSON
 * value is walked event by event. Values are stored here without judging whether they make sense
 * for print.
 */
#include "print/payload.h"

#include <array>

#include "print/json_records.h"

namespace folivra {

namespace jr = json_records;
using jr::Field;
using jr::Reader;
using jr::Status;
using jr::WhenAbsent;

std::string default_heading_align() { return "center"; }
// `check_pdf_theme` puts this text back without checking it again, so it must itself be a length
// that check accepts.
std::string default_paragraph_indent() { return "1.5em"; }
std::string default_scene_break() { return "\u2726 \u2726 \u2726"; }

namespace {

// The views point at string literals, so what the `color_mode_*` functions return stays valid for
// the whole run.
struct ColorModeRow {
  ColorMode mode;
  std::string_view json;
  std::string_view label;
  std::string_view name;
};

// Rows stand in the order of the enumerators, because `row_of` uses the enumerator's value as the
// index: `StdColor` is 2 and finds the third row. A new mode needs its row at the matching place,
// a larger array size and its name in the text of `unknown_variant`.
constexpr std::array<ColorModeRow, 4> kColorModes{{
    {ColorMode::BwWhite, "bwWhite", "B&W white", "BwWhite"},
    {ColorMode::BwCream, "bwCream", "B&W cream", "BwCream"},
    {ColorMode::StdColor, "stdColor", "Std color", "StdColor"},
    {ColorMode::PremiumColor, "premiumColor", "Premium color", "PremiumColor"},
}};

// There is no range check: `mode` must be one of the four enumerators.
const ColorModeRow& row_of(ColorMode mode) { return kColorModes[static_cast<std::size_t>(mode)]; }


// Binds the text reader, so that a table row can read an optional string with one call.
Status read_optional_text(Reader& r, std::optional<std::string>& out) {
  return jr::read_optional(r, out, jr::read_text);
}

Status read_settings(Reader& reader, PdfChapterSettings& out) {
  // The lambdas capture nothing and get the reader and the record as arguments, so the table can
  // be a compile-time constant shared by all calls.
  static constexpr std::array<Field<PdfChapterSettings>, 4> kFields{{
      {"showChapterNumber", WhenAbsent::Default,
       [](Reader& r, PdfChapterSettings& s) { return jr::read_bool(r, s.show_chapter_number); }},
      {"startPage", WhenAbsent::Default,
       [](Reader& r, PdfChapterSettings& s) { return jr::read_text(r, s.start_page); }},
      {"customSubtitle", WhenAbsent::Default,
       [](Reader& r, PdfChapterSettings& s) { return read_optional_text(r, s.custom_subtitle); }},
      {"dropCap", WhenAbsent::Default,
       [](Reader& r, PdfChapterSettings& s) { return jr::read_optional(r, s.drop_cap, jr::read_bool); }},
  }};
  return jr::read_record(reader, out, "PdfChapterSettings", kFields);
}

// Only `title` and `type` are marked as refused when absent. The text of `type` is not checked
// against the known kinds.
Status read_chapter(Reader& reader, PdfChapter& out) {
  static constexpr std::array<Field<PdfChapter>, 6> kFields{{
      {"title", WhenAbsent::Refused, [](Reader& r, PdfChapter& c) { return jr::read_text(r, c.title); }},
      {"type", WhenAbsent::Refused, [](Reader& r, PdfChapter& c) { return jr::read_text(r, c.type); }},
      {"settings", WhenAbsent::Default,
       [](Reader& r, PdfChapter& c) { return jr::read_optional(r, c.settings, read_settings); }},
      {"content", WhenAbsent::Default, [](Reader& r, PdfChapter& c) { return jr::read_text(r, c.content); }},
      {"trashed", WhenAbsent::Default, [](Reader& r, PdfChapter& c) { return jr::read_bool(r, c.trashed); }},
      {"templateId", WhenAbsent::Default,
       [](Reader& r, PdfChapter& c) { return read_optional_text(r, c.template_id); }},
  }};
  return jr::read_record(reader, out, "PdfChapter", kFields);
}

Status read_isbn(Reader& reader, PdfIsbn& out) {
  static constexpr std::array<Field<PdfIsbn>, 1> kFields{{
      {"isbn", WhenAbsent::Default, [](Reader& r, PdfIsbn& i) { return read_optional_text(r, i.isbn); }},
  }};
  return jr::read_record(reader, out, "PdfIsbn", kFields);
}

// The three formats share one reader, so an ISBN is reached by way of metadata, formats, then the
// single-key record.
Status read_formats(Reader& reader, PdfFormats& out) {
  static constexpr std::array<Field<PdfFormats>, 3> kFields{{
      {"ebook", WhenAbsent::Default, [](Reader& r, PdfFormats& f) { return read_isbn(r, f.ebook); }},
      {"paperback", WhenAbsent::Default, [](Reader& r, PdfFormats& f) { return read_isbn(r, f.paperback); }},
      {"hardcover", WhenAbsent::Default, [](Reader& r, PdfFormats& f) { return read_isbn(r, f.hardcover); }},
  }};
  return jr::read_record(reader, out, "PdfFormats", kFields);
}

// No key is marked as refused when absent, not even the title, unlike a chapter's title.
Status read_metadata(Reader& reader, PdfMetadata& out) {
  static constexpr std::array<Field<PdfMetadata>, 6> kFields{{
      {"title", WhenAbsent::Default, [](Reader& r, PdfMetadata& m) { return jr::read_text(r, m.title); }},
      {"subtitle", WhenAbsent::Default, [](Reader& r, PdfMetadata& m) { return read_optional_text(r, m.subtitle); }},
      {"author", WhenAbsent::Default, [](Reader& r, PdfMetadata& m) { return jr::read_text(r, m.author); }},
      {"publisher", WhenAbsent::Default, [](Reader& r, PdfMetadata& m) { return jr::read_text(r, m.publisher); }},
      {"publicationDate", WhenAbsent::Default,
       [](Reader& r, PdfMetadata& m) { return jr::read_text(r, m.publication_date); }},
      {"formats", WhenAbsent::Default, [](Reader& r, PdfMetadata& m) { return read_formats(r, m.formats); }},
  }};
  return jr::read_record(reader, out, "PdfMetadata", kFields);
}

// Only the JSON types are dealt with here: a heading size of 0 or an indent of "wide" is stored as
// it came, and `check_pdf_theme` replaces it later.
Status read_theme(Reader& reader, PdfTheme& out) {
  // The array size is written out, so it has to grow with each added row; with more rows than the
  // size the code does not compile.
  static constexpr std::array<Field<PdfTheme>, 15> kFields{{
      {"bodyFamily", WhenAbsent::Default, [](Reader& r, PdfTheme& t) { return jr::read_text(r, t.body_family); }},
      {"headingFamily", WhenAbsent::Default,
       [](Reader& r, PdfTheme& t) { return jr::read_text(r, t.heading_family); }},
      {"headingAlign", WhenAbsent::Default,
       [](Reader& r, PdfTheme& t) { return jr::read_text(r, t.heading_align); }},
      {"headingWeight", WhenAbsent::Default,
       [](Reader& r, PdfTheme& t) { return jr::read_u32(r, t.heading_weight); }},
      {"headingSize", WhenAbsent::Default, [](Reader& r, PdfTheme& t) { return jr::read_f32(r, t.heading_size); }},
      {"bodyLineHeight", WhenAbsent::Default,
       [](Reader& r, PdfTheme& t) { return jr::read_f32(r, t.body_line_height); }},
      {"paragraphIndent", WhenAbsent::Default,
       [](Reader& r, PdfTheme& t) { return jr::read_text(r, t.paragraph_indent); }},
      {"sceneBreak", WhenAbsent::Default, [](Reader& r, PdfTheme& t) { return jr::read_text(r, t.scene_break); }},
      {"ornament", WhenAbsent::Default, [](Reader& r, PdfTheme& t) { return jr::read_text(r, t.ornament); }},
      {"runningHeader", WhenAbsent::Default,
       [](Reader& r, PdfTheme& t) { return jr::read_bool(r, t.running_header); }},
      {"dropCapSize", WhenAbsent::Default,
       [](Reader& r, PdfTheme& t) { return jr::read_optional(r, t.drop_cap_size, jr::read_f64); }},
      {"dropCapColor", WhenAbsent::Default,
       [](Reader& r, PdfTheme& t) { return read_optional_text(r, t.drop_cap_color); }},
      {"dropCapFamily", WhenAbsent::Default,
       [](Reader& r, PdfTheme& t) { return read_optional_text(r, t.drop_cap_family); }},
      {"paragraphSpacing", WhenAbsent::Default,
       [](Reader& r, PdfTheme& t) { return read_optional_text(r, t.paragraph_spacing); }},
      {"chapterNumberShow", WhenAbsent::Default,
       [](Reader& r, PdfTheme& t) { return jr::read_bool(r, t.chapter_number_show); }},
  }};
  return jr::read_record(reader, out, "PdfTheme", kFields);
}

// The expected names are typed out rather than taken from `kColorModes`, so both places must
// change together.
std::string unknown_variant(std::string_view value) {
  return "unknown variant `" + std::string(value) +
         "`, expected one of `bwWhite`, `bwCream`, `stdColor`, `premiumColor`";
}

}  // namespace

// Only the two black-and-white modes are named; a mode added later counts as colour unless it is
// listed here.
Inks inks_of(ColorMode mode) {
  return mode == ColorMode::BwWhite || mode == ColorMode::BwCream ? Inks::BlackOnly : Inks::Colour;
}

std::string_view color_mode_json(ColorMode mode) { return row_of(mode).json; }
std::string_view color_mode_label(ColorMode mode) { return row_of(mode).label; }
std::string_view color_mode_name(ColorMode mode) { return row_of(mode).name; }

// Trashed chapters are still in the result; `live_chapters` takes them out.
std::expected<std::vector<PdfChapter>, std::string> read_pdf_chapters(std::string_view json) {
  return jr::read_document<std::vector<PdfChapter>>(
      json, [](Reader& r, std::vector<PdfChapter>& out) { return jr::read_list(r, out, read_chapter); });
}

std::expected<PdfMetadata, std::string> read_pdf_metadata(std::string_view json) {
  return jr::read_document<PdfMetadata>(json, read_metadata);
}

std::expected<PdfTheme, std::string> read_pdf_theme(std::string_view json) {
  return jr::read_document<PdfTheme>(json, read_theme);
}

// The match is exact and case-sensitive, against the JSON column alone: "bwWhite" is found, while
// "BwWhite" and an empty text give the unknown-variant error.
std::expected<ColorMode, std::string> color_mode_from_json(std::string_view text) {
  for (const ColorModeRow& row : kColorModes)
    if (row.json == text) return row.mode;
  return std::unexpected(unknown_variant(text));
}

std::expected<ColorMode, std::string> read_color_mode(std::string_view json_value) {
  Reader reader(json_value);
  auto first = reader.next();
  if (!first) return std::unexpected(first.error().message);
  // This is a reference to the reader's event, not a copy, and every branch is done with it before
  // asking the reader for the next one.
  jr::Event& event = **first;
  // Starts as an error, because a default-constructed `expected` would hold the enumerator of
  // value 0, `BwWhite`, as if it had been read.
  std::expected<ColorMode, std::string> result = std::unexpected(std::string());
  if (event.kind == jr::EventKind::String) {
    result = color_mode_from_json(event.text);
  } else if (event.kind == jr::EventKind::BeginObject) {
    // The generic enumeration form: {"bwWhite": null}.
    auto key = reader.next();
    if (!key) return std::unexpected(key.error().message);
    // An empty object ends up here, since its end comes where the key should be.
    if ((*key)->kind != jr::EventKind::Key) return std::unexpected(std::string("invalid type: map, expected string or map"));
    result = color_mode_from_json((*key)->text);
    // An unknown key returns at once, so its error comes before any complaint about the value.
    if (!result) return result;
    auto value = reader.next();
    if (!value) return std::unexpected(value.error().message);
    // The key alone carries the mode, so {"bwWhite": 1} is refused.
    if ((*value)->kind != jr::EventKind::Null) return std::unexpected(jr::invalid_type(**value, "unit").message);
    auto end = reader.next();
    if (!end) return std::unexpected(end.error().message);
    // Refuses a second key: after {"bwWhite": null, the object has to close.
    if ((*end)->kind != jr::EventKind::EndObject) return std::unexpected(std::string("expected value"));
  } else {
    return std::unexpected(jr::invalid_type(event, "string or map").message);
  }
  // Only the plain string form can still hold an error here; it is reported ahead of one from
  // `finish`.
  if (!result) return result;
  // The mode counts only once the reader also finishes without an error.
  if (auto done = reader.finish(); !done) return std::unexpected(done.error().message);
  return result;
}

// Takes the list by value, so a caller that still needs the trashed chapters keeps its own copy,
// and one that does not can move the list in. Filter before calling `count_chapters`: the page
// estimates pair chapters and counts by index.
std::vector<PdfChapter> live_chapters(std::vector<PdfChapter> chapters) {
  std::erase_if(chapters, [](const PdfChapter& c) { return c.trashed; });
  return chapters;
}

}  // namespace folivra
