#pragma once

// The records of the export_epub payload: the chapter list, the book metadata and the
// EPUB theme, each read from a JSON text with camelCase keys.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace folivra::epub {

struct ThemeInput {
  float line_height = 1.8f;
  std::uint32_t heading_weight = 400;
  std::string heading_align = "center";
  std::string paragraph_indent = "1.5em";
  std::string paragraph_spacing = "0.9em";
  std::string scene_break = "\u2726 \u2726 \u2726";
  std::string body_family = "'EB Garamond', serif";
  std::string heading_family = "'Cormorant Garamond', serif";
  bool chapter_number_show = true;
  std::string chapter_number_family = "'EB Garamond', serif";
  std::string ornament;
  bool drop_cap_enabled = false;
  std::string drop_cap_family = "'Cormorant Garamond', serif";
  float drop_cap_size = 64.0f;
  std::uint32_t drop_cap_lines = 3;
  std::string drop_cap_color = "#a35e40";
};

struct IsbnFormat {
  std::optional<std::string> isbn;
};

struct Formats {
  IsbnFormat ebook;
  IsbnFormat paperback;
  IsbnFormat hardcover;
};

struct Metadata {
  std::string title;
  std::optional<std::string> subtitle;
  std::string author;
  std::string publisher;
  std::string language;
  std::string publication_date;
  std::string description;
  Formats formats;
  std::optional<std::string> persisted_epub_id;
};

struct ChapterSettings {
  bool include_in_toc = true;
  bool show_chapter_number = true;
  std::optional<bool> drop_cap;
};

struct Chapter {
  std::string id;
  std::string title;
  std::string type;  // "front", "body" or "back"; other texts are kept as sent
  std::optional<ChapterSettings> settings;
  std::string content;  // the editor's HTML
  bool trashed = false;
  std::optional<std::string> template_id;
};

// Each gives the record, or the reader's message followed by " at line L column C".
std::expected<std::vector<Chapter>, std::string> read_chapters(std::string_view json);
std::expected<Metadata, std::string> read_metadata(std::string_view json);
std::expected<ThemeInput, std::string> read_theme(std::string_view json);

}  // namespace folivra::epub
