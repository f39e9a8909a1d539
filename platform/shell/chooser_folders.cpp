/*
 * Answers a file chooser's questions about folders and files, taking each path in resolved form.
 * Construction fills the roots from the home and user folders, then sets the program folders
 * against those roots; the const methods afterwards only read this state. Listing and opening both
 * go through confine(), which resolves a path and asks refusal() about it. Saving sends only the
 * parent folder through confine() and then judges the file name itself, since that name may be new
 * or a link. Failures come back as text that quotes the path as it was given.
 */
#include "shell/chooser_folders.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <system_error>

#include "lib/paths.h"
#include "lib/save_rules.h"

namespace folivra::shell {

namespace fs = std::filesystem;

namespace {

// The names under which the chooser offers the XDG user folders.
constexpr std::pair<std::string_view, std::string_view> kUserDirNames[] = {
    {"XDG_DESKTOP_DIR", "Desktop"},   {"XDG_DOCUMENTS_DIR", "Documents"}, {"XDG_DOWNLOAD_DIR", "Downloads"},
    {"XDG_MUSIC_DIR", "Music"},       {"XDG_PICTURES_DIR", "Pictures"},   {"XDG_PUBLICSHARE_DIR", "Public"},
    {"XDG_TEMPLATES_DIR", "Templates"}, {"XDG_VIDEOS_DIR", "Videos"},
};

// The prefix goes before the suffix, so "XDG_DIR" leaves "DIR" and gives "Dir". Inner underscores
// stay: "XDG_MY_GAMES_DIR" gives "My_games".
std::string root_name(std::string_view key) {
  for (const auto& [k, name] : kUserDirNames) {
    if (k == key) return std::string(name);
  }
  // XDG_SOMETHING_DIR: "Something".
  std::string_view stem = key;
  if (stem.starts_with("XDG_")) stem.remove_prefix(4);
  if (stem.ends_with("_DIR")) stem.remove_suffix(4);
  std::string name;
  for (std::size_t i = 0; i < stem.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(stem[i]);
    name += static_cast<char>(i == 0 ? std::toupper(c) : std::tolower(c));
  }
  return name;
}

// Names travel to the page as JSON text, which must be UTF-8; others could not come back.
bool is_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte tells the length of the sequence; 0 marks a byte that cannot start one, such
    // as a continuation byte (0x80 to 0xBF).
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
    char32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d >> 6) != 0x2) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // A longer form than needed is refused: C0 AF would decode to 0x2F, a second spelling of "/".
    const bool overlong = (n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

// Works byte by byte and serves only to order names. The cast to unsigned char is needed because
// std::tolower is undefined for negative values.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

ChooserFolders ChooserFolders::from_environment() {
  std::vector<Root> folders;
  for (const UserDir& d : user_dirs()) folders.push_back({root_name(d.key), d.path});
  return ChooserFolders(DocumentPlaces::from_environment(), std::move(folders), program_folders_of_environment());
}

ChooserFolders::ChooserFolders(DocumentPlaces places, std::vector<Root> user_folders, std::vector<fs::path> program_folders)
    : places_(std::move(places)) {
  // Must run before the program folders are set, which are worked out against the finished roots_.
  add_roots(std::move(user_folders));
  std::vector<fs::path> roots;
  for (const Root& r : roots_) roots.push_back(r.path);
  program_folders_ = program_folders_apart_from(program_folders, roots);
}

void ChooserFolders::add_roots(std::vector<Root> user_folders) {
  if (places_.home().empty()) return;
  // Home goes in first: refusal() reads roots_.front() as the home folder, and of two entries for
  // one folder the earlier keeps its name.
  user_folders.insert(user_folders.begin(), Root{"Home", places_.home()});
  for (Root& root : user_folders) {
    std::error_code ec;
    fs::path resolved = fs::canonical(root.path, ec);
    // A user folder outside home, or a hidden or settings one, is no place to offer.
    if (ec || !fs::is_directory(resolved, ec) || !inside(resolved)) continue;
    // Compared after resolving, so a desktop folder set to the home folder itself adds no second
    // entry beside "Home".
    const bool seen = std::ranges::any_of(roots_, [&](const Root& r) { return r.path == resolved; });
    if (!seen) roots_.push_back({std::move(root.name), std::move(resolved)});
  }
}

// Returns nothing when the path may be chosen, otherwise the message for the user. Without roots
// there is no home to compare with, so the first message is used.
std::optional<std::string> ChooserFolders::refusal(const fs::path& resolved, std::string_view given) const {
  if (inside(resolved)) return std::nullopt;
  if (roots_.empty() || !path_within(roots_.front().path, resolved)) {
    return "Outside your home folder: " + std::string(given);
  }
  return "Hidden files and settings folders cannot be chosen: " + std::string(given);
}

std::expected<fs::path, std::string> ChooserFolders::confine(std::string_view path) const {
  // System calls end a path at the first NUL, so the path checked here would differ from the one
  // opened.
  if (path.find('\0') != std::string_view::npos) return std::unexpected("The path holds a NUL character");
  // Has to precede front(), which is undefined on an empty view.
  if (path.empty()) return std::unexpected("No path was given");
  if (path.front() != '/') return std::unexpected("Not an absolute path: " + std::string(path));
  auto resolved = resolve_written_path(fs::path(path));
  if (!resolved) return std::unexpected("Cannot resolve " + std::string(path) + ": " + resolved.error());
  if (auto why = refusal(*resolved, path)) return std::unexpected(std::move(*why));
  return resolved;
}

std::expected<ChooserFolders::Listing, std::string> ChooserFolders::list(std::string_view folder) const {
  auto resolved = confine(folder);
  if (!resolved) return std::unexpected(resolved.error());
  std::error_code ec;
  if (!fs::is_directory(*resolved, ec)) return std::unexpected("Not a folder: " + std::string(folder));

  Listing listing;
  listing.path = *resolved;
  // The parent of "/" is "/" itself, hence the first test.
  if (fs::path up = resolved->parent_path(); up != *resolved && inside(up)) listing.parent = up;

  // With this option a folder closed to the user gives an empty listing instead of an error.
  fs::directory_iterator it(*resolved, fs::directory_options::skip_permission_denied, ec);
  if (ec) return std::unexpected("Cannot read the folder " + std::string(folder) + ": " + ec.message());
  // The body reuses ec, and increment(ec) sets it afresh, so an entry skipped for its own error
  // does not end the loop.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (listing.entries.size() == kMaxEntries) {
      listing.truncated = true;
      break;
    }
    std::string name = it->path().filename().string();
    if (!is_utf8(name)) continue;
    // Does not follow links, so that a link can be recognised and its target checked.
    fs::file_status status = it->symlink_status(ec);
    if (ec) continue;
    if (fs::is_symlink(status)) {
      // A link counts as what it points to, and only when that is a place too.
      const fs::path target = fs::canonical(it->path(), ec);
      if (ec || !inside(target)) continue;
      status = fs::status(target, ec);
      if (ec) continue;
    }
    // Hidden names and settings folders are not offered.
    if (!inside(it->path())) continue;
    // For a link, status is by now the target's while name is still the link's own. Sockets, pipes
    // and devices match neither branch and are left out.
    if (fs::is_directory(status)) {
      listing.entries.push_back({std::move(name), true});
    } else if (fs::is_regular_file(status)) {
      listing.entries.push_back({std::move(name), false});
    }
  }
  // Names that differ only in case fall back to their bytes, so "Readme" comes before "readme"
  // whatever order the directory gave.
  std::ranges::sort(listing.entries, [](const Entry& a, const Entry& b) {
    if (a.folder != b.folder) return a.folder;
    const std::string la = lower(a.name), lb = lower(b.name);
    return la != lb ? la < lb : a.name < b.name;
  });
  return listing;
}

std::expected<std::string, std::string> ChooserFolders::openable(std::string_view path, bool folder) const {
  auto resolved = confine(path);
  if (!resolved) return std::unexpected(resolved.error());
  std::error_code ec;
  const fs::file_status status = fs::status(*resolved, ec);
  // confine() accepts paths whose last parts are missing, so existence is tested here.
  if (!fs::exists(status)) return std::unexpected((folder ? "No such folder: " : "No such file: ") + std::string(path));
  if (folder && !fs::is_directory(status)) return std::unexpected("Not a folder: " + std::string(path));
  if (!folder && !fs::is_regular_file(status)) return std::unexpected("Not a file: " + std::string(path));
  return resolved->string();
}

std::expected<std::string, std::string> ChooserFolders::savable(std::string_view path) const {
  if (path.find('\0') != std::string_view::npos) return std::unexpected("The path holds a NUL character");
  if (!path.starts_with('/')) return std::unexpected("Not an absolute path: " + std::string(path));
  const fs::path given(path);
  const fs::path name = given.filename();
  // A path that ends in "/" has an empty file name and is refused here.
  if (name.empty() || name == "." || name == "..") return std::unexpected("Choose a file name: " + std::string(path));
  auto folder = confine(given.parent_path().string());
  if (!folder) return std::unexpected(folder.error());
  std::error_code ec;
  if (!fs::is_directory(*folder, ec)) return std::unexpected("No such folder: " + given.parent_path().string());

  fs::path target = *folder / name;
  // A file that does not exist yet is no link, so a new name takes the second branch.
  if (fs::is_symlink(fs::symlink_status(target, ec))) {
    // Saving writes where the link points: that place must be allowed too.
    target = fs::canonical(target, ec);
    // A link whose target is missing ends here, because canonical() needs an existing path.
    if (ec) return std::unexpected("Cannot resolve " + std::string(path) + ": " + ec.message());
    if (auto why = refusal(target, path)) return std::unexpected(std::move(*why));
  } else if (auto why = refusal(target, path)) {
    return std::unexpected(std::move(*why));  // a hidden name in a folder that may be chosen
  }
  // Comes last, on the final target, so a link is judged by the folder it leads to.
  if (auto why = save_target_refusal(target, path, program_folders_)) return std::unexpected(std::move(*why));
  return target.string();
}

}  // namespace folivra::shell
