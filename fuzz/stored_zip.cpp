/*
 * Builds ZIP archives by hand and converts between entry lists and a flat NUL-separated text. The
 * archive writer makes one pass over the entries, adding local headers and data to the output
 * while collecting the central directory separately. The directory and the end record follow once
 * their offset and size are known.
 */
#include "stored_zip.h"

#include <zlib.h>

#include <cstdint>
#include <string_view>

namespace folivra::fuzz {
namespace {

// ZIP fields are little-endian, so the low byte goes first; put32 keeps that order by writing its
// low half first.
void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}

void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

}  // namespace

std::string stored_zip(const std::vector<std::pair<std::string, std::string>>& entries) {
  constexpr std::uint32_t kUtf8Names = 0x0800;
  constexpr std::uint32_t kDosDate = 0x0021;  // 1980-01-01
  std::string out;
  std::string central;
  for (const auto& [name, data] : entries) {
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    // Taken before the local header is written, because the central record must point at the
    // header's first byte.
    const auto offset = static_cast<std::uint32_t>(out.size());
    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, kUtf8Names);
    put16(out, 0);  // stored
    put16(out, 0);
    put16(out, kDosDate);
    put32(out, crc);
    put32(out, static_cast<std::uint32_t>(data.size()));
    put32(out, static_cast<std::uint32_t>(data.size()));
    put16(out, static_cast<std::uint32_t>(name.size()));
    put16(out, 0);
    out += name;
    out += data;

    put32(central, 0x02014b50);
    put16(central, 0x0314);  // made by Unix, version 2.0
    put16(central, 20);
    put16(central, kUtf8Names);
    put16(central, 0);
    put16(central, 0);
    put16(central, kDosDate);
    put32(central, crc);
    put32(central, static_cast<std::uint32_t>(data.size()));
    put32(central, static_cast<std::uint32_t>(data.size()));
    put16(central, static_cast<std::uint32_t>(name.size()));
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    // The upper 16 bits hold the Unix mode, a regular file with permissions 644.
    put32(central, 0100644u << 16);
    put32(central, offset);
    central += name;
  }
  const auto central_offset = static_cast<std::uint32_t>(out.size());
  out += central;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(central.size()));
  put32(out, central_offset);
  put16(out, 0);
  return out;
}

// Missing separators are tolerated: each search is clamped to the end of the input, so "a", NUL,
// "b", NUL, "c" gives ("a", "b") and ("c", ""). Empty input gives no entries.
std::vector<std::pair<std::string, std::string>> split_entries(std::string_view input) {
  std::vector<std::pair<std::string, std::string>> entries;
  std::size_t pos = 0;
  while (pos < input.size()) {
    const std::size_t name_end = std::min(input.find('\0', pos), input.size());
    const std::size_t data_begin = std::min(name_end + 1, input.size());
    const std::size_t data_end = std::min(input.find('\0', data_begin), input.size());
    entries.emplace_back(std::string(input.substr(pos, name_end - pos)),
                         std::string(input.substr(data_begin, data_end - data_begin)));
    pos = data_end + 1;
  }
  return entries;
}

std::string join_entries(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string out;
  for (const auto& [name, data] : entries) {
    // After the first entry the output holds at least that entry's own NUL, so this adds a
    // separator even when its name and data were empty.
    if (!out.empty()) out += '\0';
    out += name;
    out += '\0';
    out += data;
  }
  return out;
}

}  // namespace folivra::fuzz
