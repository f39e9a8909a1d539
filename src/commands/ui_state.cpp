/*
 * Reads and changes named texts held in one JSON object on disk. Both public functions take the
 * same process-wide mutex and then call read_state, which drops whatever does not fit the rules
 * for keys and values. A read returns that filtered object as JSON text. A store changes one key
 * in it and replaces the file with the whole object, so entries the filter dropped are gone from
 * the file after the next successful store.
 */
#include "commands/ui_state.h"

#include <mutex>
#include <nlohmann/json.hpp>

#include "lib/file_io.h"

namespace folivra {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr std::size_t kMaxKeyLength = 64;
constexpr std::size_t kMaxValueBytes = std::size_t{4} << 20;
constexpr std::size_t kMaxFileBytes = std::size_t{16} << 20;
constexpr std::size_t kMaxKeys = 64;

fs::path state_file(const fs::path& data_dir) { return data_dir / "ui-state.json"; }

bool valid_key(std::string_view key) {
  if (key.empty() || key.size() > kMaxKeyLength) return false;
  for (const char c : key) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// The stored object with its string members only: a file changed by hand keeps what is usable.
Json read_state(const fs::path& data_dir) {
  Json state = Json::object();
  if (data_dir.empty()) return state;
  auto text = read_whole_file(state_file(data_dir), kMaxFileBytes);
  if (!text) return state;
  // With exceptions off, broken JSON gives a discarded value, which is not an object, so it ends
  // as an empty state like a missing file.
  const Json stored = Json::parse(*text, nullptr, false);
  if (!stored.is_object()) return state;
  for (const auto& [key, value] : stored.items()) {
    // Objects iterate in key order, so when a file holds more than 64 usable entries the first 64
    // by name stay.
    if (valid_key(key) && value.is_string() && state.size() < kMaxKeys) state[key] = value;
  }
  return state;
}

// Two pages store at once: each change reads the file, changes one key and writes it back
// while no other change of this process runs.
std::mutex& state_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

std::string read_ui_state(const fs::path& data_dir) {
  const std::lock_guard lock(state_mutex());
  return read_state(data_dir).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::expected<void, std::string> store_ui_state(const fs::path& data_dir, std::string_view key,
                                                std::optional<std::string_view> value) {
  if (!valid_key(key)) return std::unexpected(std::string("Could not keep the setting: its name is not allowed"));
  if (value && value->size() > kMaxValueBytes) return std::unexpected(std::string("Could not keep the setting: it is too large"));
  if (data_dir.empty()) return std::unexpected(std::string("App data dir unavailable"));
  // Held until the file is replaced: released after the read, another store could write in between
  // and lose its change. read_state must not lock, as the mutex is not recursive.
  const std::lock_guard lock(state_mutex());
  Json state = read_state(data_dir);
  if (value) {
    // The limit stops only new keys: with 64 stored, an existing one can still be replaced.
    if (!state.contains(key) && state.size() >= kMaxKeys) {
      return std::unexpected(std::string("Could not keep the setting: too many are stored"));
    }
    state[std::string(key)] = std::string(*value);
  } else {
    state.erase(std::string(key));
  }
  // Bytes that are not valid UTF-8 become U+FFFD; the default handler would throw here.
  const std::string text = state.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (text.size() > kMaxFileBytes) return std::unexpected(std::string("Could not keep the setting: the settings are too large"));
  std::error_code error;
  fs::create_directories(data_dir, error);
  if (error) return std::unexpected("Could not create the data folder: " + error.message());
  const fs::path target = state_file(data_dir);
  auto written = replace_file_locked(target, sibling_with_extension(target, "json.tmp"), text);
  if (!written) return std::unexpected("Could not keep the setting: " + written.error().cause);
  return {};
}

}  // namespace folivra
