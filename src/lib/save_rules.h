#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace folivra {

// Where a file the page names may be written, whoever chose it: a script in the page cannot
// have a program, a launcher or a settings file written under a name of its own choosing.
// The application saves files of a few kinds, each known by its extension, and nothing into a
// folder the user's programs are run from.

struct SaveKind {
  std::string_view extension;  // lower case, without the dot
  std::string_view name;       // "a PDF"
};

// Every kind the application saves.
std::span<const SaveKind> save_kinds();
// The kind saved under `extension` (any letter case), if the application saves it.
const SaveKind* save_kind_of_extension(std::string_view extension);

// Why `path` is no file of one of `kinds`, when it is not: its name must end in one of their
// extensions (in any letter case).
std::optional<std::string> save_kind_refusal(std::string_view path, const std::vector<SaveKind>& kinds);

// Where the user's programs live beside the settings folders (which hold the launchers and
// autostart entries, and are never document places): ~/bin, ~/Applications and every folder
// on $PATH, as the environment names them now.
std::vector<std::filesystem::path> program_folders_of_environment();

// `folders` resolved, apart from those that are one of `places` (resolved): a home or user
// folder on $PATH stays a place to save in, since whoever runs programs from it chose so.
std::vector<std::filesystem::path> program_folders_apart_from(const std::vector<std::filesystem::path>& folders,
                                                              std::span<const std::filesystem::path> places);

// An absolute path as the system will take it when a file is written there: its longest
// existing leading part with every link followed (a link at its end too), then the names that
// do not exist yet. A link that leads nowhere, or a ".." after a missing name, is refused: the
// file it would write is not the one the path shows.
std::expected<std::filesystem::path, std::string> resolve_written_path(const std::filesystem::path& given);

// Why the file `target` (resolved, see resolve_written_path) is no place to save in, `given`
// as it was named: a folder, something that is no file, or a file in one of `program_folders`
// (resolved too).
std::optional<std::string> save_target_refusal(const std::filesystem::path& target, std::string_view given,
                                               std::span<const std::filesystem::path> program_folders);

}  // namespace folivra
