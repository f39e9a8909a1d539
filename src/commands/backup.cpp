#include "commands/backup.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>
#include <nlohmann/json.hpp>
#include <system_error>

#include "commands/project.h"
#include "commands/project_archive.h"
#include "commands/snapshot_store.h"
#include "lib/answer_budget.h"
#include "lib/file_io.h"
#include "lib/paths.h"

namespace folivra {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMinute = 60'000;
constexpr std::uint64_t kHour = 3'600'000;
constexpr std::uint64_t kDay = 86'400'000;

fs::path snapshot_file(const fs::path& folder, std::string_view id) {
  return folder / (std::string(id) + ".bookproject");
}

// A restore notes the temporary file that it fills beside the project, by its path and its
// identity, in the project's snapshot folder, and forgets it once the write has ended: what a
// restore killed half-way left is then known to be ours, and no other file is taken for it (a
// file of the author's may bear the temporary name). Before the temporary file exists the note
// says that one is coming, by the name it is made from: a restore killed after making it but
// before noting it leaves an empty file made after that note, and only such a file is taken.
constexpr std::string_view kRestoreNote = "restoring.json";
constexpr std::uint64_t kMaxRestoreNoteBytes = 64u << 10;

fs::path restore_temporary(const fs::path& project) { return sibling_with_extension(project, "tmp"); }

std::expected<void, std::string> note_restore_coming(const fs::path& folder, const fs::path& temp) {
  const nlohmann::json note{{"coming", temp.string()}};
  return write_file_atomically(folder / kRestoreNote, note.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// The empty files made from `temp` since the note at `note_path` was written.
void remove_unnoted_temporaries(const fs::path& note_path, const fs::path& temp) {
  struct stat note_info{};
  if (::stat(note_path.c_str(), &note_info) != 0) return;
  const auto not_before = [&](const struct stat& info) {
    return info.st_ctim.tv_sec > note_info.st_mtim.tv_sec ||
           (info.st_ctim.tv_sec == note_info.st_mtim.tv_sec && info.st_ctim.tv_nsec >= note_info.st_mtim.tv_nsec);
  };
  std::error_code error;
  std::vector<fs::path> found;
  for (fs::directory_iterator it(temp.parent_path(), error), end; !error && it != end; it.increment(error)) {
    if (!is_temporary_of(it->path(), temp)) continue;
    struct stat info{};
    if (::lstat(it->path().c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0 && not_before(info)) {
      found.push_back(it->path());
    }
  }
  for (const fs::path& file : found) remove_leftover(file);
}

void note_restore_temporary(const fs::path& folder, const fs::path& temp) {
  struct stat info{};
  if (::lstat(temp.c_str(), &info) != 0) return;
  const nlohmann::json note{{"path", temp.string()}, {"device", info.st_dev}, {"inode", info.st_ino}};
  // Unnoted, a killed restore leaves its file for the author to remove: the restore goes on.
  (void)write_file_atomically(folder / kRestoreNote, note.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

bool has_restore_note(const fs::path& folder) {
  std::error_code error;
  return fs::exists(fs::symlink_status(folder / kRestoreNote, error));
}

// Removes the temporary file that a restore of `project` noted, while it is still that very
// file beside the project, then the note. The caller holds the writer's lock on `project`, so no
// restore of it is running.
void clear_restore_note(const fs::path& folder, const fs::path& project) {
  if (!has_restore_note(folder)) return;
  const fs::path note_path = folder / kRestoreNote;
  if (auto text = read_whole_file(note_path, kMaxRestoreNoteBytes)) {
    const auto note = nlohmann::json::parse(*text, nullptr, false);
    const auto number = [&](const char* key) { return note.is_object() && note.contains(key) && note[key].is_number_unsigned(); };
    const auto coming = note.is_object() ? note.find("coming") : note.end();
    if (note.is_object() && coming != note.end() && coming->is_string()) {
      const fs::path temp(coming->get<std::string>());
      if (temp == restore_temporary(project)) remove_unnoted_temporaries(note_path, temp);
    } else if (note.is_object() && note.contains("path") && note["path"].is_string() && number("device") && number("inode")) {
      const fs::path temp(note["path"].get<std::string>());
      struct stat info{};
      if (temp.parent_path() == project.parent_path() && ::lstat(temp.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
          info.st_dev == note["device"].get<std::uint64_t>() && info.st_ino == note["inode"].get<std::uint64_t>()) {
        remove_leftover(temp);
      }
    }
  }
  std::error_code ignored;
  fs::remove(note_path, ignored);
}

}  // namespace

std::string age_label(std::uint64_t now, std::uint64_t time) {
  const std::uint64_t d = now > time ? now - time : 0;
  if (d < kMinute) return "just now";
  if (d < kHour) return std::to_string(d / kMinute) + " min ago";
  if (d < kDay) return std::to_string(d / kHour) + (d >= 2 * kHour ? " hours ago" : " hour ago");
  return std::to_string(d / kDay) + (d >= 2 * kDay ? " days ago" : " day ago");
}

std::vector<SnapshotSummary> list_snapshots(const fs::path& data_dir, std::string_view key, std::uint64_t now) {
  const fs::path folder = snapshot_folder(data_dir, key);
  std::vector<SnapshotSummary> list;
  for (const SnapshotMeta& entry : read_backup_index(folder).snapshots) {
    std::error_code error;
    if (!is_valid_snapshot_id(entry.id) || !fs::exists(snapshot_file(folder, entry.id), error)) continue;
    list.push_back({entry.id, entry.timestamp_ms, age_label(now, entry.timestamp_ms), entry.is_session_start,
                    entry.size_bytes});
  }
  std::stable_sort(list.begin(), list.end(),
                   [](const SnapshotSummary& a, const SnapshotSummary& b) { return a.timestamp_ms > b.timestamp_ms; });
  return list;
}

std::expected<std::string, std::string> restore_snapshot(const fs::path& data_dir, std::string_view key,
                                                         std::string_view snapshot_id, const fs::path& project_path,
                                                         std::uint64_t now) {
  const fs::path folder = snapshot_folder(data_dir, key);
  const std::string unavailable = "snapshot " + std::string(snapshot_id) + " unavailable: ";

  // Only ids of the index name files; anything else could reach outside the folder.
  const BackupIndex index = read_backup_index(folder);
  const bool listed = std::any_of(index.snapshots.begin(), index.snapshots.end(),
                                  [&](const SnapshotMeta& e) { return e.id == snapshot_id; });
  if (!is_valid_snapshot_id(snapshot_id) || !listed) return std::unexpected(unavailable + "not in the snapshot index");

  // The snapshot is read and checked before anything changes.
  auto bytes = read_whole_file(snapshot_file(folder, snapshot_id), kMaxProjectFileBytes);
  if (!bytes) return std::unexpected(unavailable + bytes.error());
  auto document = decode_project_archive(*bytes, LoadedPictures::Apart);
  if (!document) return std::unexpected(unavailable + document.error());

  // The live file must be safe in a snapshot before it is overwritten.
  std::error_code error;
  if (fs::exists(project_path, error)) {
    auto safety = take_snapshot(data_dir, key, project_path, SessionStart::No, Force::Yes, now);
    if (!safety) return std::unexpected("Could not back up the current file before restoring: " + safety.error());
  }

  // Excludes a save of the same file, as a save excludes another save.
  auto lock = lock_for_writing(project_path);
  if (!lock) return std::unexpected("write temp file: " + lock.error());
  clear_restore_note(folder, project_path);
  // Unnoted, a killed restore leaves its file for the author to remove: the restore goes on.
  (void)note_restore_coming(folder, restore_temporary(project_path));
  auto written = write_file_atomically(project_path, *bytes, [&](const fs::path& temp) { note_restore_temporary(folder, temp); });
  std::error_code ignored;
  fs::remove(folder / kRestoreNote, ignored);  // renamed into place, or removed by the failed write
  if (!written) return std::unexpected(written.error());
  return document;
}

void remove_killed_restore_temporary(const fs::path& data_dir, std::string_view key, const fs::path& project) {
  const fs::path folder = snapshot_folder(data_dir, key);
  if (!has_restore_note(folder)) return;
  // Held by another process while it writes the project, whose restore may be running.
  auto lock = lock_for_writing(project);
  if (lock) clear_restore_note(folder, project);
}

std::expected<std::string, std::string> list_backups(std::string_view path) {
  const fs::path data_dir = app_data_dir();
  if (data_dir.empty()) return std::unexpected(std::string("App data dir unavailable"));
  using Json = nlohmann::ordered_json;
  Json list = Json::array();
  for (const SnapshotSummary& s : list_snapshots(data_dir, snapshot_key(path), now_ms())) {
    list.push_back({{"snapshotId", s.snapshot_id},
                    {"timestampMs", s.timestamp_ms},
                    {"ageLabel", s.age_label},
                    {"isSessionStart", s.is_session_start},
                    {"sizeBytes", s.size_bytes}});
  }
  return list.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::expected<RestoredDocument, std::string> restore_backup(std::string_view path, std::string_view snapshot_id) {
  const fs::path data_dir = app_data_dir();
  if (data_dir.empty()) return std::unexpected(std::string("App data dir unavailable"));
  const std::string key = snapshot_key(path);
  // Reserved before anything is read: the snapshot's load and answer, and the live file that
  // the forced snapshot reads whole. (An id that names no snapshot is refused below.)
  RestoredDocument restored;
  if (is_valid_snapshot_id(snapshot_id)) {
    const auto size = measure_project_file(snapshot_file(snapshot_folder(data_dir, key), snapshot_id));
    if (!size) return std::unexpected("snapshot " + std::string(snapshot_id) + " unavailable: " + size.error());
    std::error_code error;
    const std::uint64_t live = fs::file_size(fs::path(path), error);
    restored.hold = reserve_answer_bytes(project_load_held_bytes(*size) + (error ? 0 : live));
  }
  auto document = restore_snapshot(data_dir, key, snapshot_id, fs::path(path), now_ms());
  if (!document) return std::unexpected(std::move(document.error()));
  restored.document = std::move(*document);
  return restored;
}

}  // namespace folivra
