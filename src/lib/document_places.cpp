/*
 * Decides by comparing path parts whether a path counts as a user document. The home and private
 * folders are resolved once, at construction; the checks then work on the stored forms alone and
 * do not touch the disk.
 */
#include "lib/document_places.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "lib/paths.h"

namespace folivra {

namespace fs = std::filesystem;

namespace {

// An XDG base folder: the variable when it holds an absolute path, else its default in home.
fs::path base_folder(const char* variable, const fs::path& home, const fs::path& fallback) {
  const char* value = std::getenv(variable);
  // An empty or relative value counts as unset.
  if (value != nullptr && value[0] == '/') return value;
  return home.empty() ? fs::path() : home / fallback;
}

fs::path resolved(const fs::path& path) {
  std::error_code error;
  // Accepts a path whose last parts do not exist yet, so a folder created later is still matched.
  fs::path out = fs::weakly_canonical(path, error);
  return error ? path.lexically_normal() : out;
}

}  // namespace

bool path_within(const fs::path& folder, const fs::path& path) {
  if (folder.empty()) return false;
  // Compares whole parts, not characters: "/home/ann" does not contain "/home/anna".
  const auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  // A trailing separator leaves an empty last part.
  return f == folder.end() || (std::next(f) == folder.end() && f->empty());
}

DocumentPlaces DocumentPlaces::from_environment() {
  const fs::path home = home_dir();
  std::vector<fs::path> folders;
  for (fs::path folder : {base_folder("XDG_CONFIG_HOME", home, ".config"),
                          base_folder("XDG_DATA_HOME", home, ".local/share"),
                          base_folder("XDG_STATE_HOME", home, ".local/state"),
                          base_folder("XDG_CACHE_HOME", home, ".cache"), app_data_dir()}) {
    if (!folder.empty()) folders.push_back(std::move(folder));
  }
  return DocumentPlaces(home, std::move(folders));
}

// An empty home stays empty, and path_within then refuses every path for it.
DocumentPlaces::DocumentPlaces(fs::path home, std::vector<fs::path> private_folders)
    : home_(home.empty() ? fs::path() : resolved(home)) {
  for (const fs::path& folder : private_folders) private_folders_.push_back(resolved(folder));
}

bool DocumentPlaces::holds(const fs::path& path) const { return holds_under(home_, path); }

bool DocumentPlaces::holds_under(const fs::path& base, const fs::path& path) const {
  if (!path_within(base, path)) return false;
  // Only names below `base` are judged, so `base` may itself be hidden. "/home/ann/Books/.git/x"
  // under "/home/ann" gives "Books/.git/x" and fails at ".git".
  const fs::path below = path.lexically_relative(base);
  for (const fs::path& name : below) {
    // "." is what `base` itself yields.
    if (name != "." && name.string().starts_with('.')) return false;
  }
  // Still needed after the name check: an XDG variable can point to a visible folder.
  return std::ranges::none_of(private_folders_, [&](const fs::path& folder) { return path_within(folder, path); });
}

}  // namespace folivra
