#pragma once

// The EPUB stylesheet rendered from the theme.

#include <string>
#include <string_view>
#include <vector>

#include "epub/builtin_fonts.h"
#include "epub/payload.h"

namespace folivra::epub {

enum class StylesheetForm { Plain, Kindle };

// `font_prefix` goes before every font file name in the @font-face URLs.
std::string render_stylesheet(const ThemeInput& theme,
                              const std::vector<const BuiltinFontFamily*>& fonts,
                              StylesheetForm form, std::string_view font_prefix);

// A theme text made safe to stand as a CSS declaration value: it cannot end the
// declaration or the rule, open a comment, or carry "<" and "&" (the Kindle pages embed
// the stylesheet in XML). Quoted parts stay quoted; an unclosed quote is closed.
std::string css_value(std::string_view text);

// A text as the inside of a double-quoted CSS string.
std::string css_string(std::string_view text);

// Shortest decimal form that reads back as the same float, without exponent.
std::string format_float(float value);

}  // namespace folivra::epub
