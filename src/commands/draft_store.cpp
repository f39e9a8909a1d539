#include "commands/draft_store.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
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

// The project file as the page last opened or saved it, kept for the draft of changes made on
// it: the chapters the draft does not carry are read from here, whatever became of the file
// since. Named after the stamp of that version; at most one is kept a page, beside its draft.
constexpr std::string_view kBaseInfix = ".base-";
fs::path base_file(const fs::path& data_dir, std::string_view page, std::string_view stamp) {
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

std::expected<void, std::string> keep_base(const fs::path& data_dir, const DraftNote& note) {
  const fs::path base = base_file(data_dir, note.page, note.base_stamp);
  std::error_code error;
  if (fs::exists(base, error)) return {};
  const fs::path project(*note.path);
  const auto unchanged = [&] { return project_file_stamp(project) == note.base_stamp; };
  if (!unchanged()) return std::unexpected(std::string(kDraftBaseChanged));
  const std::uint64_t size = fs::file_size(project, error);
  if (error || size > kMaxProjectFileBytes) return refused("its project file is too large to keep beside it");
  const fs::path temp = sibling_with_extension(base, "tmp");
  fs::copy_file(project, temp, fs::copy_options::overwrite_existing, error);
  // A save that replaced the file while it was copied may have given a mix of both.
  if (error || !unchanged()) {
    fs::remove(temp, error);
    return error ? refused("its project file could not be kept: " + error.message()) : std::unexpected(std::string(kDraftBaseChanged));
  }
  fs::rename(temp, base, error);
  if (error) {
    fs::remove(temp, error);
    return refused("its project file could not be kept: " + error.message());
  }
  return {};
}

// Every kept version of the page's file but `keep` (none: all of them).
void remove_bases(const fs::path& data_dir, std::string_view page, const std::optional<fs::path>& keep) {
  const std::string prefix = std::string(page) + std::string(kBaseInfix);
  std::error_code error;
  std::vector<fs::path> found;
  for (fs::directory_iterator it(drafts_dir(data_dir), error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(prefix) && (!keep || it->path() != *keep)) found.push_back(it->path());
  }
  for (const fs::path& file : found) fs::remove(file, error);
}

// The version of the file that the page's kept draft relies on, if any.
std::optional<fs::path> kept_base(const fs::path& data_dir, std::string_view page) {
  const auto note = read_note(draft_file(data_dir, page));
  const Json stamp = note ? note->value("baseStamp", Json()) : Json();
  if (!stamp.is_string() || stamp.get_ref<const std::string&>().empty()) return std::nullopt;
  return base_file(data_dir, page, stamp.get<std::string>());
}

// Where the chapters a draft of changes does not carry come from: the version of the file kept
// with it, else the file itself while it is still that version; none when neither is there.
std::optional<fs::path> draft_base(const fs::path& data_dir, std::string_view page, const Json& note) {
  const Json path = note.value("path", Json());
  const Json stamp = note.value("baseStamp", Json());
  if (!note.value("changes", false) || !path.is_string()) return std::nullopt;
  const fs::path project(path.get<std::string>());
  std::error_code error;
  // A page that knew no version of its file has only the file as it is.
  if (!stamp.is_string() || stamp.get_ref<const std::string&>().empty()) {
    return fs::is_regular_file(project, error) ? std::optional(project) : std::nullopt;
  }
  const fs::path kept = base_file(data_dir, page, stamp.get<std::string>());
  if (fs::is_regular_file(kept, error)) return kept;
  if (project_file_stamp(project) == stamp.get<std::string>()) return project;
  return std::nullopt;
}

// The draft's document as the page had it (see read_draft), of a draft whose note is `note`.
std::expected<std::string, std::string> whole_draft(const fs::path& data_dir, std::string_view page, const Json& note,
                                                    const std::optional<fs::path>& base) {
  auto text = read_whole_file(draft_file(data_dir, page), kMaxDraftBytes);
  if (!text) return std::unexpected(text.error());
  const std::size_t end = text->find('\n');
  if (end == std::string::npos) return std::unexpected("the draft is incomplete");
  text->erase(0, end + 1);
  if (!note.value("changes", false)) return std::move(*text);
  return assemble_draft(*text, note.value("marker", std::string()), base, pictures_folder(data_dir, page), page_picture);
}

// What of the page's book its draft cannot give back, by name, when that is known without
// reading a whole book: a draft of changes whose file is neither kept nor the same any more.
Json lacking_parts(const fs::path& data_dir, std::string_view page, const Json& note) {
  const Json stamp = note.value("baseStamp", Json());
  if (!note.value("changes", false) || !note.value("path", Json()).is_string() || !stamp.is_string() ||
      stamp.get_ref<const std::string&>().empty() || draft_base(data_dir, page, note)) {
    return Json::array();
  }
  auto whole = whole_draft(data_dir, page, note, std::nullopt);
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
  std::string text = meta.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (text.size() >= kMaxNoteBytes) return refused("its title or path is too long");
  text += '\n';
  text += document;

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
  if (needs_base(note)) {
    if (auto base = keep_base(data_dir, note); !base) return refuse(std::move(base.error()));
  }
  auto written = replace_file_locked(target, sibling_with_extension(target, "draft.tmp"), text);
  if (!written) {
    remove_bases(data_dir, note.page, kept_base(data_dir, note.page));
    return refuse("Could not keep the typing: " + written.error().cause);
  }
  remove_bases(data_dir, note.page, needs_base(note) ? std::optional(base_file(data_dir, note.page, note.base_stamp)) : std::nullopt);
  return {};
}

std::expected<void, std::string> discard_draft(const fs::path& data_dir, std::string_view page) {
  if (!valid_page_id(page)) return std::unexpected(std::string("Could not discard the typing: the page's id is not allowed"));
  if (data_dir.empty()) return {};
  const std::lock_guard lock(drafts_mutex());
  const fs::path file = draft_file(data_dir, page);
  if (const auto note = read_note(file)) {
    const Json revision = note->value("revision", Json());
    if (revision.is_number_unsigned()) {
      (void)replace_file_locked(discarded_file(data_dir, page), sibling_with_extension(discarded_file(data_dir, page), "tmp"),
                                revision.dump());
    }
  }
  std::error_code error;
  fs::remove(file, error);
  if (error) return std::unexpected("Could not discard the typing: " + error.message());
  remove_bases(data_dir, page, std::nullopt);
  fs::remove_all(pictures_folder(data_dir, page), error);
  if (error) return std::unexpected("Could not discard the typing's pictures: " + error.message());
  return {};
}

std::string list_drafts(const fs::path& data_dir) {
  Json list = Json::array();
  if (data_dir.empty()) return list.dump();
  const std::lock_guard lock(drafts_mutex());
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
               {"lacks", lacking_parts(data_dir, file.stem().string(), *note)}};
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
  const std::optional<fs::path> project = draft_base(data_dir, page, *note);

  // What reading, putting together and answering hold at once: the draft and its pictures, the
  // file they go with and its pictures as data URLs, the whole document, its JSON answer.
  std::error_code error;
  const std::uint64_t draft_bytes = fs::file_size(file, error);
  std::uint64_t bytes = error ? 0 : draft_bytes;
  if (changes) bytes += folder_bytes(pictures_folder(data_dir, page));
  // The file's part, from what its archive holds (its central directory), not its size.
  std::uint64_t project_held = 0;
  if (project) {
    if (const auto size = measure_project_file(*project)) project_held = project_load_held_bytes(*size);
  }
  ReadDraft read;
  read.hold = reserve_answer_bytes(bytes * 3 + project_held);

  auto whole = whole_draft(data_dir, page, *note, project);
  if (!whole) return failed(whole.error());
  read.document = std::move(*whole);
  return read;
}

void remove_draft_leftovers(const fs::path& data_dir, std::chrono::seconds age) {
  if (data_dir.empty()) return;
  const std::lock_guard lock(drafts_mutex());
  const auto before = fs::file_time_type::clock::now() - age;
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
    if ((is_base && kept_base(data_dir, page) != entry) ||
        (entry.extension() == ".pictures" && !fs::exists(draft_file(data_dir, page), time_error)) ||
        entry.extension() == ".discarded" ||
        entry.extension() == ".tmp") {
      leftovers.push_back(entry);
    }
  }
  for (const fs::path& entry : leftovers) fs::remove_all(entry, error);
}

}  // namespace folivra
