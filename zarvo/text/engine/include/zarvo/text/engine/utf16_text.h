#pragma once

// A UTF-8 text in the UTF-16 form the Unicode library works on, with the map between the
// two kinds of offset. Characters that the library must not see as they are (see
// `analysis_char`) are replaced in the UTF-16 copy by characters of the same length.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace zarvo {

// The character the paragraph analyses (bidi, line breaks, shaping) see for `c`. The
// information separators U+001C–U+001E, which imported word-processor documents can bring as
// leftover bidi controls, are bidi paragraph separators to the Unicode algorithm but no line
// breaks; a line would then cross a bidi paragraph. Paragraph layout treats them as ordinary
// word spaces (U+0020), everywhere.
constexpr char32_t analysis_char(char32_t c) noexcept { return (c >= 0x1C && c <= 0x1E) ? U' ' : c; }

class Utf16Text {
 public:
  // Invalid UTF-8 becomes U+FFFD, one per byte sequence the decoder rejects.
  explicit Utf16Text(std::string_view utf8);

  const char16_t* data() const noexcept { return units_.get(); }
  std::int32_t length() const noexcept { return static_cast<std::int32_t>(units_len_); }
  // The UTF-16 index of a byte offset (a continuation byte maps to its character's start).
  std::int32_t to_utf16(std::size_t byte) const noexcept { return byte < bytes_ ? unit_of_byte_[byte] : length(); }
  // The byte offset of a UTF-16 index (a trailing surrogate maps to its character's start).
  std::size_t to_utf8(std::int32_t unit) const noexcept {
    return unit >= 0 && static_cast<std::size_t>(unit) < units_len_ ? byte_of_unit_[unit] : bytes_;
  }

 private:
  // Every entry is written by the constructor (a text has no more units than bytes, and the
  // tables are sized by its bytes): they are not cleared first.
  std::unique_ptr<char16_t[]> units_;
  std::unique_ptr<std::int32_t[]> unit_of_byte_;
  std::unique_ptr<std::uint32_t[]> byte_of_unit_;
  std::size_t units_len_ = 0;
  std::size_t bytes_ = 0;
};

// The scalar value at a byte offset and its length; invalid UTF-8 gives U+FFFD of length 1.
struct DecodedChar {
  char32_t c;
  std::size_t len;
};
DecodedChar decode_utf8_at_slow(std::string_view text, std::size_t byte) noexcept;
inline DecodedChar decode_utf8_at(std::string_view text, std::size_t byte) noexcept {
  if (byte < text.size() && static_cast<unsigned char>(text[byte]) < 0x80)
    return {static_cast<char32_t>(text[byte]), 1};
  return decode_utf8_at_slow(text, byte);
}
// The last scalar value before a byte offset (U+FFFD, length 0, at offset 0).
DecodedChar decode_utf8_before_slow(std::string_view text, std::size_t byte) noexcept;
inline DecodedChar decode_utf8_before(std::string_view text, std::size_t byte) noexcept {
  if (byte > 0 && byte <= text.size() && static_cast<unsigned char>(text[byte - 1]) < 0x80)
    return {static_cast<char32_t>(text[byte - 1]), 1};
  return decode_utf8_before_slow(text, byte);
}

}  // namespace zarvo
