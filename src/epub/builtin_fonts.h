#pragma once

// The font families that EPUB exports embed: a fixed table of WOFF2 files compiled into
// the program, and the lookups from a theme's CSS font-family list to a table row.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace folivra::epub {

struct BuiltinFontFile {
  std::string file_name;  // e.g. "EBGaramond-Italic.woff2"
  std::string_view data;  // the WOFF2 bytes, constant data of the program
  int weight = 400;       // CSS scale
  bool italic = false;
};

struct BuiltinFontFamily {
  std::string family;  // as the themes spell it, e.g. "EB Garamond"
  std::vector<BuiltinFontFile> files;
};

// The whole table, in its order; rows live as long as the program, so a row's address
// tells rows apart.
const std::vector<BuiltinFontFamily>& builtin_font_families();

// The row whose family equals `name` (trimmed, ASCII case ignored), or nullptr.
const BuiltinFontFamily* builtin_font_file(std::string_view name);

// The first concrete family of a CSS font-family list, or none when the list starts with
// an unquoted generic family (serif, sans-serif, ...) or is empty.
std::optional<std::string> css_primary_family(std::string_view list);

// The rows an EPUB embeds for these CSS font-family lists (the theme's body, heading, chapter
// number and drop-cap families): each list's first concrete family that the table has, each row
// once, in order of first use.
std::vector<const BuiltinFontFamily*> embedded_font_families(const std::vector<std::string_view>& lists);

// The bytes of the WOFF2 files of those rows.
std::size_t embedded_font_bytes(const std::vector<const BuiltinFontFamily*>& families);

}  // namespace folivra::epub
