#include "commands/project.h"

#include <system_error>

#include "commands/project_archive.h"
#include "commands/snapshot_store.h"
#include "lib/file_io.h"
#include "lib/log.h"
#include "lib/paths.h"

namespace folivra {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogTarget = "app_lib::commands::project";

}  // namespace

std::expected<void, std::string> write_project_archive(const fs::path& target, std::string_view document) {
  // 1: the archive is complete in memory before the disk is touched.
  auto archive = encode_project_archive(document);
  if (!archive) return std::unexpected(archive.error());

  // 2.
  const fs::path parent = target.parent_path();
  std::error_code error;
  if (!parent.empty() && !fs::exists(parent, error)) {
    fs::create_directories(parent, error);
    if (error) return std::unexpected("Could not create parent directory: " + error.message());
  }

  // Another save of this file, here or in another process, would race this one to the
  // rename: the later one waits (here) or fails (elsewhere) rather than both succeeding.
  auto lock = lock_for_writing(target);
  if (!lock) return std::unexpected("Could not write temp file: " + lock.error());

  // 3-5.
  const fs::path temp = sibling_with_extension(target, "bookproject.tmp");
  auto replaced = replace_file(target, temp, *archive);
  if (!replaced) {
    const char* prefix =
        replaced.error().step == ReplaceStep::WriteTemp ? "Could not write temp file: " : "Could not finalize save: ";
    return std::unexpected(prefix + replaced.error().cause);
  }
  // Whatever still bears the temporary name was in the way (left by an interrupted save, or
  // a planted link) and the save went through a fresh name instead; it goes now.
  remove_leftover(temp);
  return {};
}

std::expected<std::string, std::string> read_project_archive(const fs::path& path, LoadedPictures pictures) {
  auto bytes = read_whole_file(path, kMaxProjectFileBytes);
  if (!bytes) return std::unexpected("Could not read project file: " + bytes.error());
  return decode_project_archive(*bytes, pictures);
}

std::expected<void, std::string> save_project(std::string_view path, std::string_view data, bool force) {
  if (auto written = write_project_archive(fs::path(path), data); !written) return written;
  const fs::path data_dir = app_data_dir();
  if (data_dir.empty()) return {};
  auto snapshot = take_snapshot(data_dir, snapshot_key(path), fs::path(path), SessionStart::No,
                                force ? Force::Yes : Force::No, now_ms());
  if (!snapshot) log_message(LogLevel::Warning, kLogTarget, "project backup snapshot failed (non-fatal): " + snapshot.error());
  return {};
}

std::expected<std::string, std::string> load_project(std::string_view path) {
  auto document = read_project_archive(fs::path(path), LoadedPictures::Apart);
  if (!document) return document;
  const fs::path data_dir = app_data_dir();
  if (data_dir.empty()) return document;
  auto snapshot = take_snapshot(data_dir, snapshot_key(path), fs::path(path), SessionStart::Yes, Force::No, now_ms());
  if (!snapshot) log_message(LogLevel::Warning, kLogTarget, "session-start backup failed (non-fatal): " + snapshot.error());
  return document;
}

}  // namespace folivra
