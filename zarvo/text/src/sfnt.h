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

#include "zarvo/text/font_bytes.h"

namespace zarvo::sfnt {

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
// encoding 10 in formats 12 and 13) that map to a glyph other than 0, as a font's coverage
// gives them: alternately the length of a gap and of a run of covered code points. A subtable
// outside the table, or one whose records run past its end, is an error.
std::expected<std::vector<std::uint32_t>, std::string> cmap_coverage(std::string_view cmap_table);

}  // namespace zarvo::sfnt
