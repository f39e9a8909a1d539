#include "zarvo/text/engine/utf16_text.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstring>

namespace zarvo {

DecodedChar decode_utf8_at_slow(std::string_view text, std::size_t byte) noexcept {
  if (byte >= text.size()) return {U'\uFFFD', 0};
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  std::int32_t i = static_cast<std::int32_t>(byte);
  const std::int32_t n = static_cast<std::int32_t>(text.size());
  UChar32 c = 0;
  U8_NEXT(s, i, n, c);
  if (c < 0) return {U'\uFFFD', static_cast<std::size_t>(i) - byte};
  return {static_cast<char32_t>(c), static_cast<std::size_t>(i) - byte};
}

DecodedChar decode_utf8_before_slow(std::string_view text, std::size_t byte) noexcept {
  if (byte == 0 || text.empty()) return {U'\uFFFD', 0};
  if (byte > text.size()) byte = text.size();
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  std::int32_t i = static_cast<std::int32_t>(byte);
  UChar32 c = 0;
  U8_PREV(s, 0, i, c);
  if (c < 0) return {U'\uFFFD', byte - static_cast<std::size_t>(i)};
  return {static_cast<char32_t>(c), byte - static_cast<std::size_t>(i)};
}

Utf16Text::Utf16Text(std::string_view utf8) : bytes_(utf8.size()) {
  // Every paragraph's text passes through here before its line breaks are found, and most of
  // it is ASCII: the maps are written in place (a text has no more UTF-16 units than bytes)
  // and cut to length at the end, and an ASCII byte takes no decoding.
  const std::size_t n = utf8.size();
  units_ = std::make_unique_for_overwrite<char16_t[]>(n);
  unit_of_byte_ = std::make_unique_for_overwrite<std::int32_t[]>(n);
  byte_of_unit_ = std::make_unique_for_overwrite<std::uint32_t[]>(n);
  char16_t* units = units_.get();
  std::int32_t* unit_of_byte = unit_of_byte_.get();
  std::uint32_t* byte_of_unit = byte_of_unit_.get();
  std::size_t u = 0;
  std::size_t i = 0;
  while (i < n) {
    // Eight ASCII bytes at a time, read into a block of their own: the maps cannot overwrite
    // it, so the loops need not read the text again after each store.
    constexpr std::size_t kBlock = 8;
    if (n - i >= kBlock) {
      unsigned char block[kBlock];
      std::memcpy(block, utf8.data() + i, kBlock);
      std::uint64_t word = 0;
      std::memcpy(&word, block, kBlock);
      if ((word & 0x8080808080808080u) == 0) {
        for (std::size_t k = 0; k < kBlock; ++k) units[u + k] = static_cast<char16_t>(analysis_char(block[k]));
        for (std::size_t k = 0; k < kBlock; ++k) unit_of_byte[i + k] = static_cast<std::int32_t>(u + k);
        for (std::size_t k = 0; k < kBlock; ++k) byte_of_unit[u + k] = static_cast<std::uint32_t>(i + k);
        u += kBlock;
        i += kBlock;
        continue;
      }
    }
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x80) {
      units[u] = static_cast<char16_t>(analysis_char(byte));
      unit_of_byte[i] = static_cast<std::int32_t>(u);
      byte_of_unit[u] = static_cast<std::uint32_t>(i);
      ++u;
      ++i;
      continue;
    }
    const auto [c, len] = decode_utf8_at_slow(utf8, i);
    const char32_t a = analysis_char(c);
    for (std::size_t k = 0; k < len; ++k) unit_of_byte[i + k] = static_cast<std::int32_t>(u);
    if (a <= 0xFFFF) {
      units[u] = static_cast<char16_t>(a);
      byte_of_unit[u++] = static_cast<std::uint32_t>(i);
    } else {
      // Four bytes of UTF-8 make two units: the text stays no longer than its bytes.
      units[u] = static_cast<char16_t>(U16_LEAD(a));
      byte_of_unit[u++] = static_cast<std::uint32_t>(i);
      units[u] = static_cast<char16_t>(U16_TRAIL(a));
      byte_of_unit[u++] = static_cast<std::uint32_t>(i);
    }
    i += len;
  }
  units_len_ = u;
}

}  // namespace zarvo
