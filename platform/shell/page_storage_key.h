#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace folivra::shell {

// What a page keeps in its own storage (typing the back end could not take, the recent
// projects' paths) belongs to the page's origin, 127.0.0.1 and a port, and so to whatever
// program listens on that port later. The page therefore seals it with a key that only this
// user's application holds: 32 random bytes in the data folder's "page-storage.key", readable
// by its owner alone (mode 0600), and handed to the application's own page only (the served
// page, which needs the run's token). Gives those 32 bytes, made once and kept; an existing
// file that is no regular file of the user's, of 32 bytes and private, is replaced by a new key
// (what was sealed with the old one is then refused, never shown).
std::expected<std::string, std::string> page_storage_key(const std::filesystem::path& data_dir);

inline constexpr std::string_view kPageStorageKeyFile = "page-storage.key";

}  // namespace folivra::shell
