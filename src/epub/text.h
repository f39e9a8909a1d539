#pragma once

// Small Unicode-aware text helpers of the EPUB writer (UTF-8 in, UTF-8 out).

#include <string>

#include "zarvo/utils/utf8.h"
#include <string_view>

namespace folivra::epub {

// Removes characters of the Unicode White_Space property at both ends.
std::string_view trim_white_space(std::string_view text);

// Full Unicode lower-casing (root locale).
std::string to_lower_unicode(std::string_view text);

// ASCII capitals to small letters; every other byte unchanged, so positions still agree.
std::string ascii_lower(std::string_view text);

// Finds `needle` (ASCII) in `haystack`, ignoring the case of ASCII letters.
std::size_t find_ascii_nocase(std::string_view haystack, std::string_view needle,
                              std::size_t from = 0);

// True when a code point has the Unicode Alphabetic property.
bool is_alphabetic(char32_t c);

// Counts the code points of a UTF-8 text and reports whether any is alphabetic.
struct CodePointSummary {
  std::size_t count = 0;
  bool any_alphabetic = false;
};
CodePointSummary summarize_code_points(std::string_view text);

// True for the characters that an XML 1.0 document may hold.
bool is_xml_char(char32_t c);

// Decodes the code point at `i` and advances `i`; ill-formed bytes give U+FFFD.
char32_t next_code_point(std::string_view text, std::size_t& i);

inline void append_utf8(std::string& out, char32_t c) { zarvo::utf8_append(out, c); }

}  // namespace folivra::epub
