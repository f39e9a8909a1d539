#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace folivra {

// The system's description of an errno value.
std::string system_error_text(int error);

// Reads a whole file. Files longer than `limit` bytes are refused without being read.
std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path,
                                                        std::uint64_t limit = UINT64_MAX);

// Writes a whole file in place (create or truncate), retrying interrupted writes.
std::expected<void, std::string> write_whole_file(const std::filesystem::path& path, std::string_view bytes);

// `target` with the extension of its file name replaced by `extension` (appended when
// the name has none; a dot that begins the name does not start an extension).
std::filesystem::path sibling_with_extension(const std::filesystem::path& target, std::string_view extension);

// Replaces `target` in one step: the bytes go to `temp`, are flushed to the disk, and
// `temp` is renamed over `target`; then the folder is flushed. At every moment `target`
// holds either its old or its new content.
enum class ReplaceStep { WriteTemp, Finalize };
struct ReplaceError {
  ReplaceStep step;
  std::string cause;
};
// A failed write leaves `temp` as it was written; a failed rename deletes it.
std::expected<void, ReplaceError> replace_file(const std::filesystem::path& target,
                                               const std::filesystem::path& temp, std::string_view bytes);

// Tests simulate a crash in the middle of replace_file: the hook is asked before each
// step, and when it answers true replace_file stops there and cleans nothing up (at
// WriteData, after writing half of the bytes).
enum class ReplaceCheckpoint { CreateTemp, WriteData, SyncData, Rename, SyncFolder };
void set_replace_interruption_for_testing(std::function<bool(ReplaceCheckpoint)> hook);

}  // namespace folivra
