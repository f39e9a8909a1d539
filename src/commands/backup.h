#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace folivra {

// One entry of the list_backups answer.
struct SnapshotSummary {
  std::string snapshot_id;
  std::uint64_t timestamp_ms = 0;
  std::string age_label;
  bool is_session_start = false;
  std::uint64_t size_bytes = 0;
};

// "just now", "<m> min ago", "<h> hour(s) ago", "<n> day(s) ago".
std::string age_label(std::uint64_t now, std::uint64_t time);

// The snapshots of a project whose files exist, newest first. Changes nothing.
std::vector<SnapshotSummary> list_snapshots(const std::filesystem::path& data_dir, std::string_view key,
                                            std::uint64_t now);

// Writes snapshot `snapshot_id` over the project file and gives the restored document
// text. Only an id that the index lists is accepted; the snapshot must decode as a
// project; the live file is snapshotted first and is not touched if that fails.
std::expected<std::string, std::string> restore_snapshot(const std::filesystem::path& data_dir, std::string_view key,
                                                         std::string_view snapshot_id,
                                                         const std::filesystem::path& project_path,
                                                         std::uint64_t now);

// The restored document, and the share of the budget of large answers (lib/answer_budget.h)
// that restoring it and answering it hold, reserved before the snapshot is read and kept until
// the answer is sent.
struct RestoredDocument {
  std::string document;
  std::shared_ptr<const void> hold;
};

// Removes the temporary file beside `project` that a restore of it was filling when it was
// killed: only the very file that restore created, and only while no write of the project is
// under way (in this process or another). A load and a save of the project call it.
void remove_killed_restore_temporary(const std::filesystem::path& data_dir, std::string_view key,
                                     const std::filesystem::path& project);

// The commands. list_backups gives the JSON text of the array of summaries.
std::expected<std::string, std::string> list_backups(std::string_view path);
std::expected<RestoredDocument, std::string> restore_backup(std::string_view path, std::string_view snapshot_id);

}  // namespace folivra
