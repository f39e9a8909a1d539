#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/document_places.h"

namespace folivra::shell {

// The places that the page's own file chooser may show and answer with: the user's document
// places in the home folder (lib/document_places.h), offered from the home folder and the XDG
// user folders inside it. Every path is taken with its symbolic links resolved, so a link that
// points elsewhere, or to a hidden or settings folder, leads nowhere. Nothing is saved into a
// folder of programs or launchers: a file written there could be run as the user's own.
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

  // $HOME and the folders of user-dirs.dirs that exist, as they are now: read once, at start,
  // so that a file written later cannot widen them; the folders of programs and launchers
  // likewise (lib/save_rules.h).
  static ChooserFolders from_environment();
  // The home folder of `places` as "Home", then those of `user_folders` that exist and are
  // document places, resolved; duplicates are dropped. Without a home folder, none. Nothing is
  // saved inside `program_folders`.
  ChooserFolders(DocumentPlaces places, std::vector<Root> user_folders,
                 std::vector<std::filesystem::path> program_folders = {});

  const std::vector<Root>& roots() const { return roots_; }

  // The resolved form of an absolute path that lies inside one of the roots. The last parts
  // of the path need not exist.
  std::expected<std::filesystem::path, std::string> confine(std::string_view path) const;

  // The folders and files of a folder that can be chosen (no hidden ones, no names that are
  // no UTF-8, no links that lead out of the places).
  std::expected<Listing, std::string> list(std::string_view folder) const;

  // What an open dialog may answer: an existing file (or folder, for `folder`).
  std::expected<std::string, std::string> openable(std::string_view path, bool folder) const;
  // What a save dialog may answer: a file name in an existing folder, naming no folder, and
  // in no folder of programs or launchers.
  std::expected<std::string, std::string> savable(std::string_view path) const;

 private:
  bool inside(const std::filesystem::path& resolved) const { return places_.holds(resolved); }
  void add_roots(std::vector<Root> user_folders);
  // Why a resolved path is no place to choose (`given` as the author wrote it), if it is not.
  std::optional<std::string> refusal(const std::filesystem::path& resolved, std::string_view given) const;

  DocumentPlaces places_;
  std::vector<Root> roots_;
  std::vector<std::filesystem::path> program_folders_;  // resolved
};

}  // namespace folivra::shell
