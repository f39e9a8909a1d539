#pragma once

// The place of a file that an export writes.

#include <expected>
#include <filesystem>
#include <string>

namespace folivra {

// Whether `target` can name a file to write: a path that ends in a separator or in "." or ".."
// names a folder and is refused with a message. Nothing is created.
std::expected<void, std::string> check_file_target(const std::filesystem::path& target);

// check_file_target, then the parent folder of `target` is created when it is missing.
std::expected<void, std::string> prepare_file_target(const std::filesystem::path& target);

}  // namespace folivra
