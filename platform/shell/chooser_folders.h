#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace folivra::shell {

// The folders that the page's own file chooser may show and answer with: the user's home
// folder and the XDG user folders. Every path is taken with its symbolic links resolved, so a
// link inside home that points elsewhere leads nowhere.
class ChooserFolders {
 public:
  struct Root {
    std::string name;  // "Home", "Documents", "Pictures", ...
    std::filesystem::path path;
  };

  struct Entry {
    std::string name;
    bool folder = false;
  };

  struct Listing {
    std::filesystem::path path;                   // the folder, resolved
    std::optional<std::filesystem::path> parent;  // none at the top of a root
    std::vector<Entry> entries;                   // folders first, then files, each by name
    bool truncated = false;                       // more than kMaxEntries were there
  };

  static constexpr std::size_t kMaxEntries = 10000;

  // $HOME and the folders of user-dirs.dirs that exist.
  static ChooserFolders from_environment();
  // The given folders that exist, resolved; duplicates are dropped.
  explicit ChooserFolders(std::vector<Root> roots);

  const std::vector<Root>& roots() const { return roots_; }

  // The resolved form of an absolute path that lies inside one of the roots. The last parts
  // of the path need not exist.
  std::expected<std::filesystem::path, std::string> confine(std::string_view path) const;

  // The folders and files of a folder (hidden ones included; names that are no UTF-8 left out).
  std::expected<Listing, std::string> list(std::string_view folder) const;

  // What an open dialog may answer: an existing file (or folder, for `folder`).
  std::expected<std::string, std::string> openable(std::string_view path, bool folder) const;
  // What a save dialog may answer: a file name in an existing folder, naming no folder.
  std::expected<std::string, std::string> savable(std::string_view path) const;

 private:
  bool inside(const std::filesystem::path& resolved) const;

  std::vector<Root> roots_;
};

}  // namespace folivra::shell
