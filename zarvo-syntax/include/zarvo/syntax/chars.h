#pragma once
// Character classes shared by the lexer and the parser, and the scanner steps built on them.
// All tests work on Unicode scalar values decoded from UTF-8; none of them allocates.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zarvo::syntax {

struct Decoded {
  char32_t c;
  std::uint8_t len;  // encoded width in bytes; 0 only at the end of the text
};

// The decoding of a character of more than one byte (or of a malformed byte).
Decoded decode_utf8_multibyte(std::string_view text, std::size_t pos);
// Decodes the character at pos. Malformed bytes decode as U+FFFD of width 1, so that a
// cursor always advances and never leaves the text. Inline for ASCII, which most of the
// lexer's characters are.
inline Decoded decode_utf8(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return {0, 0};
  const auto b0 = static_cast<unsigned char>(text[pos]);
  if (b0 < 0x80) return {b0, 1};
  return decode_utf8_multibyte(text, pos);
}
// Decodes the character that ends at pos (len 0 at the start of the text).
Decoded decode_utf8_before(std::string_view text, std::size_t pos);
// Whether pos starts a character (or is the end of the text).
bool is_char_boundary(std::string_view text, std::size_t pos);
std::size_t count_chars(std::string_view text);

bool is_newline(char32_t c);
bool is_white_space(char32_t c);     // the Unicode White_Space property
bool is_alphanumeric(char32_t c);    // Alphabetic, or general category Nd, Nl, No
bool is_numeric(char32_t c);         // general category Nd, Nl, No
bool is_xid_start(char32_t c);
bool is_xid_continue(char32_t c);
bool is_id_start(char32_t c);        // XID_Start or '_'
bool is_id_continue(char32_t c);     // XID_Continue, '_' or '-'
bool is_label_char(char32_t c);      // identifier continue, '.' or ':'
bool is_cjk_script(char32_t c);      // Han, Hiragana, Katakana or Hangul

// Scanner steps on a text and a byte cursor.
bool eat_newline(std::string_view text, std::size_t& cursor);
bool at_white_space(std::string_view text, std::size_t cursor);
std::optional<char32_t> at_numeric(std::string_view text, std::size_t cursor);
void eat_identifier_continuation(std::string_view text, std::size_t& cursor);

// Byte offset where the extended grapheme cluster that starts at pos ends.
std::size_t grapheme_end(std::string_view text, std::size_t pos);

// The number of leading white-space characters the lexer removes from the lines of a raw
// block: the smallest indentation over the lines after the first that hold something other
// than white space, and over the last line, which always counts.
std::size_t raw_dedent_width(std::span<const std::string_view> lines);

// Classes of the Unicode math class data (UTR #25).
enum class MathClass : std::uint8_t {
  Normal, Alphabetic, Binary, Closing, Diacritic, Fence, GlyphPart, Large, Opening,
  Punctuation, Relation, Space, Unary, Vary, Special,
};
std::optional<MathClass> math_class(char32_t c);
// The class of a math token text: "[|" opens, "|]" closes, "||" is a fence, a single
// character has its own class, any other text none.
std::optional<MathClass> math_class_of_text(std::string_view text);

}  // namespace zarvo::syntax
