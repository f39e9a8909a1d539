/*
 * Parses the embedded font table once and answers lookups on it. For an export,
 * embedded_font_families takes the name css_primary_family finds in each list, looks it up with
 * builtin_font_file and collects the matching rows; embedded_font_bytes then sums their file
 * sizes. Rows are passed around as pointers into the one static table, which is never changed
 * after loading.
 */
#include "epub/builtin_fonts.h"

#include <algorithm>
#include <array>

#include "epub/text.h"
#include "epub_font_data.h"  // generated: the WOFF2 files and their table, embedded

namespace folivra::epub {
namespace {

constexpr std::string_view kTableFile = "builtin-fonts.tsv";

constexpr std::array<std::string_view, 9> kGenericFamilies{
    "serif",    "sans-serif", "monospace", "cursive",      "fantasy",
    "system-ui", "ui-serif",  "ui-sans-serif", "ui-monospace"};

// Keeps empty parts, so columns hold their positions: "a", two tabs and "b" give three cells, the
// middle one empty. The parts are views into the given line.
std::vector<std::string_view> split(std::string_view line, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = line.find(separator, start);
    parts.push_back(line.substr(start, at == std::string_view::npos ? std::string_view::npos
                                                                     : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// Reads the embedded table: family, file, weight, italic flag, TTF source; '#' comments.
std::vector<BuiltinFontFamily> load_table() {
  std::vector<BuiltinFontFamily> families;
  for (std::string_view line : split(epub_font_data(kTableFile), '\n')) {
    if (line.empty() || line.front() == '#') continue;
    const auto cells = split(line, '\t');
    // The first four columns are required; the fifth is not read.
    if (cells.size() < 4) continue;
    BuiltinFontFile file;
    file.file_name = std::string(cells[1]);
    file.data = epub_font_data(cells[1]);
    // The weight cell must start with a number, since stoi throws on other text.
    file.weight = std::stoi(std::string(cells[2]));
    file.italic = cells[3] == "1";
    // Only the previous row is compared, so the files of a family must stand on consecutive lines
    // to end up in one entry.
    if (families.empty() || families.back().family != cells[0])
      families.push_back(BuiltinFontFamily{std::string(cells[0]), {}});
    families.back().files.push_back(std::move(file));
  }
  return families;
}

}  // namespace

const std::vector<BuiltinFontFamily>& builtin_font_families() {
  static const std::vector<BuiltinFontFamily> kFamilies = load_table();
  return kFamilies;
}

const BuiltinFontFamily* builtin_font_file(std::string_view name) {
  const std::string wanted = ascii_lower(trim_white_space(name));
  for (const BuiltinFontFamily& family : builtin_font_families())
    if (ascii_lower(family.family) == wanted) return &family;
  return nullptr;
}

std::optional<std::string> css_primary_family(std::string_view list) {
  list = trim_white_space(list);
  const std::size_t quote = list.find_first_of("\"'");
  if (quote != std::string_view::npos) {
    const std::size_t close = list.find(list[quote], quote + 1);
    if (close != std::string_view::npos) {
      // A quoted name skips the generic check below: "serif" in quotes is taken as a real family
      // name, while unquoted serif gives none.
      const std::string_view name = trim_white_space(list.substr(quote + 1, close - quote - 1));
      if (!name.empty()) return std::string(name);
    }
  }
  const std::string_view first = trim_white_space(list.substr(0, list.find(',')));
  if (first.empty()) return std::nullopt;
  const std::string lowered = ascii_lower(first);
  for (std::string_view generic : kGenericFamilies)
    if (lowered == generic) return std::nullopt;
  return std::string(first);
}

std::vector<const BuiltinFontFamily*> embedded_font_families(const std::vector<std::string_view>& lists) {
  std::vector<const BuiltinFontFamily*> fonts;
  for (const std::string_view value : lists) {
    const auto name = css_primary_family(value);
    if (!name) continue;
    const BuiltinFontFamily* family = builtin_font_file(*name);
    if (!family) continue;
    // Comparing addresses is enough, as equal names lead to the same row. Two lists that both
    // start with one family therefore add it once.
    if (std::find(fonts.begin(), fonts.end(), family) == fonts.end()) fonts.push_back(family);
  }
  return fonts;
}

std::size_t embedded_font_bytes(const std::vector<const BuiltinFontFamily*>& families) {
  std::size_t bytes = 0;
  for (const BuiltinFontFamily* family : families)
    for (const BuiltinFontFile& file : family->files) bytes += file.data.size();
  return bytes;
}

}  // namespace folivra::epub
