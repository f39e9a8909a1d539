#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace folivra::shell {

// A URL the link opener may hand to the system: one of the allowed schemes (the capability
// scope), and no white space or control characters.
bool opener_url_allowed(std::string_view url);

// Starts a program with arguments (no shell) and does not wait for it.
std::expected<void, std::string> spawn_detached(const std::vector<std::string>& argv);

// Opens a URL with the desktop's handler ("URL not allowed: <url>" outside the scope).
std::expected<void, std::string> open_url(std::string_view url);

// Shows a file selected in the file manager; falls back to opening its folder.
std::expected<void, std::string> reveal_in_file_manager(std::string_view path);

// "file://" URI of an absolute path, percent-encoded.
std::string file_uri(std::string_view absolute_path);

}  // namespace folivra::shell
