#include "zarvo/text/engine/utf16_text.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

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
  units_.reserve(utf8.size());
  unit_of_byte_.resize(utf8.size());
  byte_of_unit_.reserve(utf8.size() + 1);
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto [c, len] = decode_utf8_at(utf8, i);
    const char32_t a = analysis_char(c);
    const auto unit = static_cast<std::int32_t>(units_.size());
    for (std::size_t k = 0; k < len; ++k) unit_of_byte_[i + k] = unit;
    if (a <= 0xFFFF) {
      units_.push_back(static_cast<char16_t>(a));
      byte_of_unit_.push_back(static_cast<std::uint32_t>(i));
    } else {
      units_.push_back(static_cast<char16_t>(U16_LEAD(a)));
      units_.push_back(static_cast<char16_t>(U16_TRAIL(a)));
      byte_of_unit_.push_back(static_cast<std::uint32_t>(i));
      byte_of_unit_.push_back(static_cast<std::uint32_t>(i));
    }
    i += len;
  }
}

}  // namespace zarvo
