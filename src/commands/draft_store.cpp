#include "commands/draft_store.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

#include "commands/draft_document.h"
#include "commands/project.h"
#include "lib/answer_budget.h"
#include "lib/file_io.h"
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

// Keeps the pictures a page sends once, each under its name; gives the refusal, if any.
std::optional<std::string> keep_pictures(const fs::path& folder, std::string_view pictures) {
  if (pictures.empty()) return std::nullopt;
  const Json sent = Json::parse(pictures, nullptr, false);
  if (!sent.is_object()) return "its pictures are not readable";
  std::uint64_t total = folder_bytes(folder);
  std::error_code error;
  for (const auto& [name, url] : sent.items()) {
    if (!valid_page_id(name) || !url.is_string() || !url.get_ref<const std::string&>().starts_with("data:image/")) {
      return "a picture it sends is not one";
    }
    const fs::path file = folder / name;
    if (fs::exists(file, error)) continue;
    total += url.get_ref<const std::string&>().size();
    if (total > kMaxDraftBytes) return "its pictures are too large";
    fs::create_directories(folder, error);
    if (error) return "the drafts folder cannot be made: " + error.message();
    auto written = replace_file_locked(file, sibling_with_extension(file, "tmp"), url.get_ref<const std::string&>());
    if (!written) return written.error().cause;
  }
  return std::nullopt;
}

bool valid_marker(std::string_view marker) {
  return !marker.empty() && marker.size() <= 128 && std::all_of(marker.begin(), marker.end(), [](char c) {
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
  // The pictures go first, whatever becomes of this draft: the later ones name them.
  const fs::path folder = pictures_folder(data_dir, note.page);
  if (auto refusal = keep_pictures(folder, pictures)) return refused(*refusal);
  if (note.changes) {
    for (const std::string& name : draft_picture_names(document, note.marker)) {
      if (!valid_page_id(name) || !fs::exists(folder / name, error)) return std::unexpected(std::string(kDraftPictureMissing));
    }
  }
  if (!first) {
    if (auto kept = read_note(target)) {
      const Json revision = kept->value("revision", Json());
      if (revision.is_number_unsigned() && revision.get<std::uint64_t>() > note.revision) return {};
    }
  }
  auto written = replace_file_locked(target, sibling_with_extension(target, "draft.tmp"), text);
  if (!written) return refused(written.error().cause);
  return {};
}

std::expected<void, std::string> discard_draft(const fs::path& data_dir, std::string_view page) {
  if (!valid_page_id(page)) return std::unexpected(std::string("Could not discard the typing: the page's id is not allowed"));
  if (data_dir.empty()) return {};
  const std::lock_guard lock(drafts_mutex());
  std::error_code error;
  fs::remove(draft_file(data_dir, page), error);
  if (error) return std::unexpected("Could not discard the typing: " + error.message());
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
               {"fileModified", nullptr}};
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
  const Json path = note->value("path", Json());
  const std::optional<fs::path> project = changes && path.is_string() ? std::optional(fs::path(path.get<std::string>())) : std::nullopt;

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

  auto text = read_whole_file(file, kMaxDraftBytes);
  if (!text) return failed(text.error());
  const std::size_t end = text->find('\n');
  if (end == std::string::npos) return failed("the draft is incomplete");
  text->erase(0, end + 1);
  if (!changes) {
    read.document = std::move(*text);
    return read;
  }
  auto whole = assemble_draft(*text, note->value("marker", std::string()), project, pictures_folder(data_dir, page), page_picture);
  if (!whole) return failed(whole.error());
  read.document = std::move(*whole);
  return read;
}

}  // namespace folivra
