#include "lib/path_scope.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <optional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "lib/document_places.h"
#include "lib/file_io.h"
#include "lib/paths.h"
#include "lib/save_rules.h"

namespace folivra {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRememberedName = "chosen-files.json";
constexpr std::string_view kProjectExtension = ".bookproject";
// The files of earlier runs kept in scope: the newest ones, enough for any recent list.
constexpr std::size_t kMaxRemembered = 1000;
constexpr std::uint64_t kMaxRememberedBytes = std::uint64_t{4} << 20;

// `path` made absolute, with the links of its existing part resolved; empty when it cannot be.
fs::path normal_form(const fs::path& path) {
  if (path.empty()) return {};
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error) return {};
  fs::path canonical = fs::weakly_canonical(absolute, error);
  if (error) canonical = absolute.lexically_normal();
  if (!canonical.has_filename() && canonical.has_parent_path() && canonical != canonical.root_path()) {
    canonical = canonical.parent_path();
  }
  return canonical;
}

// A copy saved beside `project`: a project file in its folder whose name begins with its name.
bool is_copy_beside(const fs::path& project, const fs::path& path) {
  if (path.parent_path() != project.parent_path() || path.extension() != kProjectExtension) return false;
  const std::string stem = project.stem().string();
  return !stem.empty() && path.filename().string().starts_with(stem);
}

// How a path is in scope: as a file the page may write, or only as one an open dialog gave.
enum class Grant { None, Write, Open };

struct Scope {
  std::mutex mutex;
  std::set<fs::path> chosen_files;
  std::set<fs::path> opened_files;
  std::vector<fs::path> chosen_folders;
  std::set<fs::path> open_projects;
  bool remembered_loaded = false;
  std::deque<fs::path> remembered;  // oldest first
  std::optional<DocumentPlaces> places;  // read once, when first needed
  std::optional<std::vector<fs::path>> programs;  // likewise

  const DocumentPlaces& document_places() {
    if (!places) places = DocumentPlaces::from_environment();
    return *places;
  }

  const std::vector<fs::path>& program_folders() {
    if (!programs) {
      std::vector<fs::path> user_places{document_places().home()};
      for (const UserDir& d : user_dirs()) user_places.push_back(normal_form(d.path));
      programs = program_folders_apart_from(program_folders_of_environment(), user_places);
    }
    return *programs;
  }

  fs::path remembered_file() const {
    const fs::path data = app_data_dir();
    return data.empty() ? fs::path() : data / kRememberedName;
  }

  void load_remembered() {
    if (remembered_loaded) return;
    remembered_loaded = true;
    const fs::path file = remembered_file();
    if (file.empty()) return;
    auto text = read_whole_file(file, kMaxRememberedBytes);
    if (!text) return;
    const auto list = nlohmann::json::parse(*text, nullptr, false);
    if (!list.is_array()) return;
    for (const auto& entry : list) {
      if (entry.is_string() && remembered.size() < kMaxRemembered) remembered.emplace_back(entry.get<std::string>());
    }
  }

  void remember(const fs::path& path) {
    load_remembered();
    const auto old = std::find(remembered.begin(), remembered.end(), path);
    if (old != remembered.end() && old + 1 == remembered.end()) return;  // already the newest
    if (old != remembered.end()) remembered.erase(old);
    remembered.push_back(path);
    while (remembered.size() > kMaxRemembered) remembered.pop_front();
    const fs::path file = remembered_file();
    if (file.empty()) return;
    nlohmann::json list = nlohmann::json::array();
    for (const fs::path& p : remembered) list.push_back(p.string());
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    // Losing the record only narrows the scope of a later run; the command itself went through.
    (void)replace_file_locked(file, sibling_with_extension(file, "json.tmp"),
                              list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }

  Grant grant_of(const fs::path& path) {
    if (path.empty()) return Grant::None;
    if (chosen_files.contains(path)) return Grant::Write;
    // What the application keeps in its data folder (snapshots, say), but not the settings at
    // its top, which only their own commands write: an address written there would send the
    // assistant's requests elsewhere, a path written there would widen this scope.
    if (const fs::path data = normal_form(app_data_dir()); path_within(data, path) && path.parent_path() != data && path != data) {
      return Grant::Write;
    }
    for (const fs::path& project : open_projects) {
      if (project == path || is_copy_beside(project, path)) return Grant::Write;
    }
    load_remembered();
    if (std::find(remembered.begin(), remembered.end(), path) != remembered.end()) return Grant::Write;
    if (opened_files.contains(path)) return Grant::Open;
    // A chosen folder gives its documents, not the hidden files and settings folders in it.
    if (std::any_of(chosen_folders.begin(), chosen_folders.end(),
                    [&](const fs::path& f) { return document_places().holds_under(f, path); })) {
      return Grant::Open;
    }
    return Grant::None;
  }
};

Scope& scope() {
  static Scope instance;
  return instance;
}

}  // namespace

void grant_chosen_path(const fs::path& path, ChosenAs kind) {
  const fs::path normal = normal_form(path);
  if (normal.empty()) return;
  Scope& s = scope();
  std::lock_guard lock(s.mutex);
  switch (kind) {
    case ChosenAs::File: s.chosen_files.insert(normal); break;
    case ChosenAs::Opened: s.opened_files.insert(normal); break;
    case ChosenAs::Folder: s.chosen_folders.push_back(normal); break;
  }
}

void remember_used_path(const fs::path& path, FileRole role) {
  const fs::path normal = normal_form(path);
  if (normal.empty()) return;
  Scope& s = scope();
  std::lock_guard lock(s.mutex);
  if (role == FileRole::Project) s.open_projects.insert(normal);
  s.remember(normal);
}

bool path_in_scope(const fs::path& path) {
  const fs::path normal = normal_form(path);
  Scope& s = scope();
  std::lock_guard lock(s.mutex);
  return s.grant_of(normal) != Grant::None;
}

std::optional<std::string> write_refusal(const fs::path& path, std::string_view extension) {
  Scope& s = scope();
  std::lock_guard lock(s.mutex);
  const Grant grant = s.grant_of(normal_form(path));
  if (grant == Grant::None) return std::string(kPathNotChosen);
  if (grant == Grant::Write) return std::nullopt;
  // Given to open, written only as a save dialog's answer may be: where the write lands.
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  if (error) return "Cannot resolve " + path.string() + ": " + error.message();
  auto target = resolve_written_path(absolute);
  if (!target) return "Cannot resolve " + path.string() + ": " + target.error();
  if (s.grant_of(*target) == Grant::None) return std::string(kPathNotChosen);
  if (auto why = save_target_refusal(*target, path.string(), s.program_folders())) return why;
  std::vector<SaveKind> kinds;
  if (const SaveKind* kind = save_kind_of_extension(extension)) kinds.push_back(*kind);
  return save_kind_refusal(target->string(), kinds);
}

void reset_path_scope_for_testing() {
  Scope& s = scope();
  std::lock_guard lock(s.mutex);
  s.chosen_files.clear();
  s.opened_files.clear();
  s.chosen_folders.clear();
  s.open_projects.clear();
  s.remembered.clear();
  s.remembered_loaded = false;
  s.places.reset();
  s.programs.reset();
}

}  // namespace folivra
