#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace folivra {

// What the user interface keeps between runs (its recent projects, writing settings and log,
// a draft kept when a page closed): a few named texts in one file of the application's data
// folder. A served page's own storage belongs to its origin, and every run on a new port is a
// new origin, so these live here instead.

// Every stored text, as a JSON object of strings ({} when nothing is stored or the file is
// unreadable).
std::string read_ui_state(const std::filesystem::path& data_dir);

// Stores `value` under `key`, or removes the key when there is no value. Keys are 1 to 64
// characters of a-z, 0-9, "_", "-" and "."; a text is at most 4 MiB, the whole file at most
// 16 MiB and 64 keys.
std::expected<void, std::string> store_ui_state(const std::filesystem::path& data_dir, std::string_view key,
                                                std::optional<std::string_view> value);

}  // namespace folivra
