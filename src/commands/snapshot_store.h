#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/file_io.h"

namespace folivra {

// Automatic copies of project files under <data folder>/backups/<snapshot key>/: an
// "index.json" and one "<id>.bookproject" per snapshot. A snapshot is a byte copy of the
// project file; the store never looks inside it.

struct SnapshotMeta {
  std::string id;  // file "<id>.bookproject"; the decimal text of timestamp_ms
  std::uint64_t timestamp_ms = 0;
  std::string content_hash;  // sha256_hex of the snapshot's bytes
  bool is_session_start = false;
  std::uint64_t size_bytes = 0;
};

struct BackupIndex {
  std::vector<SnapshotMeta> snapshots;
};

inline constexpr std::uint64_t kSnapshotThrottleMs = 180'000;
inline constexpr std::size_t kKeptSnapshots = 10;  // besides the newest session start
inline constexpr std::uint64_t kSnapshotBudgetBytes = 524'288'000;

// True when `id` can name a file in the snapshot folder: not empty, no "/", "\\", NUL
// or "..". The index is outside input too: entries with other ids make it damaged.
bool is_valid_snapshot_id(std::string_view id);

// Whole milliseconds since the Unix epoch on the system clock; 0 before the epoch.
std::uint64_t now_ms();

// The first 16 hex digits of the SHA-256 of the path text, exactly as given.
std::string snapshot_key(std::string_view project_path);

// <data folder>/backups/<key>
std::filesystem::path snapshot_folder(const std::filesystem::path& data_dir, std::string_view key);

// Reads "index.json". Never fails: a missing index with no snapshot files is empty; a
// missing or damaged one is rebuilt from the snapshot files in the folder (with a
// warning), so no snapshot drops out of the history.
BackupIndex read_backup_index(const std::filesystem::path& folder);

// Writes "index.json" (pretty, fields in their fixed order) through write_file_atomically.
std::expected<void, std::string> write_backup_index(const std::filesystem::path& folder,
                                                    const std::vector<SnapshotMeta>& entries);

// Replaces `target` through "<name>.tmp" beside it ("write temp file: ", "finalize write: ");
// `created` as for replace_file (lib/file_io.h).
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                                       const TemporaryCreated& created = {});

enum class SessionStart { No, Yes };
enum class Force { No, Yes };

// Takes a snapshot of the file at `project_path`. Gives the new id, or nothing when the
// call was throttled or the file is unchanged since the newest snapshot.
std::expected<std::optional<std::string>, std::string> take_snapshot(const std::filesystem::path& data_dir,
                                                                     std::string_view key,
                                                                     const std::filesystem::path& project_path,
                                                                     SessionStart session_start, Force force,
                                                                     std::uint64_t now);

}  // namespace folivra
