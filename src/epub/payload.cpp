/*
 * Reads three JSON texts into plain structs: the chapter list, the book metadata and the theme. A
 * reader here holds a table that pairs a JSON key with a small function storing the value in one
 * member, and hands that table to jr::read_record. Nested objects are reached from the tables,
 * since an entry may call another reader of this kind. The three public functions at the end start
 * the work through jr::read_document with one common dialect. Nothing is kept between calls: the
 * tables are constant and the results go back by value.
 */
#include "epub/payload.h"

#include <array>

#include "print/json_records.h"

namespace folivra::epub {
namespace {

namespace jr = folivra::json_records;
using jr::Field;
using jr::Reader;
using jr::Status;
using jr::WhenAbsent;

// Shared by the three public functions, so a change here alters how the chapters, the metadata and
// the theme are all read.
constexpr jr::Dialect kDialect{.literal_is_value = true, .number_at_lookahead = true};

// Joins jr::read_optional and jr::read_text into one call for the field tables. The target is an
// optional, so a text that was never set stays distinct from an empty one.
Status read_optional_text(Reader& reader, std::optional<std::string>& out) {
  return jr::read_optional(reader, out, jr::read_text);
}

Status read_isbn_format(Reader& reader, IsbnFormat& out) {
  // The functions in the table capture nothing, which lets it be constexpr and serve every call.
  // The array size is written by hand and must follow the list: one entry too many does not
  // compile.
  static constexpr std::array<Field<IsbnFormat>, 1> kFields{{
      {"isbn", WhenAbsent::Default, [](Reader& r, IsbnFormat& f) { return read_optional_text(r, f.isbn); }},
  }};
  return jr::read_record(reader, out, "IsbnFormat", kFields);
}

// The three editions share one reader and differ only in the member they fill:
// {"paperback":{"isbn":"x"}} ends up in out.paperback.isbn and leaves the other two alone.
Status read_formats(Reader& reader, Formats& out) {
  static constexpr std::array<Field<Formats>, 3> kFields{{
      {"ebook", WhenAbsent::Default, [](Reader& r, Formats& f) { return read_isbn_format(r, f.ebook); }},
      {"paperback", WhenAbsent::Default, [](Reader& r, Formats& f) { return read_isbn_format(r, f.paperback); }},
      {"hardcover", WhenAbsent::Default, [](Reader& r, Formats& f) { return read_isbn_format(r, f.hardcover); }},
  }};
  return jr::read_record(reader, out, "Formats", kFields);
}

// The keys are the sender's camelCase names and the members are snake_case, so renaming a member
// is free while renaming a key changes the payload format. No key is marked Refused here. The
// publication date is kept as text and is not parsed at this point.
Status read_metadata_record(Reader& reader, Metadata& out) {
  static constexpr std::array<Field<Metadata>, 9> kFields{{
      {"title", WhenAbsent::Default, [](Reader& r, Metadata& m) { return jr::read_text(r, m.title); }},
      {"subtitle", WhenAbsent::Default, [](Reader& r, Metadata& m) { return read_optional_text(r, m.subtitle); }},
      {"author", WhenAbsent::Default, [](Reader& r, Metadata& m) { return jr::read_text(r, m.author); }},
      {"publisher", WhenAbsent::Default, [](Reader& r, Metadata& m) { return jr::read_text(r, m.publisher); }},
      {"language", WhenAbsent::Default, [](Reader& r, Metadata& m) { return jr::read_text(r, m.language); }},
      {"publicationDate", WhenAbsent::Default,
       [](Reader& r, Metadata& m) { return jr::read_text(r, m.publication_date); }},
      {"description", WhenAbsent::Default, [](Reader& r, Metadata& m) { return jr::read_text(r, m.description); }},
      {"formats", WhenAbsent::Default, [](Reader& r, Metadata& m) { return read_formats(r, m.formats); }},
      {"persistedEpubId", WhenAbsent::Default,
       [](Reader& r, Metadata& m) { return read_optional_text(r, m.persisted_epub_id); }},
  }};
  return jr::read_record(reader, out, "Metadata", kFields);
}

Status read_theme_record(Reader& reader, ThemeInput& out) {
  static constexpr std::array<Field<ThemeInput>, 16> kFields{{
      {"lineHeight", WhenAbsent::Default, [](Reader& r, ThemeInput& t) { return jr::read_f32(r, t.line_height); }},
      {"headingWeight", WhenAbsent::Default,
       [](Reader& r, ThemeInput& t) { return jr::read_u32(r, t.heading_weight); }},
      {"headingAlign", WhenAbsent::Default,
       [](Reader& r, ThemeInput& t) { return jr::read_text(r, t.heading_align); }},
      {"paragraphIndent", WhenAbsent::Default,
       [](Reader& r, ThemeInput& t) { return jr::read_text(r, t.paragraph_indent); }},
      {"paragraphSpacing", WhenAbsent::Default,
       [](Reader& r, ThemeInput& t) { return jr::read_text(r, t.paragraph_spacing); }},
      {"sceneBreak", WhenAbsent::Default, [](Reader& r, ThemeInput& t) { return jr::read_text(r, t.scene_break); }},
      {"bodyFamily", WhenAbsent::Default, [](Reader& r, ThemeInput& t) { return jr::read_text(r, t.body_family); }},
      {"headingFamily", WhenAbsent::Default,
       [](Reader& r, ThemeInput& t) { return jr::read_text(r, t.heading_family); }},
      {"chapterNumberShow", WhenAbsent::Default,
       [](Reader& r, ThemeInput& t) { return jr::read_bool(r, t.chapter_number_show); }},
      {"chapterNumberFamily", WhenAbsent::Default,
       [](Reader& r, ThemeInput& t) { return jr::read_text(r, t.chapter_number_family); }},
      {"ornament", WhenAbsent::Default, [](Reader& r, ThemeInput& t) { return jr::read_text(r, t.ornament); }},
      {"dropCapEnabled", WhenAbsent::Default,
       [](Reader& r, ThemeInput& t) { return jr::read_bool(r, t.drop_cap_enabled); }},
      {"dropCapFamily", WhenAbsent::Default,
       [](Reader& r, ThemeInput& t) { return jr::read_text(r, t.drop_cap_family); }},
      {"dropCapSize", WhenAbsent::Default, [](Reader& r, ThemeInput& t) { return jr::read_f32(r, t.drop_cap_size); }},
      {"dropCapLines", WhenAbsent::Default,
       [](Reader& r, ThemeInput& t) { return jr::read_u32(r, t.drop_cap_lines); }},
      {"dropCapColor", WhenAbsent::Default,
       [](Reader& r, ThemeInput& t) { return jr::read_text(r, t.drop_cap_color); }},
  }};
  return jr::read_record(reader, out, "ThemeInput", kFields);
}

// Two of the settings are plain flags that start as true. The drop cap is an optional flag with
// three states, so a chapter that says nothing about it can be told from one that says false.
Status read_chapter_settings(Reader& reader, ChapterSettings& out) {
  static constexpr std::array<Field<ChapterSettings>, 3> kFields{{
      {"includeInToc", WhenAbsent::Default,
       [](Reader& r, ChapterSettings& s) { return jr::read_bool(r, s.include_in_toc); }},
      {"showChapterNumber", WhenAbsent::Default,
       [](Reader& r, ChapterSettings& s) { return jr::read_bool(r, s.show_chapter_number); }},
      {"dropCap", WhenAbsent::Default,
       [](Reader& r, ChapterSettings& s) { return jr::read_optional(r, s.drop_cap, jr::read_bool); }},
  }};
  return jr::read_record(reader, out, "ChapterSettings", kFields);
}

// The id, title and type are the only keys in these tables marked Refused; the rest of a chapter
// is marked Default. The type is not compared with the known texts, and a trashed chapter is read
// like the others with its flag set, so selecting chapters is left to the user of the list.
Status read_chapter(Reader& reader, Chapter& out) {
  static constexpr std::array<Field<Chapter>, 7> kFields{{
      {"id", WhenAbsent::Refused, [](Reader& r, Chapter& c) { return jr::read_text(r, c.id); }},
      {"title", WhenAbsent::Refused, [](Reader& r, Chapter& c) { return jr::read_text(r, c.title); }},
      {"type", WhenAbsent::Refused, [](Reader& r, Chapter& c) { return jr::read_text(r, c.type); }},
      {"settings", WhenAbsent::Default,
       [](Reader& r, Chapter& c) { return jr::read_optional(r, c.settings, read_chapter_settings); }},
      {"content", WhenAbsent::Default, [](Reader& r, Chapter& c) { return jr::read_text(r, c.content); }},
      {"trashed", WhenAbsent::Default, [](Reader& r, Chapter& c) { return jr::read_bool(r, c.trashed); }},
      {"templateId", WhenAbsent::Default,
       [](Reader& r, Chapter& c) { return read_optional_text(r, c.template_id); }},
  }};
  return jr::read_record(reader, out, "Chapter", kFields);
}

}  // namespace

// The top level of this text is a list, so a small function wraps jr::read_list to give it the
// same shape as a record reader: a Reader and a target. One read_chapter call handles one element.
std::expected<std::vector<Chapter>, std::string> read_chapters(std::string_view json) {
  return jr::read_document<std::vector<Chapter>>(
      json, [](Reader& r, std::vector<Chapter>& out) { return jr::read_list(r, out, read_chapter); }, kDialect);
}

// The top level is a single object here, so the record reader is passed as it stands, without a
// wrapper.
std::expected<Metadata, std::string> read_metadata(std::string_view json) {
  return jr::read_document<Metadata>(json, read_metadata_record, kDialect);
}

std::expected<ThemeInput, std::string> read_theme(std::string_view json) {
  return jr::read_document<ThemeInput>(json, read_theme_record, kDialect);
}

}  // namespace folivra::epub
