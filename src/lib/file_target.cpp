/*
 * Refuses an export path whose last component names a folder, and otherwise creates its missing
 * parent folders.
 */
#include "lib/file_target.h"

#include <system_error>

namespace folivra {

std::expected<void, std::string> check_file_target(const std::filesystem::path& target) {
  const std::filesystem::path name = target.filename();
  // For "out/" filename() is empty, so a trailing separator is refused whether or not that folder
  // exists.
  if (name.empty() || name == "." || name == "..") {
    return std::unexpected("The export path names a folder, not a file: " + target.string());
  }
  return {};
}

std::expected<void, std::string> prepare_file_target(const std::filesystem::path& target) {
  if (auto checked = check_file_target(target); !checked) return checked;
  // A bare "book.pdf" has no parent part, so there is nothing to create.
  if (const std::filesystem::path parent = target.parent_path(); !parent.empty()) {
    std::error_code error;
    if (!std::filesystem::is_directory(parent, error)) {
      std::filesystem::create_directories(parent, error);
      if (error) return std::unexpected("Could not create directory: " + error.message());
    }
  }
  return {};
}

}  // namespace folivra
