#include "commands/backup.h"

#include <algorithm>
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
  if (auto written = write_file_atomically(project_path, *bytes); !written) return std::unexpected(written.error());
  remove_leftover(sibling_with_extension(project_path, "tmp"));
  return document;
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
