#include "commands/snapshot_store.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

#include "commands/project_archive.h"
#include "lib/file_io.h"
#include "lib/json_limits.h"
#include "lib/keyed_lock.h"
#include "lib/log.h"
#include "lib/sha256.h"

namespace folivra {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogTarget = "app_lib::commands::project";
constexpr std::string_view kIndexName = "index.json";
constexpr std::string_view kSnapshotExtension = ".bookproject";
// A snapshot file is at most as large as a project file that a load would accept; an
// index entry claiming more is damaged.
constexpr std::uint64_t kMaxSnapshotBytes = kMaxProjectFileBytes;
// "index.json" holds about eleven entries of five fields.
constexpr std::uint64_t kMaxIndexBytes = 16u << 20;
constexpr std::size_t kMaxIndexDepth = 8;
constexpr std::uint64_t kMaxIndexValues = 100'000;
// How long a snapshot waits for another process working on the same folder.
constexpr std::chrono::seconds kFolderLockWait{10};

fs::path snapshot_path(const fs::path& folder, std::string_view id) {
  return folder / (std::string(id) + std::string(kSnapshotExtension));
}

std::optional<std::uint64_t> parse_decimal(std::string_view text) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Strict reading of the index: every key present once with its type, or nothing.
std::expected<BackupIndex, std::string> parse_backup_index(std::string_view text) {
  using Json = nlohmann::json;
  // Duplicate keys are not visible after parsing, so they are caught while parsing.
  std::vector<std::set<std::string>> seen_keys;
  bool duplicate = false;
  const Json::parser_callback_t check_duplicates = [&](int, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::object_start) {
      seen_keys.emplace_back();
    } else if (event == Json::parse_event_t::object_end) {
      seen_keys.pop_back();
    } else if (event == Json::parse_event_t::key && !seen_keys.empty()) {
      if (!seen_keys.back().insert(parsed.get<std::string>()).second) duplicate = true;
    }
    return true;
  };
  if (auto fits = check_json_limits(text, kMaxIndexDepth, kMaxIndexValues); !fits) return std::unexpected(fits.error());
  Json root;
  try {
    root = Json::parse(text, check_duplicates);
  } catch (const Json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  if (duplicate) return std::unexpected(std::string("duplicate key"));
  if (!root.is_object() || !root.contains("snapshots") || !root["snapshots"].is_array()) {
    return std::unexpected(std::string("no `snapshots` array"));
  }
  BackupIndex index;
  for (const Json& entry : root["snapshots"]) {
    if (!entry.is_object()) return std::unexpected(std::string("an entry is not an object"));
    const auto field = [&](const char* key, auto check) { return entry.contains(key) && check(entry[key]); };
    const auto is_string = [](const Json& v) { return v.is_string(); };
    const auto is_unsigned = [](const Json& v) { return v.is_number_unsigned(); };
    const auto is_bool = [](const Json& v) { return v.is_boolean(); };
    if (!field("id", is_string) || !field("timestampMs", is_unsigned) || !field("contentHash", is_string) ||
        !field("isSessionStart", is_bool) || !field("sizeBytes", is_unsigned)) {
      return std::unexpected(std::string("an entry lacks a field or has one of the wrong type"));
    }
    if (!is_valid_snapshot_id(entry["id"].get_ref<const std::string&>())) {
      return std::unexpected(std::string("an entry has an id that is not a plain file name"));
    }
    index.snapshots.push_back({entry["id"].get<std::string>(), entry["timestampMs"].get<std::uint64_t>(),
                               entry["contentHash"].get<std::string>(), entry["isSessionStart"].get<bool>(),
                               entry["sizeBytes"].get<std::uint64_t>()});
  }
  return index;
}

// The index as the snapshot files present describe it: every "<digits>.bookproject",
// newest first. Session-start marks cannot be recovered.
BackupIndex rebuild_index(const fs::path& folder) {
  BackupIndex index;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const fs::path& file = it->path();
    if (file.extension() != kSnapshotExtension || !it->is_regular_file(error)) continue;
    const std::string id = file.stem().string();
    const auto timestamp = parse_decimal(id);
    if (!timestamp) continue;
    auto bytes = read_whole_file(file, kMaxSnapshotBytes);
    if (!bytes) continue;
    index.snapshots.push_back({id, *timestamp, sha256_hex(*bytes), false, bytes->size()});
  }
  std::stable_sort(index.snapshots.begin(), index.snapshots.end(),
                   [](const SnapshotMeta& a, const SnapshotMeta& b) { return a.timestamp_ms > b.timestamp_ms; });
  return index;
}

// Index of the newest entry: greatest time, the later one in index order among equals.
std::optional<std::size_t> newest_entry(const std::vector<SnapshotMeta>& entries, bool session_starts_only) {
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (session_starts_only && !entries[i].is_session_start) continue;
    if (!best || entries[i].timestamp_ms >= entries[*best].timestamp_ms) best = i;
  }
  return best;
}

void sort_newest_first(std::vector<SnapshotMeta>& entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const SnapshotMeta& a, const SnapshotMeta& b) { return a.timestamp_ms > b.timestamp_ms; });
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

// Removes the temporary files that interrupted writes left in the folder (no write is under
// way: the caller holds the folder's lock) and gives the bytes of those that stay.
std::uint64_t remove_stale_temporaries(const fs::path& folder) {
  std::uint64_t remaining = 0;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const fs::path& file = it->path();
    if (file.extension() != ".tmp") continue;
    remove_leftover(file);
    std::error_code ignored;
    if (fs::is_regular_file(fs::symlink_status(file, ignored))) remaining = saturating_add(remaining, fs::file_size(file, ignored));
  }
  return remaining;
}

// Keeps the newest session start and the ten newest others within the byte budget, counting
// `stray_bytes` of files outside the index against it too. The snapshot just taken
// (`taken_id`) is never dropped, even when the budget is exceeded. An entry claiming a size
// that no snapshot can have is damaged and goes first.
std::vector<SnapshotMeta> prune(const fs::path& folder, const std::vector<SnapshotMeta>& all_entries,
                                std::string_view taken_id, std::uint64_t stray_bytes) {
  std::vector<SnapshotMeta> entries;
  std::vector<SnapshotMeta> dropped;
  for (const SnapshotMeta& entry : all_entries) {
    (entry.size_bytes > kMaxSnapshotBytes && entry.id != taken_id ? dropped : entries).push_back(entry);
  }

  // 1: the protected entry.
  const auto protected_index = newest_entry(entries, true);
  const std::string protected_id = protected_index ? entries[*protected_index].id : std::string();

  // 2-3: the others, newest first; the first ten stay.
  std::vector<SnapshotMeta> others;
  for (const SnapshotMeta& entry : entries) {
    if (!protected_index || entry.id != protected_id) others.push_back(entry);
  }
  sort_newest_first(others);
  std::vector<SnapshotMeta> kept;
  for (std::size_t i = 0; i < others.size(); ++i) (i < kKeptSnapshots ? kept : dropped).push_back(others[i]);

  // 4: the byte budget, dropping the oldest kept entries first.
  std::uint64_t total = stray_bytes;
  if (protected_index) {
    const auto first = std::find_if(entries.begin(), entries.end(),
                                    [&](const SnapshotMeta& e) { return e.id == protected_id; });
    total = saturating_add(total, first->size_bytes);
  }
  for (const SnapshotMeta& entry : kept) total = saturating_add(total, entry.size_bytes);
  for (std::size_t i = kept.size(); i-- > 0 && total > kSnapshotBudgetBytes;) {
    if (kept[i].id == taken_id) continue;
    total -= kept[i].size_bytes;
    dropped.push_back(kept[i]);
    kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(i));
  }

  // 5: delete the dropped files; a failure leaves a stray file, nothing worse. An id that
  // a kept entry shares names a file that stays.
  for (const SnapshotMeta& entry : dropped) {
    const bool still_listed = (protected_index && entry.id == protected_id) ||
                              std::any_of(kept.begin(), kept.end(), [&](const SnapshotMeta& k) { return k.id == entry.id; });
    if (still_listed) continue;
    std::error_code ignored;
    fs::remove(snapshot_path(folder, entry.id), ignored);
  }

  // 6.
  std::vector<SnapshotMeta> result;
  if (protected_index) result.push_back(entries[*protected_index]);
  result.insert(result.end(), kept.begin(), kept.end());
  sort_newest_first(result);
  return result;
}

}  // namespace

bool is_valid_snapshot_id(std::string_view id) {
  if (id.empty() || id.find("..") != std::string_view::npos) return false;
  return std::none_of(id.begin(), id.end(), [](char c) { return c == '/' || c == '\\' || c == '\0'; });
}

std::uint64_t now_ms() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

std::string snapshot_key(std::string_view project_path) { return sha256_hex(project_path).substr(0, 16); }

fs::path snapshot_folder(const fs::path& data_dir, std::string_view key) {
  return data_dir / "backups" / std::string(key);
}

BackupIndex read_backup_index(const fs::path& folder) {
  const fs::path index_path = folder / kIndexName;
  std::error_code error;
  const bool present = fs::exists(index_path, error);
  std::string problem;
  if (present) {
    auto text = read_whole_file(index_path, kMaxIndexBytes);
    if (!text) {
      problem = text.error();
    } else {
      auto index = parse_backup_index(*text);
      if (index) return std::move(*index);
      problem = index.error();
    }
  }
  BackupIndex rebuilt = rebuild_index(folder);
  if (present || !rebuilt.snapshots.empty()) {
    log_message(LogLevel::Warning, kLogTarget,
                "backup index " + index_path.string() + " is " + (present ? "damaged (" + problem + ")" : "missing") +
                    "; rebuilt from " + std::to_string(rebuilt.snapshots.size()) + " snapshot files");
  }
  return rebuilt;
}

std::expected<void, std::string> write_backup_index(const fs::path& folder, const std::vector<SnapshotMeta>& entries) {
  using Json = nlohmann::ordered_json;  // fields in their fixed order
  Json list = Json::array();
  for (const SnapshotMeta& entry : entries) {
    list.push_back({{"id", entry.id},
                    {"timestampMs", entry.timestamp_ms},
                    {"contentHash", entry.content_hash},
                    {"isSessionStart", entry.is_session_start},
                    {"sizeBytes", entry.size_bytes}});
  }
  std::string text;
  try {
    text = Json{{"snapshots", std::move(list)}}.dump(2);
  } catch (const Json::exception& e) {
    return std::unexpected("serialize index: " + std::string(e.what()));
  }
  return write_file_atomically(folder / kIndexName, text);
}

std::expected<void, std::string> write_file_atomically(const fs::path& target, std::string_view bytes,
                                                       const TemporaryCreated& created) {
  auto replaced = replace_file(target, sibling_with_extension(target, "tmp"), bytes, created);
  if (replaced) return {};
  const char* prefix = replaced.error().step == ReplaceStep::WriteTemp ? "write temp file: " : "finalize write: ";
  return std::unexpected(prefix + replaced.error().cause);
}

std::expected<std::optional<std::string>, std::string> take_snapshot(const fs::path& data_dir, std::string_view key,
                                                                     const fs::path& project_path,
                                                                     SessionStart session_start, Force force,
                                                                     std::uint64_t now) {
  const bool is_session_start = session_start == SessionStart::Yes;
  // The index is read, changed and written back: one call per folder at a time, in this
  // process and across processes.
  const auto local_lock = lock_resource("snapshots:" + std::string(key));
  // 1.
  const fs::path folder = snapshot_folder(data_dir, key);
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return std::unexpected("create backup dir: " + error.message());
  const auto folder_lock = lock_folder(folder, kFolderLockWait);
  if (!folder_lock) return std::unexpected("create backup dir: " + folder_lock.error());

  // 2.
  BackupIndex index = read_backup_index(folder);
  std::vector<SnapshotMeta>& entries = index.snapshots;

  // 3: throttle, decided from the index alone.
  if (!is_session_start && force == Force::No && !entries.empty()) {
    std::uint64_t latest = 0;
    for (const SnapshotMeta& entry : entries) latest = std::max(latest, entry.timestamp_ms);
    const std::uint64_t elapsed = now > latest ? now - latest : 0;
    if (elapsed < kSnapshotThrottleMs) return std::nullopt;
  }

  // 4-5.
  auto bytes = read_whole_file(project_path, kMaxSnapshotBytes);
  if (!bytes) return std::unexpected("read live file: " + bytes.error());
  const std::string hash = sha256_hex(*bytes);

  // 6: unchanged since the newest snapshot.
  if (const auto newest = newest_entry(entries, false); newest && entries[*newest].content_hash == hash) {
    if (!is_session_start || entries[*newest].is_session_start) return std::nullopt;
    const std::string newest_id = entries[*newest].id;
    for (SnapshotMeta& entry : entries) {
      if (entry.id == newest_id) {
        entry.is_session_start = true;
        break;
      }
    }
    if (auto written = write_backup_index(folder, entries); !written) return std::unexpected(written.error());
    return std::nullopt;
  }

  // What an interrupted snapshot left behind would otherwise stay for ever.
  const std::uint64_t stray_bytes = remove_stale_temporaries(folder);

  // 7: a free id, starting at now.
  std::uint64_t candidate = now;
  const auto taken = [&](std::uint64_t value) {
    const std::string text = std::to_string(value);
    std::error_code ignored;
    if (fs::exists(snapshot_path(folder, text), ignored)) return true;
    return std::any_of(entries.begin(), entries.end(), [&](const SnapshotMeta& e) { return e.id == text; });
  };
  while (taken(candidate)) ++candidate;
  const std::string id = std::to_string(candidate);

  // 8-9.
  if (auto written = write_file_atomically(snapshot_path(folder, id), *bytes); !written) {
    return std::unexpected(written.error());
  }
  entries.push_back({id, candidate, hash, is_session_start, bytes->size()});
  if (auto written = write_backup_index(folder, entries); !written) return std::unexpected(written.error());

  // 10.
  const std::vector<SnapshotMeta> pruned = prune(folder, entries, id, stray_bytes);
  if (auto written = write_backup_index(folder, pruned); !written) return std::unexpected(written.error());
  return id;
}

}  // namespace folivra
