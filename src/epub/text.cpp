/*
 * Decodes, trims, lower-cases, searches and classifies UTF-8 text, with ICU supplying the Unicode
 * properties. next_code_point is the base: trimming and counting step through the text with it, so
 * they treat ill-formed bytes alike. The functions share no state, and the search and the ASCII
 * lower-casing work on bytes alone.
 */
#include "epub/text.h"

#include <cstring>

#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace folivra::epub {

// The index must lie inside the text. It moves on by at least one byte even over ill-formed input,
// so loops built on it end. For the bytes C3 A9 at 0 it gives U+00E9 and leaves the index at 2.
// ICU counts in 32 bits, so the text must be shorter than 2 GiB.
char32_t next_code_point(std::string_view text, std::size_t& i) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  auto at = static_cast<std::int32_t>(i);
  UChar32 c = 0;
  U8_NEXT(s, at, length, c);
  i = static_cast<std::size_t>(at);
  return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}


// The result points into the caller's memory and must not outlive it. A text of white space alone
// gives an empty view.
std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!u_isUWhiteSpace(static_cast<UChar32>(next_code_point(text, next)))) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back over one code point: continuation bytes are 10xxxxxx.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    // The decoded character must end exactly at the old end. For a space followed by a stray byte
    // 80, the step back lands on the space, which decodes to one byte, not two; trimming stops
    // there and the stray byte stays.
    std::size_t probe = start;
    const char32_t c = next_code_point(text, probe);
    if (probe != end || !u_isUWhiteSpace(static_cast<UChar32>(c))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

// The length may change: U+0130 takes two bytes and its lower-case form three. Positions in the
// result therefore do not fit the source; ascii_lower keeps them.
std::string to_lower_unicode(std::string_view text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::size_t find_ascii_nocase(std::string_view haystack, std::string_view needle,
                              std::size_t from) {
  constexpr auto npos = std::string_view::npos;
  // The length is compared first, so the subtraction cannot wrap when the needle is longer than
  // the haystack.
  if (needle.size() > haystack.size() || from > haystack.size() - needle.size()) return npos;
  if (needle.empty()) return from;
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  auto matches_at = [&](std::size_t i) {
    for (std::size_t k = 0; k < needle.size(); ++k)
      if (lower(haystack[i + k]) != lower(needle[k])) return false;
    return true;
  };
  const std::size_t last = haystack.size() - needle.size();  // the last possible start
  // A byte of the needle that has no case is looked for exactly (a blank only when there is
  // nothing rarer), and the needle is compared only where that byte stands.
  std::size_t anchor = npos;
  // In "a b=" the blank is noted first and then replaced by "=", which ends the loop. In "a b" the
  // blank stays the anchor, and a needle of letters alone leaves none.
  for (std::size_t k = 0; k < needle.size(); ++k) {
    if (is_letter(needle[k])) continue;
    anchor = k;
    if (needle[k] != ' ') break;
  }
  if (anchor == npos) {
    for (std::size_t i = from; i <= last; ++i)
      if (matches_at(i)) return i;
    return npos;
  }
  const char* base = haystack.data();
  for (std::size_t at = from + anchor; at <= last + anchor;) {
    // The length covers only places where the anchor can stand in a full match. With 20 bytes, a
    // needle of 7 and the anchor at 0, the last start is 13, so at most 14 bytes are searched and
    // matches_at never reads past the end.
    const void* hit = std::memchr(base + at, needle[anchor], last + anchor + 1 - at);
    if (!hit) return npos;
    at = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
    if (matches_at(at - anchor)) return at - anchor;
    ++at;
  }
  return npos;
}

bool is_alphabetic(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

CodePointSummary summarize_code_points(std::string_view text) {
  CodePointSummary summary;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = next_code_point(text, i);
    ++summary.count;
    if (is_alphabetic(c)) summary.any_alphabetic = true;
  }
  return summary;
}

// The gaps are the control characters other than tab, line feed and carriage return, the
// surrogates, and U+FFFE and U+FFFF.
bool is_xml_char(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

}  // namespace folivra::epub
