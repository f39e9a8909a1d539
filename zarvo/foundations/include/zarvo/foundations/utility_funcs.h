#pragma once

// Global functions of the library that stand on their own: `repr`, and the text case
// functions `upper` and `lower`.

#include <string>
#include <string_view>

#include "zarvo/foundations/descriptors.h"

namespace zarvo {

extern const FuncDescriptor kReprFunc, kUpperFunc, kLowerFunc;

// The full Unicode case mappings, independent of any language.
std::string text_to_upper(std::string_view text);
std::string text_to_lower(std::string_view text);

}  // namespace zarvo
