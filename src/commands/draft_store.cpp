#include "commands/draft_store.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "commands/draft_document.h"
#include "commands/project.h"
#include "commands/project_archive.h"
#include "lib/answer_budget.h"
#include "lib/file_io.h"
#include "lib/sha256.h"
#include "lib/uuid.h"

namespace folivra {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// A draft file is one line of JSON (the note and its time) and then the document as it came.
constexpr std::size_t kMaxPageIdLength = 64;
constexpr std::size_t kMaxDrafts = 64;
constexpr std::size_t kMaxNoteBytes = 64 << 10;
constexpr std::uint64_t kMaxDraftBytes = 512ull << 20;
constexpr std::string_view kSuffix = ".draft";

// Tells this run's drafts from those a run before it left.
const std::string& run_id() {
  static const std::string id = random_uuid();
  return id;
}

bool valid_page_id(std::string_view page) {
  if (page.empty() || page.size() > kMaxPageIdLength) return false;
  return std::all_of(page.begin(), page.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

fs::path drafts_dir(const fs::path& data_dir) { return data_dir / "drafts"; }
fs::path draft_file(const fs::path& data_dir, std::string_view page) {
  return drafts_dir(data_dir) / (std::string(page) + std::string(kSuffix));
}
// The pictures a page sent with its drafts of changes, one file (its data URL) a name.
fs::path pictures_folder(const fs::path& data_dir, std::string_view page) {
  return drafts_dir(data_dir) / (std::string(page) + ".pictures");
}

// The project file as a page last opened or saved it, kept for the drafts of changes made on
// it: the chapters a draft does not carry are read from here, whatever became of the file since.
// Named after its content hash, one for each version, shared by every draft made on it.
constexpr std::string_view kVersionSuffix = ".version";
fs::path version_file(const fs::path& data_dir, std::string_view hash) {
  return drafts_dir(data_dir) / (std::string(hash) + std::string(kVersionSuffix));
}
// Left where a version was let go to keep the store within its bound, so that the drafts made on
// it can say so.
constexpr std::string_view kLetGoSuffix = ".let-go";
fs::path let_go_file(const fs::path& data_dir, std::string_view hash) {
  return drafts_dir(data_dir) / (std::string(hash) + std::string(kLetGoSuffix));
}
// What an earlier version of the application kept for a page's draft: its own copy of the file,
// named after the stamp, known by nothing else.
constexpr std::string_view kBaseInfix = ".base-";
fs::path page_base_file(const fs::path& data_dir, std::string_view page, std::string_view stamp) {
  return drafts_dir(data_dir) / (std::string(page) + std::string(kBaseInfix) + sha256_hex(stamp).substr(0, 16));
}
// The revision of the page's draft that was let go: a request of it that comes later (one the
// browser finished after the page had gone) must not bring it back.
fs::path discarded_file(const fs::path& data_dir, std::string_view page) {
  return drafts_dir(data_dir) / (std::string(page) + ".discarded");
}

std::uint64_t folder_bytes(const fs::path& folder) {
  std::uint64_t total = 0;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code size_error;
    const auto size = it->file_size(size_error);
    if (!size_error) total += size;
  }
  return total;
}

// Everything the store holds, its pictures' folders included.
std::uint64_t store_bytes(const fs::path& data_dir) {
  std::uint64_t total = 0;
  std::error_code error;
  for (fs::directory_iterator it(drafts_dir(data_dir), error), end; !error && it != end; it.increment(error)) {
    std::error_code kind_error;
    if (it->is_directory(kind_error)) {
      total += folder_bytes(it->path());
    } else {
      const auto size = it->file_size(kind_error);
      if (!kind_error) total += size;
    }
  }
  return total;
}

std::optional<std::string> page_picture(const fs::path& folder, std::string_view name) {
  if (!valid_page_id(name)) return std::nullopt;
  auto text = read_whole_file(folder / std::string(name), kMaxDraftBytes);
  if (!text) return std::nullopt;
  return std::move(*text);
}

// The pictures a request brought, taken away again when it is refused: the page sends them anew.
void remove_pictures(const fs::path& folder, const std::vector<std::string>& names) {
  std::error_code error;
  for (const std::string& name : names) fs::remove(folder / name, error);
  if (fs::is_empty(folder, error)) fs::remove(folder, error);
}

// Keeps the pictures a page sends once, each under its name; gives the names it added, or the
// refusal (having added nothing).
std::expected<std::vector<std::string>, std::string> keep_pictures(const fs::path& folder, std::string_view pictures) {
  std::vector<std::string> added;
  if (pictures.empty()) return added;
  const Json sent = Json::parse(pictures, nullptr, false);
  if (!sent.is_object()) return std::unexpected("its pictures are not readable");
  std::uint64_t total = folder_bytes(folder);
  std::error_code error;
  const auto refuse = [&](std::string cause) {
    remove_pictures(folder, added);
    return std::unexpected(std::move(cause));
  };
  for (const auto& [name, url] : sent.items()) {
    if (!valid_page_id(name) || !url.is_string() || !url.get_ref<const std::string&>().starts_with("data:image/")) {
      return refuse("a picture it sends is not one");
    }
    const fs::path file = folder / name;
    if (fs::exists(file, error)) continue;
    total += url.get_ref<const std::string&>().size();
    if (total > kMaxDraftBytes) return refuse("its pictures are too large");
    fs::create_directories(folder, error);
    if (error) return refuse("the drafts folder cannot be made: " + error.message());
    auto written = replace_file_locked(file, sibling_with_extension(file, "tmp"), url.get_ref<const std::string&>());
    if (!written) return refuse(written.error().cause);
    added.push_back(name);
  }
  return added;
}

// In HTML text every "&" begins a character reference, letters and digits up to ";": a marker
// that begins with "&" and holds a ":" is none, so no text of a chapter can hold it.
bool valid_marker(std::string_view marker) {
  if (marker.size() < 2 || marker.size() > 128 || marker[0] != '&' || marker.find(':') == std::string_view::npos) return false;
  return std::all_of(marker.begin() + 1, marker.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == ':' || c == '/';
  });
}

// Drafts of several pages are written, counted and listed one at a time.
std::mutex& drafts_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<fs::path> draft_files(const fs::path& data_dir) {
  std::vector<fs::path> files;
  std::error_code error;
  for (fs::directory_iterator it(drafts_dir(data_dir), error), end; !error && it != end; it.increment(error)) {
    const fs::path& file = it->path();
    if (file.extension() == kSuffix && valid_page_id(file.stem().string()) && it->is_regular_file(error)) {
      files.push_back(file);
    }
  }
  return files;
}

// The note line of a draft file, without reading the document after it.
std::optional<Json> read_note(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string line;
  char c = 0;
  while (in.get(c) && c != '\n') {
    if (line.size() >= kMaxNoteBytes) return std::nullopt;
    line.push_back(c);
  }
  if (c != '\n') return std::nullopt;
  Json note = Json::parse(line, nullptr, false);
  if (!note.is_object() || !note.value("savedAt", Json()).is_number_unsigned()) return std::nullopt;
  return note;
}

std::optional<std::uint64_t> modified_ms(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || info.st_mtim.tv_sec < 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000 + static_cast<std::uint64_t>(info.st_mtim.tv_nsec) / 1'000'000;
}

std::expected<void, std::string> refused(std::string_view cause) {
  return std::unexpected("Could not keep the typing: " + std::string(cause));
}

std::optional<std::uint64_t> number_in(const fs::path& file) {
  auto text = read_whole_file(file, 32);
  if (!text) return std::nullopt;
  const Json number = Json::parse(*text, nullptr, false);
  return number.is_number_unsigned() ? std::optional(number.get<std::uint64_t>()) : std::nullopt;
}

// A draft of a later revision is kept, or this one's revision was let go.
bool superseded(const fs::path& data_dir, const DraftNote& note, bool first) {
  if (const auto let_go = number_in(discarded_file(data_dir, note.page)); let_go && *let_go >= note.revision) return true;
  if (first) return false;
  const auto kept = read_note(draft_file(data_dir, note.page));
  if (!kept) return false;
  const Json revision = kept->value("revision", Json());
  return revision.is_number_unsigned() && revision.get<std::uint64_t>() > note.revision;
}

// A draft of changes that relies on the file (it has one, and the page knew its version) needs
// that version kept: taken now, while the file is still the one the page opened or saved.
bool needs_base(const DraftNote& note) { return note.changes && note.path && !note.base_stamp.empty(); }

// The content hash of the version a kept draft relies on; empty for none, or for a draft an
// earlier version of the application kept with a copy of its own (page_base_file).
std::string note_hash(const Json& note) {
  const Json hash = note.value("baseHash", Json());
  return hash.is_string() && is_sha256_hex(hash.get_ref<const std::string&>()) ? hash.get<std::string>() : std::string();
}

// The versions that kept drafts rely on, each with the newest time a draft on it was kept.
std::map<std::string, std::uint64_t> versions_in_use(const fs::path& data_dir) {
  std::map<std::string, std::uint64_t> used;
  for (const fs::path& file : draft_files(data_dir)) {
    const auto note = read_note(file);
    if (!note) continue;
    if (const std::string hash = note_hash(*note); !hash.empty()) {
      std::uint64_t& newest = used[hash];
      newest = std::max(newest, (*note)["savedAt"].get<std::uint64_t>());
    }
  }
  return used;
}

std::atomic<std::uint64_t> g_store_bound{0};
std::uint64_t store_bound() {
  const std::uint64_t set = g_store_bound.load();
  return set == 0 ? kMaxDraftStoreBytes : set;
}

// Room in the store for `incoming` more bytes (fewer when negative): the kept versions of other
// drafts are let go, those whose drafts were kept longest ago first, but never `keep`.
std::expected<void, std::string> make_room(const fs::path& data_dir, std::int64_t incoming, std::string_view keep) {
  std::uint64_t total = store_bytes(data_dir);
  const auto fits = [&] { return incoming <= 0 || total + static_cast<std::uint64_t>(incoming) <= store_bound(); };
  if (fits()) return {};
  std::vector<std::pair<std::uint64_t, std::string>> oldest_first;
  for (const auto& [hash, newest] : versions_in_use(data_dir)) {
    if (hash != keep) oldest_first.emplace_back(newest, hash);
  }
  std::sort(oldest_first.begin(), oldest_first.end());
  // Nothing goes for a keep that would not fit even then.
  std::uint64_t could_go = 0;
  for (const auto& [newest, hash] : oldest_first) {
    std::error_code error;
    const std::uint64_t size = fs::file_size(version_file(data_dir, hash), error);
    if (!error) could_go += size;
  }
  const auto full = [] { return refused("the drafts store is full (it keeps at most 2 GiB)"); };
  if (total - std::min(total, could_go) + static_cast<std::uint64_t>(incoming) > store_bound()) return full();
  for (const auto& [newest, hash] : oldest_first) {
    std::error_code error;
    const fs::path version = version_file(data_dir, hash);
    const std::uint64_t size = fs::file_size(version, error);
    if (error || !fs::remove(version, error)) continue;
    std::ofstream(let_go_file(data_dir, hash));
    total -= std::min(total, size);
    if (fits()) return {};
  }
  return full();
}

// The version of its file that the draft of changes `note` was made on, kept now or found kept
// already (by its content hash): that hash, or the refusal. `incoming` is what the keep adds
// to the store besides.
std::expected<std::string, std::string> keep_version(const fs::path& data_dir, const DraftNote& note, std::int64_t incoming) {
  const auto fail = [](std::expected<void, std::string> why) { return std::unexpected(std::move(why.error())); };
  const bool known = is_sha256_hex(note.base_hash);
  if (!note.base_hash.empty() && !known) return fail(refused("the hash of its file is not one"));
  std::error_code error;
  if (known && fs::is_regular_file(version_file(data_dir, note.base_hash), error)) {
    if (auto room = make_room(data_dir, incoming, note.base_hash); !room) return fail(room);
    return note.base_hash;
  }
  const fs::path project(*note.path);
  const auto unchanged = [&] { return project_file_stamp(project) == note.base_stamp; };
  if (!unchanged()) return std::unexpected(std::string(kDraftBaseChanged));
  const std::uint64_t size = fs::file_size(project, error);
  if (error || size > kMaxProjectFileBytes) return fail(refused("its project file is too large to keep beside it"));
  if (auto room = make_room(data_dir, incoming + static_cast<std::int64_t>(size), note.base_hash); !room) return fail(room);
  const fs::path temp = drafts_dir(data_dir) / (random_uuid() + std::string(kVersionSuffix) + ".tmp");
  fs::copy_file(project, temp, fs::copy_options::overwrite_existing, error);
  if (error) {
    const std::string cause = error.message();
    fs::remove(temp, error);
    return fail(refused("its project file could not be kept: " + cause));
  }
  // A save that replaced the file while it was copied may have given a mix of both; a file
  // rewritten in place under its old stamp is no longer the version the page opened.
  const auto hash = sha256_file_hex(temp);
  if (!hash || !unchanged() || (known && *hash != note.base_hash)) {
    fs::remove(temp, error);
    return std::unexpected(std::string(kDraftBaseChanged));
  }
  fs::rename(temp, version_file(data_dir, *hash), error);
  if (error) {
    const std::string cause = error.message();
    fs::remove(temp, error);
    return fail(refused("its project file could not be kept: " + cause));
  }
  fs::remove(let_go_file(data_dir, *hash), error);
  return *hash;
}

// The versions among `candidates` that no kept draft relies on any more go, and what says they
// were let go.
void remove_unused_versions(const fs::path& data_dir, const std::set<std::string>& candidates) {
  if (candidates.empty()) return;
  const auto used = versions_in_use(data_dir);
  std::error_code error;
  for (const std::string& hash : candidates) {
    if (hash.empty() || used.contains(hash)) continue;
    fs::remove(version_file(data_dir, hash), error);
    fs::remove(let_go_file(data_dir, hash), error);
  }
}

// Every copy an earlier version of the application kept for the page's file but `keep` (none:
// all of them).
void remove_page_bases(const fs::path& data_dir, std::string_view page, const std::optional<fs::path>& keep) {
  const std::string prefix = std::string(page) + std::string(kBaseInfix);
  std::error_code error;
  std::vector<fs::path> found;
  for (fs::directory_iterator it(drafts_dir(data_dir), error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(prefix) && (!keep || it->path() != *keep)) found.push_back(it->path());
  }
  for (const fs::path& file : found) fs::remove(file, error);
}

// The copy an earlier version of the application kept for the page's draft, if it relies on one.
std::optional<fs::path> kept_page_base(const fs::path& data_dir, std::string_view page) {
  const auto note = read_note(draft_file(data_dir, page));
  const Json stamp = note ? note->value("baseStamp", Json()) : Json();
  if (!note || !note->value("changes", false) || !note_hash(*note).empty() || !stamp.is_string() ||
      stamp.get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  return page_base_file(data_dir, page, stamp.get<std::string>());
}

// Where the chapters a draft of changes does not carry may come from, in order: the version of
// the file kept for it, else the file itself; each serves only while its content is that
// version (`hash`, when the draft knows it). Why none serves, when none does.
struct BasePlan {
  std::vector<fs::path> candidates;
  std::string hash;
  std::string cause = std::string(kDraftPartNotKept);
};

BasePlan base_plan(const fs::path& data_dir, std::string_view page, const Json& note) {
  BasePlan plan;
  const Json path = note.value("path", Json());
  const Json stamp = note.value("baseStamp", Json());
  if (!note.value("changes", false) || !path.is_string()) return plan;
  const fs::path project(path.get<std::string>());
  std::error_code error;
  // A page that knew no version of its file has only the file as it is.
  if (!stamp.is_string() || stamp.get_ref<const std::string&>().empty()) {
    if (fs::is_regular_file(project, error)) plan.candidates.push_back(project);
    return plan;
  }
  plan.hash = note_hash(note);
  if (plan.hash.empty()) {
    // Kept by an earlier version of the application, which knew the version by its stamp only.
    const fs::path kept = page_base_file(data_dir, page, stamp.get<std::string>());
    if (fs::is_regular_file(kept, error)) plan.candidates.push_back(kept);
    if (project_file_stamp(project) == stamp.get<std::string>()) plan.candidates.push_back(project);
    if (!plan.candidates.empty()) plan.cause = std::string(kDraftBaseDamaged);
    return plan;
  }
  const fs::path kept = version_file(data_dir, plan.hash);
  if (fs::is_regular_file(kept, error)) {
    plan.candidates.push_back(kept);
    plan.cause = std::string(kDraftBaseDamaged);
  } else if (fs::exists(let_go_file(data_dir, plan.hash), error)) {
    plan.cause = std::string(kDraftBaseLetGo);
  }
  plan.candidates.push_back(project);
  return plan;
}

// The document of the first candidate of `plan` that is the version it must be and can be read,
// its damage passed over; none when none serves.
std::optional<std::string> base_document(const BasePlan& plan) {
  for (const fs::path& candidate : plan.candidates) {
    auto bytes = read_whole_file(candidate, kMaxProjectFileBytes);
    if (!bytes || (!plan.hash.empty() && sha256_hex(*bytes) != plan.hash)) continue;
    auto document = decode_project_archive(*bytes, LoadedPictures::Apart, DamagedEntries::PassOver);
    if (document) return std::move(*document);
  }
  return std::nullopt;
}

// Whether a candidate of `plan` serves, known without reading a book: its content hash (each
// file hashed once for all the drafts listed, in `hashes`), or for a draft that knows no hash,
// its archive's directory.
bool base_serves(const BasePlan& plan, std::map<fs::path, std::optional<std::string>>& hashes) {
  return std::any_of(plan.candidates.begin(), plan.candidates.end(), [&](const fs::path& candidate) {
    if (plan.hash.empty()) return measure_project_file(candidate).has_value();
    auto [it, added] = hashes.try_emplace(candidate);
    if (added) it->second = sha256_file_hex(candidate);
    return it->second == plan.hash;
  });
}

// The draft's document as the page had it (see read_draft), of a draft whose note is `note`,
// put together with `base` (or without, for want of one, for `cause`).
std::expected<std::string, std::string> whole_draft(const fs::path& data_dir, std::string_view page, const Json& note,
                                                    const std::optional<std::string>& base, std::string_view cause) {
  auto text = read_whole_file(draft_file(data_dir, page), kMaxDraftBytes);
  if (!text) return std::unexpected(text.error());
  const std::size_t end = text->find('\n');
  if (end == std::string::npos) return std::unexpected("the draft is incomplete");
  text->erase(0, end + 1);
  if (!note.value("changes", false)) return std::move(*text);
  return assemble_draft(*text, note.value("marker", std::string()), base, cause, pictures_folder(data_dir, page), page_picture);
}

// What of the page's book its draft cannot give back, by name, when that is known without
// reading a whole book: a draft of changes whose version of its file is neither kept whole nor
// the file any more.
Json lacking_parts(const fs::path& data_dir, std::string_view page, const Json& note,
                   std::map<fs::path, std::optional<std::string>>& hashes) {
  const BasePlan plan = base_plan(data_dir, page, note);
  const Json stamp = note.value("baseStamp", Json());
  if (!note.value("changes", false) || !note.value("path", Json()).is_string() || !stamp.is_string() ||
      stamp.get_ref<const std::string&>().empty() || base_serves(plan, hashes)) {
    return Json::array();
  }
  auto whole = whole_draft(data_dir, page, note, std::nullopt, plan.cause);
  Json names = Json::array();
  if (!whole) return names;
  const Json document = Json::parse(*whole, nullptr, false);
  if (!document.is_object() || !document.contains("damagedEntries") || !document["damagedEntries"].is_array()) return names;
  for (const Json& item : document["damagedEntries"]) {
    if (item.is_object() && item.value("name", Json()).is_string()) names.push_back(item["name"]);
  }
  return names;
}

}  // namespace

std::expected<void, std::string> keep_draft(const fs::path& data_dir, const DraftNote& note, std::string_view document,
                                            std::uint64_t now, std::string_view pictures) {
  if (!valid_page_id(note.page)) return refused("the page's id is not allowed");
  if (document.size() > kMaxDraftBytes - kMaxNoteBytes) return refused("it is too large");
  if (note.changes && !valid_marker(note.marker)) return refused("its picture marker is not allowed");
  if (data_dir.empty()) return refused("App data dir unavailable");
  Json meta{{"baseStamp", note.base_stamp},
            {"page", note.page},
            {"path", note.path ? Json(*note.path) : Json()},
            {"revision", note.revision},
            {"run", run_id()},
            {"savedAt", now},
            {"title", note.title}};
  if (note.changes) {
    meta["changes"] = true;
    meta["marker"] = note.marker;
  }
  // With room for the version's hash, which is known once the version is kept.
  if (meta.dump(-1, ' ', false, Json::error_handler_t::replace).size() + 96 >= kMaxNoteBytes) {
    return refused("its title or path is too long");
  }

  const std::lock_guard lock(drafts_mutex());
  std::error_code error;
  fs::create_directories(drafts_dir(data_dir), error);
  if (error) return refused("the drafts folder cannot be made: " + error.message());
  const fs::path target = draft_file(data_dir, note.page);
  const bool first = !fs::exists(target, error);
  if (first && draft_files(data_dir).size() >= kMaxDrafts) {
    return refused("the drafts store is full (" + std::to_string(kMaxDrafts) + " pages' typing is kept there)");
  }
  if (superseded(data_dir, note, first)) return {};
  // Nothing of a refused request stays: the pictures it brought go again.
  const fs::path folder = pictures_folder(data_dir, note.page);
  auto added = keep_pictures(folder, pictures);
  if (!added) return refused(added.error());
  const auto refuse = [&](std::string message) -> std::expected<void, std::string> {
    remove_pictures(folder, *added);
    return std::unexpected(std::move(message));
  };
  if (note.changes) {
    for (const std::string& name : draft_picture_names(document, note.marker)) {
      if (!valid_page_id(name) || !fs::exists(folder / name, error)) return refuse(std::string(kDraftPictureMissing));
    }
  }
  // The version the page's kept draft relied on until now, which may be needed no more.
  std::optional<Json> kept_note;
  if (!first) kept_note = read_note(target);
  const std::set<std::string> was_used{kept_note ? note_hash(*kept_note) : std::string()};
  std::error_code size_error;
  const std::uint64_t kept_bytes = first ? 0 : fs::file_size(target, size_error);
  const std::int64_t incoming = static_cast<std::int64_t>(document.size() + kMaxNoteBytes / 64) -
                                static_cast<std::int64_t>(size_error ? 0 : kept_bytes);
  std::string hash;
  if (needs_base(note)) {
    auto version = keep_version(data_dir, note, incoming);
    if (!version) return refuse(std::move(version.error()));
    hash = std::move(*version);
    meta["baseHash"] = hash;
  } else if (auto room = make_room(data_dir, incoming, ""); !room) {
    return refuse(std::move(room.error()));
  }
  std::string text = meta.dump(-1, ' ', false, Json::error_handler_t::replace);
  text += '\n';
  text += document;
  auto written = replace_file_locked(target, sibling_with_extension(target, "draft.tmp"), text);
  if (!written) {
    remove_unused_versions(data_dir, {hash});
    return refuse("Could not keep the typing: " + written.error().cause);
  }
  remove_unused_versions(data_dir, was_used);
  remove_page_bases(data_dir, note.page, std::nullopt);
  return {};
}

std::expected<void, std::string> discard_draft(const fs::path& data_dir, std::string_view page) {
  if (!valid_page_id(page)) return std::unexpected(std::string("Could not discard the typing: the page's id is not allowed"));
  if (data_dir.empty()) return {};
  const std::lock_guard lock(drafts_mutex());
  const fs::path file = draft_file(data_dir, page);
  const auto note = read_note(file);
  if (note) {
    const Json revision = note->value("revision", Json());
    if (revision.is_number_unsigned()) {
      (void)replace_file_locked(discarded_file(data_dir, page), sibling_with_extension(discarded_file(data_dir, page), "tmp"),
                                revision.dump());
    }
  }
  std::error_code error;
  fs::remove(file, error);
  if (error) return std::unexpected("Could not discard the typing: " + error.message());
  if (note) remove_unused_versions(data_dir, {note_hash(*note)});
  remove_page_bases(data_dir, page, std::nullopt);
  fs::remove_all(pictures_folder(data_dir, page), error);
  if (error) return std::unexpected("Could not discard the typing's pictures: " + error.message());
  return {};
}

std::string list_drafts(const fs::path& data_dir) {
  Json list = Json::array();
  if (data_dir.empty()) return list.dump();
  const std::lock_guard lock(drafts_mutex());
  std::map<fs::path, std::optional<std::string>> hashes;
  for (const fs::path& file : draft_files(data_dir)) {
    auto note = read_note(file);
    if (!note) continue;
    const Json path = note->value("path", Json());
    Json entry{{"page", file.stem().string()},
               {"path", path.is_string() ? path : Json()},
               {"title", note->value("title", Json()).is_string() ? (*note)["title"] : Json("")},
               {"savedAt", (*note)["savedAt"]},
               {"baseStamp", note->value("baseStamp", Json()).is_string() ? (*note)["baseStamp"] : Json("")},
               {"earlierRun", note->value("run", Json()) != Json(run_id())},
               {"fileStamp", nullptr},
               {"fileModified", nullptr},
               {"lacks", lacking_parts(data_dir, file.stem().string(), *note, hashes)}};
    if (path.is_string()) {
      const fs::path project(path.get<std::string>());
      if (auto stamp = project_file_stamp(project)) entry["fileStamp"] = *stamp;
      if (auto modified = modified_ms(project)) entry["fileModified"] = *modified;
    }
    list.push_back(std::move(entry));
  }
  std::sort(list.begin(), list.end(),
            [](const Json& a, const Json& b) { return a["savedAt"].get<std::uint64_t>() > b["savedAt"].get<std::uint64_t>(); });
  return list.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::expected<ReadDraft, std::string> read_draft(const fs::path& data_dir, std::string_view page) {
  const auto failed = [](const std::string& cause) { return std::unexpected("Could not read the typing: " + cause); };
  if (!valid_page_id(page)) return failed("the page's id is not allowed");
  if (data_dir.empty()) return failed("App data dir unavailable");
  const fs::path file = draft_file(data_dir, page);
  const auto note = read_note(file);
  if (!note) return failed("the draft is missing or incomplete");
  const bool changes = note->value("changes", false);
  const BasePlan plan = base_plan(data_dir, page, *note);

  // What reading, putting together and answering hold at once: the draft and its pictures, the
  // file they go with and its pictures as data URLs, the whole document, its JSON answer.
  std::error_code error;
  const std::uint64_t draft_bytes = fs::file_size(file, error);
  std::uint64_t bytes = error ? 0 : draft_bytes;
  if (changes) bytes += folder_bytes(pictures_folder(data_dir, page));
  // The file's part, from what its archive holds (its central directory), not its size.
  std::uint64_t project_held = 0;
  for (const fs::path& candidate : plan.candidates) {
    if (const auto size = measure_project_file(candidate)) project_held = std::max(project_held, project_load_held_bytes(*size));
  }
  ReadDraft read;
  read.hold = reserve_answer_bytes(bytes * 3 + project_held);

  auto whole = whole_draft(data_dir, page, *note, changes ? base_document(plan) : std::nullopt, plan.cause);
  if (!whole) return failed(whole.error());
  read.document = std::move(*whole);
  return read;
}

void remove_draft_leftovers(const fs::path& data_dir, std::chrono::seconds age) {
  if (data_dir.empty()) return;
  const std::lock_guard lock(drafts_mutex());
  const auto before = fs::file_time_type::clock::now() - age;
  const auto in_use = versions_in_use(data_dir);
  std::error_code error;
  std::vector<fs::path> leftovers;
  for (fs::directory_iterator it(drafts_dir(data_dir), error), end; !error && it != end; it.increment(error)) {
    const fs::path& entry = it->path();
    std::error_code time_error;
    const auto written = fs::last_write_time(entry, time_error);
    if (time_error || written > before) continue;
    const std::string name = entry.filename().string();
    const std::string page = name.substr(0, name.find('.'));
    if (entry.extension() == kSuffix && valid_page_id(entry.stem().string())) continue;
    const bool is_base = name.find(kBaseInfix) != std::string::npos;
    const bool is_version = entry.extension() == kVersionSuffix || entry.extension() == kLetGoSuffix;
    if ((is_base && kept_page_base(data_dir, page) != entry) || (is_version && !in_use.contains(entry.stem().string())) ||
        (entry.extension() == ".pictures" && !fs::exists(draft_file(data_dir, page), time_error)) ||
        entry.extension() == ".discarded" ||
        entry.extension() == ".tmp") {
      leftovers.push_back(entry);
    }
  }
  for (const fs::path& entry : leftovers) fs::remove_all(entry, error);
}

void set_draft_store_bound_for_testing(std::uint64_t bytes) { g_store_bound.store(bytes); }

}  // namespace folivra
