#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace folivra {

// Base64 with the standard alphabet ("+" and "/") and "=" padding.
std::string base64_encode(std::string_view bytes);

// Strict decoding: the length must be a multiple of four, padding canonical ("=" only at
// the end, at most two), no white space or other characters, and no stray bits in the
// last character. Gives the decoded bytes or a description of the first fault.
std::expected<std::string, std::string> base64_decode(std::string_view text);

}  // namespace folivra
