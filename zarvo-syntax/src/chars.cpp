/*
 * Decodes UTF-8 and answers the character questions that the lexer and the math code ask. The
 * decoders turn malformed input into U+FFFD with length 1 and report length 0 where there is no
 * character, so a loop that adds the length moves forward until the text ends. The predicates
 * answer ASCII from a table built at compile time and ask ICU about the rest. The cursor helpers
 * combine both: they decode at an offset, test the character and move the caller's cursor only on
 * a match.
 */
#include "zarvo/syntax/chars.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utext.h>

#include <algorithm>
#include <array>

namespace zarvo::syntax {
namespace {

constexpr std::uint8_t kAsciiAlpha = 1, kAsciiDigit = 2, kAsciiSpace = 4, kAsciiNewline = 8;

constexpr std::array<std::uint8_t, 128> make_ascii_table() {
  std::array<std::uint8_t, 128> t{};
  for (int c = 'a'; c <= 'z'; ++c) t[c] |= kAsciiAlpha;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] |= kAsciiAlpha;
  for (int c = '0'; c <= '9'; ++c) t[c] |= kAsciiDigit;
  for (int c = 0x09; c <= 0x0D; ++c) t[c] |= kAsciiSpace;
  t[' '] |= kAsciiSpace;
  for (int c = 0x0A; c <= 0x0D; ++c) t[c] |= kAsciiNewline;
  return t;
}
constexpr auto kAscii = make_ascii_table();

bool continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

Decoded decode_utf8_multibyte(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return {0, 0};
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  unsigned char b0 = s[pos];
  if (b0 < 0x80) return {b0, 1};
  constexpr Decoded kBad{0xFFFD, 1};
  // Bytes 0x80 to 0xBF are continuation bytes, and 0xC0 or 0xC1 could only start an overlong form
  // of an ASCII character, so none of them may lead a sequence.
  if (b0 < 0xC2) return kBad;
  if (b0 < 0xE0) {
    if (pos + 1 >= n || !continuation(s[pos + 1])) return kBad;
    // The bytes C3 A9 give (0x03 << 6) | 0x29 = 0xE9 with length 2.
    return {static_cast<char32_t>(((b0 & 0x1F) << 6) | (s[pos + 1] & 0x3F)), 2};
  }
  if (b0 < 0xF0) {
    if (pos + 2 >= n || !continuation(s[pos + 1]) || !continuation(s[pos + 2])) return kBad;
    char32_t c = ((b0 & 0x0F) << 12) | ((s[pos + 1] & 0x3F) << 6) | (s[pos + 2] & 0x3F);
    // Three bytes must encode at least U+0800, since smaller values have a shorter form, and
    // surrogates are not scalar values. E0 80 80 therefore yields U+FFFD for its first byte alone.
    if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) return kBad;
    return {c, 3};
  }
  if (b0 < 0xF5) {
    if (pos + 3 >= n || !continuation(s[pos + 1]) || !continuation(s[pos + 2]) ||
        !continuation(s[pos + 3]))
      return kBad;
    char32_t c = ((b0 & 0x07) << 18) | ((s[pos + 1] & 0x3F) << 12) | ((s[pos + 2] & 0x3F) << 6) |
                 (s[pos + 3] & 0x3F);
    if (c < 0x10000 || c > 0x10FFFF) return kBad;
    return {c, 4};
  }
  return kBad;
}

bool is_char_boundary(std::string_view text, std::size_t pos) {
  // The start, the end and every offset past the end count as boundaries, which lets loops that
  // search for a boundary stop there.
  if (pos == 0 || pos >= text.size()) return true;
  if (!continuation(static_cast<unsigned char>(text[pos]))) return true;
  // A continuation byte is inside a character only when a lead byte before it decodes to a
  // sequence that covers it; a stray continuation byte is a character of its own.
  for (std::size_t back = 1; back <= 3 && back <= pos; ++back) {
    std::size_t lead = pos - back;
    if (!continuation(static_cast<unsigned char>(text[lead]))) {
      // For the bytes C3 A9 and pos 1, the lead at 0 decodes to length 2, which is more than back
      // = 1, so pos is inside a character. With 61 80 the lead has length 1 and pos 1 is a
      // boundary.
      return decode_utf8(text, lead).len <= back;
    }
  }
  return true;
}

// Walks back at most four bytes, the longest sequence there is, and decodes forward from there.
// The result counts only if it ends exactly at pos.
Decoded decode_utf8_before(std::string_view text, std::size_t pos) {
  if (pos == 0 || pos > text.size()) return {0, 0};
  std::size_t start = pos - 1;
  while (start > 0 && pos - start < 4 && !is_char_boundary(text, start)) --start;
  Decoded d = decode_utf8(text, start);
  // With pos 1 in the bytes C3 A9, start is 0 and the decoded length is 2, so the character runs
  // past pos. The single byte before pos is then reported as malformed.
  if (start + d.len != pos) return {0xFFFD, 1};
  return d;
}

std::size_t count_chars(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); i += decode_utf8(text, i).len) ++count;
  return count;
}

bool is_newline(char32_t c) {
  return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool is_white_space(char32_t c) {
  if (c < 0x80) return kAscii[c] & kAsciiSpace;
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool is_numeric(char32_t c) {
  if (c < 0x80) return kAscii[c] & kAsciiDigit;
  auto type = u_charType(static_cast<UChar32>(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_alphanumeric(char32_t c) {
  if (c < 0x80) return kAscii[c] & (kAsciiAlpha | kAsciiDigit);
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) || is_numeric(c);
}

bool is_xid_start(char32_t c) {
  if (c < 0x80) return kAscii[c] & kAsciiAlpha;
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_XID_START);
}

bool is_xid_continue(char32_t c) {
  if (c < 0x80) return (kAscii[c] & (kAsciiAlpha | kAsciiDigit)) || c == '_';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_XID_CONTINUE);
}

bool is_id_start(char32_t c) { return c == '_' || is_xid_start(c); }
bool is_id_continue(char32_t c) { return c == '-' || is_xid_continue(c); }
bool is_label_char(char32_t c) { return c == '.' || c == ':' || is_id_continue(c); }

// ASCII belongs to none of these scripts, so it skips the ICU lookup. A failed lookup counts as
// not CJK.
bool is_cjk_script(char32_t c) {
  if (c < 0x80) return false;
  UErrorCode status = U_ZERO_ERROR;
  UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &status);
  if (U_FAILURE(status)) return false;
  return script == USCRIPT_HAN || script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA ||
         script == USCRIPT_HANGUL;
}

bool eat_newline(std::string_view text, std::size_t& cursor) {
  Decoded d = decode_utf8(text, cursor);
  if (d.len == 0 || !is_newline(d.c)) return false;
  cursor += d.len;
  // A carriage return and the line feed after it are one line break, so both are consumed together
  // and callers count them once.
  if (d.c == '\r' && cursor < text.size() && text[cursor] == '\n') ++cursor;
  return true;
}

bool at_white_space(std::string_view text, std::size_t cursor) {
  Decoded d = decode_utf8(text, cursor);
  return d.len != 0 && is_white_space(d.c);
}

std::optional<char32_t> at_numeric(std::string_view text, std::size_t cursor) {
  Decoded d = decode_utf8(text, cursor);
  if (d.len != 0 && is_numeric(d.c)) return d.c;
  return std::nullopt;
}

void eat_identifier_continuation(std::string_view text, std::size_t& cursor) {
  while (true) {
    Decoded d = decode_utf8(text, cursor);
    if (d.len == 0 || !is_id_continue(d.c)) return;
    cursor += d.len;
  }
}

namespace {

// One character break iterator per thread, reused for every lookup.
struct GraphemeIterator {
  // Stays null when ICU cannot open the iterator; grapheme_end then falls back to a single code
  // point.
  UBreakIterator* iter = nullptr;
  UText text = UTEXT_INITIALIZER;
  GraphemeIterator() {
    UErrorCode status = U_ZERO_ERROR;
    iter = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    if (U_FAILURE(status)) iter = nullptr;
  }
  ~GraphemeIterator() {
    if (iter) ubrk_close(iter);
    utext_close(&text);
  }
  GraphemeIterator(const GraphemeIterator&) = delete;
  GraphemeIterator& operator=(const GraphemeIterator&) = delete;
};

}  // namespace

// Returns the end offset of the cluster that starts at pos, or pos itself when no character is
// there. Each ICU failure falls back to the end of the first code point, so a caller still
// advances.
std::size_t grapheme_end(std::string_view text, std::size_t pos) {
  Decoded first = decode_utf8(text, pos);
  if (first.len == 0) return pos;
  std::size_t after = pos + first.len;
  // Fast path: an ASCII character followed by another one (or the end) is a cluster of its
  // own, except for a carriage return before a line feed.
  if (first.c < 0x80 && (after >= text.size() || static_cast<unsigned char>(text[after]) < 0x80)) {
    if (first.c == '\r' && after < text.size() && text[after] == '\n') return after + 1;
    return after;
  }
  thread_local GraphemeIterator it;
  if (!it.iter) return after;
  UErrorCode status = U_ZERO_ERROR;
  // Opening into the same UText reuses it for each call. The text starts at pos, so ICU's offsets
  // are relative to pos and have it added back below.
  utext_openUTF8(&it.text, text.data() + pos, static_cast<int64_t>(text.size() - pos), &status);
  if (U_FAILURE(status)) return after;
  ubrk_setUText(it.iter, &it.text, &status);
  if (U_FAILURE(status)) return after;
  int32_t end = ubrk_following(it.iter, 0);
  if (end == UBRK_DONE) return text.size();
  // The result covers at least the first decoded character and is then moved forward to a
  // character boundary, so that later slices do not split a sequence.
  std::size_t result = std::max(after, pos + static_cast<std::size_t>(end));
  while (!is_char_boundary(text, result)) ++result;
  return std::min(result, text.size());
}

std::size_t raw_dedent_width(std::span<const std::string_view> lines) {
  // Counts the leading white space in characters, not bytes, and sets blank when nothing else is
  // on the line. An empty line is blank with a count of 0.
  auto indent = [](std::string_view line, bool& blank) {
    std::size_t count = 0, i = 0;
    blank = true;
    while (i < line.size()) {
      Decoded d = decode_utf8(line, i);
      if (!is_white_space(d.c)) {
        blank = false;
        break;
      }
      ++count;
      i += d.len;
    }
    return count;
  };
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    bool blank = false;
    std::size_t n = indent(lines[i], blank);
    // The first line is ignored unless it is also the last, and blank lines in between are ignored
    // too. The last line counts even when blank, so the indentation of a closing fence limits the
    // result: "", "    a", "  " gives min(4, 2) = 2.
    bool counts = (i > 0 && !blank) || i + 1 == lines.size();
    if (counts) best = best ? std::min(*best, n) : n;
  }
  return best.value_or(0);
}

namespace {

struct MathClassRange {
  char32_t first;
  char32_t last;
  MathClass cls;
};

constexpr MathClassRange kMathClasses[] = {
#include "math_class_table.inc"
};

constexpr std::optional<MathClass> search_math_class(char32_t c) {
  // The binary search needs the ranges sorted by first and free of overlaps. upper_bound finds the
  // first range that starts after c, so only the one before it can contain c.
  auto it = std::upper_bound(std::begin(kMathClasses), std::end(kMathClasses), c,
                             [](char32_t v, const MathClassRange& r) { return v < r.first; });
  if (it == std::begin(kMathClasses)) return std::nullopt;
  --it;
  if (c <= it->last) return it->cls;
  return std::nullopt;
}

// Most characters written in formulas are ASCII: theirs are looked up in a table made from
// the ranges when compiling.
constexpr auto kAsciiMathClasses = [] {
  std::array<std::optional<MathClass>, 128> table{};
  for (char32_t c = 0; c < table.size(); ++c) table[c] = search_math_class(c);
  return table;
}();

}  // namespace

std::optional<MathClass> math_class(char32_t c) {
  if (c < kAsciiMathClasses.size()) return kAsciiMathClasses[c];
  return search_math_class(c);
}

std::optional<MathClass> math_class_of_text(std::string_view text) {
  // These three pairs are classified before decoding, because the code below accepts exactly one
  // character and would answer nullopt for them.
  if (text.size() == 2) {
    if (text == "[|") return MathClass::Opening;
    if (text == "|]") return MathClass::Closing;
    if (text == "||") return MathClass::Fence;
  }
  Decoded d = decode_utf8(text, 0);
  if (d.len == 0 || d.len != text.size()) return std::nullopt;
  return math_class(d.c);
}

}  // namespace zarvo::syntax
