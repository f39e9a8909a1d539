#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "commands/project_archive.h"

namespace folivra {

// What tells one version of a project file from another on disk: its device, inode, size and
// modification time. A save renames a new file into place, so every save gives a new stamp.
// None when the file cannot be examined (missing, say).
std::optional<std::string> project_file_stamp(const std::filesystem::path& path);

// The file of stamp `stamp` (its device and inode) among the project files in the folder of
// `was`, where the file that was at `was` is now when it was renamed in its folder; none when
// no such file is there.
std::optional<std::filesystem::path> renamed_project_file(const std::filesystem::path& was, std::string_view stamp);

// A stamp can stay the same while the bytes change (a file rewritten in place, its time set
// back), so a version the page relies on is also known by its content: the SHA-256 of the
// file's bytes, 64 lower-case hexadecimal digits (lib/sha256.h).

// The failure of a save that was told which version of the file it replaces, when the file on
// disk is another one (saved by another window or program meanwhile) or none (the file was
// renamed, moved or deleted). Nothing is written.
inline constexpr std::string_view kProjectChangedElsewhere =
    "The project file was changed elsewhere since this window opened or saved it.";

// Writes a .bookproject file without a snapshot: encode, create the folder, write
// "<name>.bookproject.tmp" beside the target, flush it, rename it over the target. With an
// `expected_stamp` (not empty), the write goes ahead only while the target is still there with
// that stamp, checked under the writers' lock. Gives the written file's stamp, and its
// content hash in `written_hash` when one is given.
std::expected<std::string, std::string> write_project_archive(const std::filesystem::path& target,
                                                              std::string_view document,
                                                              std::string_view expected_stamp = {},
                                                              std::string* written_hash = nullptr);

// Reads and decodes a .bookproject file without a snapshot; gives the document text.
std::expected<std::string, std::string> read_project_archive(const std::filesystem::path& path,
                                                            LoadedPictures pictures = LoadedPictures::Inlined,
                                                            DamagedEntries damaged = DamagedEntries::Refuse);

// What loading a project file whose archive holds `size` (measure_project_file) takes at its
// height, with the answer made of its document: what a command answering that document reserves
// from the budget of large answers (lib/answer_budget.h) before it reads the file.
std::uint64_t project_load_held_bytes(const ArchiveContentSize& size);

// A read document with the stamp of the very file it was read from. The memory its load and
// answer hold is reserved from the budget of large answers before the file is read
// (lib/answer_budget.h), and `hold` keeps it until the answer is sent.
struct StampedDocument {
  std::string document;
  std::string stamp;
  std::shared_ptr<const void> hold;
  std::string hash;  // the content hash of the bytes read, when asked for
};

// The commands: a save followed by a snapshot, a load followed by a session-start snapshot.
// `path` is used as given, for the file and for the snapshot key. load_project gives the
// document text for the page, its pictures apart (the command answers it as a JSON string);
// save_project gives the new stamp (and the new file's content hash in `written_hash`).
std::expected<std::string, std::string> save_project(std::string_view path, std::string_view data, bool force,
                                                     std::string_view expected_stamp = {},
                                                     std::string* written_hash = nullptr);
std::expected<std::string, std::string> load_project(std::string_view path);
// With ContentHash::Yes the document's `hash` is that of the bytes read (empty otherwise).
enum class ContentHash { No, Yes };
std::expected<StampedDocument, std::string> load_project_stamped(std::string_view path,
                                                                 DamagedEntries damaged = DamagedEntries::Refuse,
                                                                 ContentHash hash = ContentHash::No);

}  // namespace folivra
