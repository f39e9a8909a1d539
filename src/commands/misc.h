#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace folivra {

// The shell and file commands. Paths are used as given.

// True when `path` reaches (following links) a file rather than a folder; false otherwise.
bool file_exists(std::string_view path);

// Opens an http, https, mailto or tel URL with the desktop's handler (xdg-open, no shell).
std::expected<void, std::string> open_external_url(std::string_view url);

// <Documents>/Folivra, created when nothing is there.
std::expected<std::string, std::string> default_project_dir();

// Write in place (not through a temporary file), creating missing parent folders.
std::expected<void, std::string> save_text_file(std::string_view path, std::string_view contents);
std::expected<void, std::string> save_binary_file(std::string_view path, std::string_view contents_base64);

// Opens the folder that holds `path` in the desktop's file manager.
std::expected<void, std::string> show_in_folder(std::string_view path);

}  // namespace folivra
