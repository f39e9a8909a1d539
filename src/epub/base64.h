#pragma once

// Strict Base64 of RFC 4648 (standard alphabet, "=" padding required, no other
// characters, unused bits zero). Stands in for the shared decoder until it lands.

#include <expected>
#include <string>
#include <string_view>

namespace folivra::epub {

std::expected<std::string, std::string> decode_base64_strict(std::string_view text);

}  // namespace folivra::epub
