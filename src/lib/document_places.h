#pragma once

#include <filesystem>
#include <vector>

namespace folivra {

// The user's own document places: the home folder's visible folders and files, apart from the
// folders where programs keep their settings and state (the XDG configuration folder with its
// autostart entries, the data, state and cache folders, and the application's data folder).
// What a page may choose without a window, and what it may name under a folder it was given.
// Paths handed in are absolute with their links resolved.
class DocumentPlaces {
 public:
  // $HOME and the XDG base folders as they are now; later changes to the environment or to
  // files do not widen what is taken here.
  static DocumentPlaces from_environment();
  DocumentPlaces(std::filesystem::path home, std::vector<std::filesystem::path> private_folders);

  const std::filesystem::path& home() const { return home_; }

  // Inside home, with no hidden name below it and outside the private folders.
  bool holds(const std::filesystem::path& resolved) const;
  // Inside `base`, with no hidden name below it and outside the private folders.
  bool holds_under(const std::filesystem::path& base, const std::filesystem::path& resolved) const;

 private:
  std::filesystem::path home_;
  std::vector<std::filesystem::path> private_folders_;
};

// Whether `path` is `folder` or lies inside it (both in the same, normal form).
bool path_within(const std::filesystem::path& folder, const std::filesystem::path& path);

}  // namespace folivra
