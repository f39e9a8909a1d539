#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace folivra {

// Which files the page may name to a command. The page holds the run's token, so whatever a
// script in it sends arrives as the author's request; the scope keeps such a script to the
// files the author chose and those the application owns:
// - a path that a file dialog answered in this run (a folder chosen as such: the documents
//   inside it, not its hidden files or the settings folders in it, see lib/document_places.h).
//   What an open dialog answered is written only as a save dialog's answer may be
//   (lib/save_rules.h): a page can answer its own dialogs, and a file or folder to open is no
//   leave to write a program or a launcher;
// - what is inside the application's data folder's own folders (snapshots), but not the
//   settings files at its top;
// - a project opened or saved in this run, and a copy of it saved beside it (a .bookproject
//   file in its folder whose name begins with the project's name);
// - a file that an earlier run opened or wrote on the author's choice (recent projects, past
//   exports), remembered in the data folder.
// Paths are compared once made absolute, with the links of the part that exists resolved.

// The refusal of a path outside the scope; nothing has been read or written.
inline constexpr std::string_view kPathNotChosen = "this file was not chosen in a dialog";

// File: a save dialog's answer; Opened: a file an open dialog answered; Folder: an open
// dialog's folder.
enum class ChosenAs { File, Opened, Folder };

// A dialog of this run answered `path`.
void grant_chosen_path(const std::filesystem::path& path, ChosenAs kind = ChosenAs::File);

// A command opened or wrote `path` for the page (it was in scope). Projects are remembered as
// open in this run; every such file is remembered for later runs.
enum class FileRole { Project, Written };
void remember_used_path(const std::filesystem::path& path, FileRole role);

bool path_in_scope(const std::filesystem::path& path);

// Why the page may not write `path` with a command that writes files whose extension is
// `extension`, if it may not: kPathNotChosen outside the scope; for a file only an open
// dialog's answer brings into it, the save rules' refusal, judged on the file the write would
// reach (every link followed).
std::optional<std::string> write_refusal(const std::filesystem::path& path, std::string_view extension);

// Forgets this run's grants and reads the remembered files again (tests).
void reset_path_scope_for_testing();

}  // namespace folivra
