#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "commands/project_archive.h"

namespace folivra {

// Writes a .bookproject file without a snapshot: encode, create the folder, write
// "<name>.bookproject.tmp" beside the target, flush it, rename it over the target.
std::expected<void, std::string> write_project_archive(const std::filesystem::path& target, std::string_view document);

// Reads and decodes a .bookproject file without a snapshot; gives the document text.
std::expected<std::string, std::string> read_project_archive(const std::filesystem::path& path,
                                                            LoadedPictures pictures = LoadedPictures::Inlined);

// The commands: a save followed by a snapshot, a load followed by a session-start snapshot.
// `path` is used as given, for the file and for the snapshot key. load_project gives the
// document text for the page, its pictures apart (the command answers it as a JSON string).
std::expected<void, std::string> save_project(std::string_view path, std::string_view data, bool force);
std::expected<std::string, std::string> load_project(std::string_view path);

}  // namespace folivra
