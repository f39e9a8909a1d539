/*
 * Saves a document under a new, dated name in the folder of its project file. keep_unsaved_copy
 * first refuses paths that name a folder, then gets a name from unsaved_copy_path and hands the
 * document to write_project_archive, whose error text it passes on unchanged.
 */
#include "commands/unsaved_copy.h"

#include <array>
#include <system_error>

#include "commands/project.h"

namespace folivra {

namespace fs = std::filesystem;

fs::path unsaved_copy_path(const fs::path& project, std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  std::array<char, 32> stamp{};
  std::strftime(stamp.data(), stamp.size(), "%Y-%m-%d %H.%M", &local);
  std::string stem = project.stem().string();
  if (stem.empty()) stem = "Untitled";
  const std::string base = stem + " (unsaved changes " + stamp.data() + ")";
  constexpr int kMaxTries = 1000;
  std::error_code error;
  fs::path candidate = project.parent_path() / (base + ".bookproject");
  // The first name has no number, so counting starts at 2. An error while testing makes exists
  // return false, which ends the search with the current candidate.
  for (int n = 2; n <= kMaxTries && fs::exists(candidate, error); ++n) {
    candidate = project.parent_path() / (base + " " + std::to_string(n) + ".bookproject");
  }
  return candidate;
}

std::expected<std::string, std::string> keep_unsaved_copy(std::string_view project_path, std::string_view document) {
  // The copy goes beside a project file. A folder's path would put it beside the folder, in a
  // place that nobody chose.
  const fs::path project(project_path);
  std::error_code error;
  const fs::path name = project.filename();
  // A trailing slash, as in "books/", leaves an empty filename, so such a path is refused even
  // when no folder of that name exists.
  if (name.empty() || name == "." || name == ".." || fs::is_directory(project, error)) {
    return std::unexpected("The project path names a folder, not a file: " + std::string(project_path));
  }
  const fs::path copy = unsaved_copy_path(project, std::time(nullptr));
  if (auto written = write_project_archive(copy, document); !written) return std::unexpected(written.error());
  return copy.string();
}

}  // namespace folivra
