#pragma once

#include <cstddef>
#include <string>

#include "zarvo/utils/utf8.h"
#include <string_view>

// Character-level helpers shared by the print text functions: UTF-8 decoding and the
// Unicode properties they test. Invalid UTF-8 never stops them: a byte that does not start
// a well-formed sequence reads as U+FFFD.
namespace folivra {

// Decodes the scalar value at byte offset `at` and moves `at` past it. ASCII, nearly all of a
// book's text, is read here; longer sequences out of line.
char32_t next_scalar_multibyte(std::string_view text, std::size_t& at);
inline char32_t next_scalar(std::string_view text, std::size_t& at) {
  const auto b0 = static_cast<unsigned char>(text[at]);
  if (b0 < 0x80) {
    ++at;
    return b0;
  }
  return next_scalar_multibyte(text, at);
}
std::u32string decode_utf8(std::string_view text);
inline void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
    return;
  }
  zarvo::utf8_append(out, c);
}
std::string encode_utf8(std::u32string_view text);

// The White_Space property.
inline bool is_white_space(char32_t c) {
  if (c < 0x80) return (c >= 0x09 && c <= 0x0D) || c == 0x20;
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}
bool is_alphabetic(char32_t c);    // the Alphabetic property
bool is_numeric(char32_t c);       // general category Nd, Nl or No
bool is_identifier_start(char32_t c);  // XID_Start or "_"
inline bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_white_space(char32_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The text without White_Space characters at either end.
std::string_view trim_white_space(std::string_view text);

// Full Unicode lower case (root locale).
std::string to_lower(std::string_view text);

}  // namespace folivra
