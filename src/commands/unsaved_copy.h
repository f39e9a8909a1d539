#pragma once

#include <ctime>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace folivra {

// Where changes that could not go into their project file are kept: beside it, as
// "<name> (unsaved changes 2026-12-17 14.05).bookproject" in local time, with " 2", " 3", …
// before the extension when that name is taken.
std::filesystem::path unsaved_copy_path(const std::filesystem::path& project, std::time_t when);

// Writes the document there and gives the copy's path.
std::expected<std::string, std::string> keep_unsaved_copy(std::string_view project_path, std::string_view document);

}  // namespace folivra
