#pragma once

// Global functions of the library that stand on their own: `repr`, and the text case
// functions `upper` and `lower`.

#include <cstdint>
#include <string>
#include <string_view>

#include "zarvo/foundations/descriptors.h"

namespace zarvo {

extern const FuncDescriptor kReprFunc, kUpperFunc, kLowerFunc;

// The full Unicode case mappings, independent of any language.
std::string text_to_upper(std::string_view text);
std::string text_to_lower(std::string_view text);
// `upper` and `lower` of content style it with the letter case its text takes when it is
// shaped; the text module supplies that styling at start-up (until then they report that it
// is not yet available).
enum class LetterCase : std::uint8_t { Lower = 0, Upper = 1 };
void install_content_case(Content (*styled)(Content content, LetterCase letter_case)) noexcept;

}  // namespace zarvo
