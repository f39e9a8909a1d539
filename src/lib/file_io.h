#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace folivra {

// The system's description of an errno value.
std::string system_error_text(int error);

// Reads a whole regular file. Files longer than `limit` bytes are refused without being
// read; a FIFO, a device or a folder is refused at once rather than waited on or read for ever.
std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path,
                                                        std::uint64_t limit = UINT64_MAX);

// Reads an open descriptor (standard input, say) to its end; more than `limit` bytes are refused.
std::expected<std::string, std::string> read_to_end(int fd, std::uint64_t limit);

// Writes a whole file in place (create or truncate), retrying interrupted writes.
std::expected<void, std::string> write_whole_file(const std::filesystem::path& path, std::string_view bytes);

// `target` with the extension of its file name replaced by `extension` (appended when
// the name has none; a dot that begins the name does not start an extension).
std::filesystem::path sibling_with_extension(const std::filesystem::path& target, std::string_view extension);

// Replaces `target` in one step: the bytes go to a temporary file beside it, are flushed to
// the disk, and the temporary file is renamed over `target`; then the folder is flushed. At
// every moment `target` holds either its old or its new content.
//
// The temporary file is always a new file of this write (created exclusively, links never
// followed): `temp` itself when nothing is there, otherwise a fresh name made from it
// ("Book.bookproject.tmp" -> "Book.bookproject.<random>.tmp"). So a planted link or a
// leftover file is never written through, and two writers never share a temporary file.
enum class ReplaceStep { WriteTemp, Finalize };
struct ReplaceError {
  ReplaceStep step;
  std::string cause;
};
// On failure the temporary file is removed. `created`, when given, is told the temporary file's
// path once it exists and before any byte goes in (for a caller that must find it again after a
// crash).
using TemporaryCreated = std::function<void(const std::filesystem::path&)>;
std::expected<void, ReplaceError> replace_file(const std::filesystem::path& target,
                                               const std::filesystem::path& temp, std::string_view bytes,
                                               const TemporaryCreated& created = {});

// Removes what is at `path` unless it is a folder, or the temporary file that a write of this
// process is filling (two targets can share a temporary name); a link is removed, never
// followed. For a leftover temporary file, once the caller holds the lock that its writers take.
void remove_leftover(const std::filesystem::path& path);

// Removes what writes of replace_file through `temp` left when they were killed: `temp`
// itself and the fresh names made from it. Only under the lock that all those writers take.
void remove_leftover_temporaries(const std::filesystem::path& temp);

// Whether `path` is `temp` or a fresh name made from it in its folder: a file that a write of
// replace_file through `temp` may have created.
bool is_temporary_of(const std::filesystem::path& path, const std::filesystem::path& temp);

// Excludes other writers of one file or folder, in this process and in others, while it
// lives. Released (and its lock file removed) on destruction.
class FileLock {
 public:
  FileLock() = default;
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  ~FileLock();

 private:
  friend std::expected<FileLock, std::string> lock_for_writing(const std::filesystem::path& target);
  friend std::expected<FileLock, std::string> lock_folder(const std::filesystem::path& folder,
                                                          std::chrono::milliseconds wait);
  void release();
  std::unique_lock<std::mutex> local_;
  int fd_ = -1;
  std::filesystem::path remove_on_release_;
};

// The writer's lock on `target`, held on the hidden lock file ".<name>.lock" beside it.
// Another thread of this process waits for it; another process holding it makes this call
// fail at once with "another save of this file is in progress". Where the folder does not
// allow a lock file or the file system has no locks, the write goes ahead without one.
std::expected<FileLock, std::string> lock_for_writing(const std::filesystem::path& target);

// replace_file under the writer's lock on `target`, after remove_leftover_temporaries(temp): for
// files that are only ever written whole (exports), so that a killed write leaves nothing
// behind for long. Failing to take the lock is a WriteTemp failure.
std::expected<void, ReplaceError> replace_file_locked(const std::filesystem::path& target,
                                                      const std::filesystem::path& temp, std::string_view bytes);

// The lock on a folder that exists, waiting up to `wait` for another process to release it
// ("another process is using <folder>" after that).
std::expected<FileLock, std::string> lock_folder(const std::filesystem::path& folder,
                                                 std::chrono::milliseconds wait);

// Tests simulate a crash in the middle of replace_file: the hook is asked before each
// step, and when it answers true replace_file stops there and cleans nothing up (at
// WriteData, after writing half of the bytes).
enum class ReplaceCheckpoint { CreateTemp, WriteData, SyncData, Rename, SyncFolder };
void set_replace_interruption_for_testing(std::function<bool(ReplaceCheckpoint)> hook);

}  // namespace folivra
