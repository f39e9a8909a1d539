#pragma once

#include <string>
#include <string_view>

namespace folivra {

// The 64 lower-case hexadecimal digits of the SHA-256 digest of `bytes`.
std::string sha256_hex(std::string_view bytes);

}  // namespace folivra
