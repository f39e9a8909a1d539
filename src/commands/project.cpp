#include "commands/project.h"

#include <sys/stat.h>

#include <system_error>

#include "commands/backup.h"
#include "commands/project_archive.h"
#include "commands/snapshot_store.h"
#include "lib/answer_budget.h"
#include "lib/file_io.h"
#include "lib/log.h"
#include "lib/paths.h"
#include "lib/sha256.h"

namespace folivra {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogTarget = "app_lib::commands::project";

// A read that another save overtook (the stamp changed while it read) is read again; after a
// few tries the last read stands with a stamp that no file has, so its next save asks first.
constexpr int kStampedReadTries = 3;
constexpr std::string_view kUnsettledStamp = "unsettled";

// What a load holds at its height, per byte of the document it answers: the decoded book and
// its text, then that text and the answer made of it, which escapes each quotation mark again
// (up to twice the text).
constexpr std::uint64_t kLoadHeldPerDocumentByte = 3;

fs::path temporary_sibling(const fs::path& target) { return sibling_with_extension(target, "bookproject.tmp"); }

// Opening a project clears what killed saves of it left, as its next save would: under the
// writers' lock, and not while another process is saving it.
void remove_temporaries_of(const fs::path& project) {
  auto lock = lock_for_writing(project);
  if (lock) remove_leftover_temporaries(temporary_sibling(project));
}

}  // namespace

std::optional<std::string> project_file_stamp(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" + std::to_string(info.st_size) + ":" +
         std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
}

std::optional<fs::path> renamed_project_file(const fs::path& was, std::string_view stamp) {
  // "<device>:<inode>:…"
  const std::size_t first = stamp.find(':');
  const std::size_t second = first == std::string_view::npos ? first : stamp.find(':', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const std::string device(stamp.substr(0, first)), inode(stamp.substr(first + 1, second - first - 1));
  // A folder of many files is searched only so far: the typing is kept either way.
  constexpr int kMaxEntries = 10'000;
  int seen = 0;
  std::error_code error;
  const fs::path folder = was.parent_path().empty() ? fs::path(".") : was.parent_path();
  for (fs::directory_iterator it(folder, error), end; !error && it != end && seen < kMaxEntries; it.increment(error), ++seen) {
    if (it->path().extension() != ".bookproject") continue;
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (std::to_string(info.st_dev) == device && std::to_string(info.st_ino) == inode) return it->path();
  }
  return std::nullopt;
}

std::expected<std::string, std::string> write_project_archive(const fs::path& target, std::string_view document,
                                                              std::string_view expected_stamp, std::string* written_hash) {
  // 1: the archive is complete in memory before the disk is touched.
  std::error_code exists_error;
  const bool replaces = fs::exists(target, exists_error) || exists_error;
  auto archive = encode_project_archive(document, replaces ? DamagedCopy::Refused : DamagedCopy::Allowed);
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

  // The file this window knows is still the one on disk: nothing that another window saved
  // meanwhile is replaced unasked, and no file is made again at a name the known one has left
  // (renamed, moved, deleted), where it would stand beside it unannounced.
  if (!expected_stamp.empty()) {
    const auto current = project_file_stamp(target);
    if (!current || *current != expected_stamp) return std::unexpected(std::string(kProjectChangedElsewhere));
  }

  // 3-5. What earlier saves of this file left when they were killed goes first: nothing else
  // writes it while the lock is held, and only temporary names are matched.
  const fs::path temp = temporary_sibling(target);
  remove_leftover_temporaries(temp);
  auto replaced = replace_file(target, temp, *archive);
  if (!replaced) {
    const char* prefix =
        replaced.error().step == ReplaceStep::WriteTemp ? "Could not write temp file: " : "Could not finalize save: ";
    return std::unexpected(prefix + replaced.error().cause);
  }
  // Whatever came to bear a temporary name meanwhile (a planted link, say) goes now.
  remove_leftover_temporaries(temp);
  if (written_hash != nullptr) *written_hash = sha256_hex(*archive);
  return project_file_stamp(target).value_or(std::string(kUnsettledStamp));
}

std::expected<std::string, std::string> read_project_archive(const fs::path& path, LoadedPictures pictures,
                                                            DamagedEntries damaged) {
  auto bytes = read_whole_file(path, kMaxProjectFileBytes);
  if (!bytes) return std::unexpected("Could not read project file: " + bytes.error());
  return decode_project_archive(*bytes, pictures, damaged);
}

std::expected<std::string, std::string> save_project(std::string_view path, std::string_view data, bool force,
                                                     std::string_view expected_stamp, std::string* written_hash) {
  auto written = write_project_archive(fs::path(path), data, expected_stamp, written_hash);
  if (!written) return written;
  const fs::path data_dir = app_data_dir();
  if (data_dir.empty()) return written;
  remove_killed_restore_temporary(data_dir, snapshot_key(path), fs::path(path));
  auto snapshot = take_snapshot(data_dir, snapshot_key(path), fs::path(path), SessionStart::No,
                                force ? Force::Yes : Force::No, now_ms());
  if (!snapshot) log_message(LogLevel::Warning, kLogTarget, "project backup snapshot failed (non-fatal): " + snapshot.error());
  return written;
}

std::uint64_t project_load_held_bytes(const ArchiveContentSize& size) {
  return size.file + size.pictures + size.document * kLoadHeldPerDocumentByte;
}

std::expected<StampedDocument, std::string> load_project_stamped(std::string_view path, DamagedEntries damaged,
                                                                 ContentHash hash) {
  StampedDocument loaded{{}, std::string(kUnsettledStamp), {}, {}};
  // What the file holds is known from its central directory before it is read, and a file
  // whose book is too large to open is refused before it is.
  const auto size = measure_project_file(fs::path(path));
  if (!size) return std::unexpected(size.error());
  loaded.hold = reserve_answer_bytes(project_load_held_bytes(*size));
  for (int attempt = 0; attempt < kStampedReadTries; ++attempt) {
    const auto before = project_file_stamp(fs::path(path));
    auto bytes = read_whole_file(fs::path(path), kMaxProjectFileBytes);
    if (!bytes) return std::unexpected("Could not read project file: " + bytes.error());
    auto document = decode_project_archive(*bytes, LoadedPictures::Apart, damaged);
    if (!document) return std::unexpected(document.error());
    loaded.document = std::move(*document);
    if (hash == ContentHash::Yes) loaded.hash = sha256_hex(*bytes);
    if (before && before == project_file_stamp(fs::path(path))) {
      loaded.stamp = *before;
      break;
    }
  }
  remove_temporaries_of(fs::path(path));
  const fs::path data_dir = app_data_dir();
  if (data_dir.empty()) return loaded;
  remove_killed_restore_temporary(data_dir, snapshot_key(path), fs::path(path));
  auto snapshot = take_snapshot(data_dir, snapshot_key(path), fs::path(path), SessionStart::Yes, Force::No, now_ms());
  if (!snapshot) log_message(LogLevel::Warning, kLogTarget, "session-start backup failed (non-fatal): " + snapshot.error());
  return loaded;
}

std::expected<std::string, std::string> load_project(std::string_view path) {
  auto loaded = load_project_stamped(path);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  return std::move(loaded->document);
}

}  // namespace folivra
