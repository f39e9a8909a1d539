#pragma once

#include <string>
#include <string_view>

// Text helpers of the print document generator. Author and theme text enters the generated
// markup only through one of the three escapers, chosen by where it lands.
namespace folivra {

// Author text for markup mode. Every character that could start markup syntax gets a
// backslash: those that always do (# $ * _ [ ] < > @ \ ` ~) and those that do only in some
// positions, escaped wherever they might: list, enumeration, term and heading markers
// ("- ", "+ ", "/ ", "= ", "1984. "), comment openers ("//", "/*"), and "-?" and "-1",
// which an author means literally. The typographic shorthands an author types on purpose
// stay: "--" and "---" (dashes) and "..." (ellipsis); a tilde prints as a tilde. The position
// before the text and after it is unknown, so both ends are treated as a line start and a
// line end. Quotes stay as they are (they become typographic quotes).
std::string escape_markup_content(std::string_view text);

// Text for the inside of a double-quoted markup string: backslash, quote and line feed
// escaped, carriage returns removed.
std::string escape_string_literal(std::string_view text);

// The theme's scene-break glyph and ornament, which stand inside a content block and must
// print exactly as chosen: escaped as `escape_markup_content` does, and the shorthands too.
std::string escape_markup_brackets(std::string_view text);

// The first family of a CSS font-family list, without quotes and surrounding white space.
std::string primary_font_family(std::string_view css_list);

// The text without pictographs (U+1F300..U+1FAFF, U+2600..U+27BF), variation selectors and
// zero-width joiners, its white-space runs collapsed to single spaces and trimmed.
std::string strip_emoji(std::string_view text);

}  // namespace folivra
