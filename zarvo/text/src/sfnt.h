#pragma once

// Bounds-checked reading of the OpenType tables the text library reads itself: the table
// directory (of a single face or one face of a collection), `name` records, and the code
// points of each `cmap` subtable. Every read is checked against the data: damaged files give
// an error, never a read outside the buffer.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::sfnt {

inline std::uint16_t u16(std::string_view d, std::size_t at) noexcept {
  if (at + 2 > d.size()) return 0;
  return static_cast<std::uint16_t>((std::uint8_t(d[at]) << 8) | std::uint8_t(d[at + 1]));
}
inline std::int16_t i16(std::string_view d, std::size_t at) noexcept { return static_cast<std::int16_t>(u16(d, at)); }
inline std::uint32_t u32(std::string_view d, std::size_t at) noexcept {
  if (at + 4 > d.size()) return 0;
  return (std::uint32_t(u16(d, at)) << 16) | u16(d, at + 2);
}

struct TableEntry {
  std::uint32_t tag;
  std::string_view bytes;
};

// The tables of one face, each inside the file.
class Face {
 public:
  static std::expected<Face, std::string> parse(std::string_view data, std::uint32_t index);
  std::optional<std::string_view> table(std::uint32_t tag) const noexcept;
  std::string_view data() const noexcept { return data_; }

 private:
  std::string_view data_;
  std::vector<TableEntry> tables_;
};

// The first decodable record of a name id: Unicode and Windows (encodings 0 and 1) records as
// UTF-16 big-endian, Macintosh Roman records through that character set.
std::optional<std::string> find_name(std::string_view name_table, std::uint16_t name_id);

// The code points of every Unicode subtable (Unicode platform; Windows encoding 1; Windows
// encoding 10 in formats 12 and 13), in subtable order, that map to a glyph other than 0.
// A subtable outside the table, or one whose records run past its end, is an error.
std::expected<std::vector<std::uint32_t>, std::string> cmap_codepoints(std::string_view cmap_table);

}  // namespace zarvo::sfnt
