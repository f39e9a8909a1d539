#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace folivra {

// The 64 lower-case hexadecimal digits of the SHA-256 digest of `bytes`.
std::string sha256_hex(std::string_view bytes);

// Whether `text` is such a digest: 64 lower-case hexadecimal digits.
bool is_sha256_hex(std::string_view text);

// The same of a file's bytes, read a piece at a time; none when it cannot be read.
std::optional<std::string> sha256_file_hex(const std::filesystem::path& path);

}  // namespace folivra
