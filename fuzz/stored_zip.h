#pragma once

#include <string>
#include <utility>
#include <vector>

namespace folivra::fuzz {

// A ZIP archive with every entry stored (no compression), written byte by byte so that
// repeated or odd names go in as given. Entries are (name, data).
std::string stored_zip(const std::vector<std::pair<std::string, std::string>>& entries);

// The harness format of the archive_entries target: name, NUL, data, NUL, name, NUL, ...
// JSON text never holds a raw NUL, so the fields stay readable and easy to mutate.
std::vector<std::pair<std::string, std::string>> split_entries(std::string_view input);
std::string join_entries(const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace folivra::fuzz
