#include "svg/svg_limits.h"

#include <zlib.h>

#include <array>
#include <cstring>

#include "raster/raster_codecs.h"

namespace zarvo::svg {

namespace {

// Enough of an embedded file for its header, even behind large JPEG metadata segments.
constexpr std::size_t kHeaderBytes = 256 * 1024;

int base64_value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  return -1;
}

// Decodes the start of base64 text (skipping white space) up to `limit` bytes.
std::string base64_prefix(std::string_view text, std::size_t limit) {
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (unsigned char c : text) {
    if (out.size() >= limit) break;
    const int v = base64_value(c);
    if (v < 0) {
      if (c == '=' || c == '"' || c == '\'' || c == ')' || c == '<') break;
      continue;  // white space and entity remnants
    }
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return out;
}

std::uint32_t be16(std::string_view d, std::size_t at) {
  return (std::uint32_t{static_cast<unsigned char>(d[at])} << 8) | static_cast<unsigned char>(d[at + 1]);
}

}  // namespace

StrResult<std::string> gunzip_capped(std::string_view data, std::size_t cap) {
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return std::unexpected(Str("file is not compressed correctly"));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(std::min<std::size_t>(data.size(), 0xFFFFFFFFu));
  std::string out;
  std::array<char, 64 * 1024> chunk;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    z.next_out = reinterpret_cast<Bytef*>(chunk.data());
    z.avail_out = static_cast<uInt>(chunk.size());
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&z);
      return std::unexpected(Str("file is not compressed correctly"));
    }
    const std::size_t produced = chunk.size() - z.avail_out;
    if (out.size() + produced > cap) {
      inflateEnd(&z);
      return std::unexpected(Str(raster::kTooLarge));
    }
    out.append(chunk.data(), produced);
    if (rc == Z_OK && produced == 0 && z.avail_in == 0) {
      // Input ended before the stream did.
      inflateEnd(&z);
      return std::unexpected(Str("file is not compressed correctly"));
    }
  }
  inflateEnd(&z);
  return out;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> raster_header_size(std::string_view d) noexcept {
  const auto u8 = [&](std::size_t i) { return static_cast<unsigned char>(d[i]); };
  if (d.size() >= 24 && d.starts_with("\x89PNG") && d.substr(12, 4) == "IHDR") {
    return std::pair((be16(d, 16) << 16) | be16(d, 18), (be16(d, 20) << 16) | be16(d, 22));
  }
  if (d.size() >= 10 && (d.starts_with("GIF87a") || d.starts_with("GIF89a"))) {
    return std::pair(std::uint32_t{u8(6)} | (std::uint32_t{u8(7)} << 8), std::uint32_t{u8(8)} | (std::uint32_t{u8(9)} << 8));
  }
  if (d.size() >= 4 && u8(0) == 0xFF && u8(1) == 0xD8) {
    std::size_t pos = 2;
    while (pos + 4 <= d.size()) {
      if (u8(pos) != 0xFF) return std::nullopt;
      const unsigned marker = u8(pos + 1);
      if (marker == 0xFF) {
        ++pos;
        continue;
      }
      const std::uint32_t len = be16(d, pos + 2);
      const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
      if (sof && pos + 9 <= d.size()) return std::pair(be16(d, pos + 7), be16(d, pos + 5));
      pos += 2 + len;
    }
  }
  return std::nullopt;
}

StrResult<void> check_embedded_images(std::string_view svg) {
  std::size_t at = 0;
  while ((at = svg.find("data:", at)) != std::string_view::npos) {
    at += 5;
    const std::size_t comma = svg.find(',', at);
    if (comma == std::string_view::npos) break;
    const std::string_view header = svg.substr(at, comma - at);
    if (header.size() > 200 || header.find("base64") == std::string_view::npos) continue;
    const std::string head = base64_prefix(svg.substr(comma + 1), kHeaderBytes);
    if (auto size = raster_header_size(head)) {
      if (size->first > 0 && size->second > 0 && !raster::within_budget(size->first, size->second, 4))
        return std::unexpected(Str(raster::kTooLarge));
    }
    at = comma + 1;
  }
  return {};
}

}  // namespace zarvo::svg
