#include "commands/project_archive.h"

#include <zip.h>

#include <deque>
#include <optional>
#include <set>
#include <utility>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "commands/image_store.h"
#include "lib/json_limits.h"
#include "lib/uuid.h"

namespace folivra {
namespace {

using Json = nlohmann::json;  // std::map objects: members in ascending byte order

constexpr std::string_view kProjectEntry = "project.json";
constexpr std::string_view kChapterPrefix = "chapters/";
constexpr std::string_view kChapterSuffix = ".json";
constexpr std::string_view kImagePrefix = "images/";
constexpr std::string_view kFormatVersion = "1.0.0";

// MS-DOS date 1980-01-01 and time 00:00:00, and mode 100644, on every entry.
constexpr zip_uint16_t kDosDate = 0x0021;
constexpr zip_uint16_t kDosTime = 0x0000;
constexpr zip_uint32_t kUnixMode = 0100644;

// nlohmann prefixes its messages with "[json.exception.<kind>.<n>] "; the rest is the cause.
std::string json_cause(const std::exception& e) {
  std::string_view text = e.what();
  if (text.starts_with("[json.exception.")) {
    const std::size_t end = text.find("] ");
    if (end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return std::string(text);
}

// Refused before parsing: serialising recurses once per level, and every value costs memory.
std::expected<Json, std::string> parse_json(std::string_view text) {
  if (auto fits = check_json_limits(text, kMaxJsonDepth, kMaxJsonValues); !fits) return std::unexpected(fits.error());
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    return std::unexpected(json_cause(e));
  }
}

std::expected<std::string, std::string> dump_json(const Json& value, int indent) {
  try {
    return value.dump(indent);
  } catch (const Json::exception& e) {
    return std::unexpected(json_cause(e));
  }
}

bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t length;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xe0) == 0xc0) {
      length = 2;
      cp = c & 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
      length = 3;
      cp = c & 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
      length = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + length > s.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3f);
    }
    static constexpr std::uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[length] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
    i += length;
  }
  return true;
}

std::string json_quoted(std::string_view text) {
  return Json(std::string(text)).dump(-1, ' ', true, Json::error_handler_t::replace);
}

struct ZipDeleter {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipDeleter>;

struct ZipSourceDeleter {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using ZipSourcePtr = std::unique_ptr<zip_source_t, ZipSourceDeleter>;

struct ZipFileDeleter {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileDeleter>;

std::string zip_error_text(zip_error_t* error) {
  std::string text = zip_error_strerror(error);
  zip_error_fini(error);
  return text;
}

// Builds an archive in memory. Entry data must stay alive until finish().
class ZipWriter {
 public:
  std::expected<void, std::string> open() {
    zip_error_t error;
    zip_error_init(&error);
    buffer_ = ZipSourcePtr(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!buffer_) return std::unexpected("ZIP error: " + zip_error_text(&error));
    archive_ = ZipPtr(zip_open_from_source(buffer_.get(), ZIP_TRUNCATE, &error));
    if (!archive_) return std::unexpected("ZIP error: " + zip_error_text(&error));
    zip_error_fini(&error);
    // The archive now uses the buffer; keep it alive past zip_close for reading back.
    zip_source_keep(buffer_.get());
    return {};
  }

  std::expected<void, std::string> add(std::string_view name, std::string_view data, zip_int32_t method) {
    zip_source_t* source = zip_source_buffer(archive_.get(), data.data(), data.size(), 0);
    if (source == nullptr) return std::unexpected("ZIP error: " + std::string(zip_strerror(archive_.get())));
    // Without ZIP_FL_OVERWRITE a name that is already in the archive is refused.
    const zip_int64_t index = zip_file_add(archive_.get(), std::string(name).c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      return std::unexpected("ZIP error: " + std::string(zip_strerror(archive_.get())));
    }
    const auto i = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive_.get(), i, method, 0) != 0 ||
        zip_file_set_dostime(archive_.get(), i, kDosTime, kDosDate, 0) != 0 ||
        zip_file_set_external_attributes(archive_.get(), i, 0, ZIP_OPSYS_UNIX, kUnixMode << 16) != 0) {
      return std::unexpected("ZIP write error: " + std::string(zip_strerror(archive_.get())));
    }
    return {};
  }

  std::expected<std::string, std::string> finish() {
    if (zip_close(archive_.get()) != 0) {
      return std::unexpected("ZIP finish error: " + std::string(zip_strerror(archive_.get())));
    }
    (void)archive_.release();  // zip_close freed it
    zip_source_t* source = buffer_.get();
    zip_stat_t stat;
    if (zip_source_stat(source, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0 || zip_source_open(source) != 0) {
      return std::unexpected("ZIP finish error: " + std::string(zip_error_strerror(zip_source_error(source))));
    }
    std::string bytes(stat.size, '\0');
    const zip_int64_t read = zip_source_read(source, bytes.data(), bytes.size());
    zip_source_close(source);
    if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size) {
      return std::unexpected("ZIP finish error: " + std::string(zip_error_strerror(zip_source_error(source))));
    }
    return bytes;
  }

 private:
  ZipSourcePtr buffer_;
  ZipPtr archive_;
};

enum class EntryKind { Project, Chapter, Image, Ignored };

// Names that could reach outside a folder if anything ever extracted the archive: such a
// file is refused as a whole, whatever the entry is.
bool is_unsafe_entry_name(std::string_view name) {
  if (name.empty() || name.front() == '/') return true;
  if (name.size() >= 2 && name[1] == ':') return true;  // a drive letter
  for (char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '\\' || b < 0x20 || b == 0x7f) return true;
  }
  for (std::size_t start = 0;;) {
    const std::size_t slash = name.find('/', start);
    if (name.substr(start, slash == std::string_view::npos ? name.npos : slash - start) == "..") return true;
    if (slash == std::string_view::npos) return false;
    start = slash + 1;
  }
}

// Entries that are none of the three kinds (written by another version, or by hand) are
// ignored: never read, never extracted.
EntryKind classify_entry(std::string_view name) {
  if (name == kProjectEntry) return EntryKind::Project;
  if (name.ends_with('/')) return EntryKind::Ignored;  // a folder
  if (name.starts_with(kChapterPrefix) && name.ends_with(kChapterSuffix) &&
      name.size() > kChapterPrefix.size() + kChapterSuffix.size()) {
    return EntryKind::Chapter;
  }
  if (name.starts_with(kImagePrefix) && name.size() > kImagePrefix.size()) return EntryKind::Image;
  return EntryKind::Ignored;
}

std::string mib(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// The bounds of a load, counted as an archive is read or, on save, as it is built from the
// same texts, so that both sides judge an archive alike. Each step gives the cause of a
// refusal; the caller adds its own prefix.
class ArchiveBudget {
 public:
  std::optional<std::string> add_entry(std::string_view name, std::uint64_t bytes) {
    if (++entries_ > kMaxArchiveEntries) return entries_cause();
    if (bytes > kMaxEntryBytes) return "entry " + json_quoted(name) + " expands to more than " + mib(kMaxEntryBytes);
    bytes_ += bytes;
    if (bytes_ > kMaxArchiveBytes) return "the archive expands to more than " + mib(kMaxArchiveBytes);
    return std::nullopt;
  }

  static std::string entries_cause() { return "more than " + std::to_string(kMaxArchiveEntries) + " entries"; }

  // Counts the values of one JSON text against the load's total. The depth is the
  // caller's: a chapter nested too deeply is only unparsable, not a reason to refuse.
  std::optional<std::string> add_json(std::string_view text) {
    values_ += measure_json(text, kMaxJsonValues).values;
    if (values_ > kMaxJsonValues) return json_values_cause(kMaxJsonValues);
    return std::nullopt;
  }

  // The data URL text that inlining a chapter's pictures adds.
  std::optional<std::string> add_inlined(std::uint64_t bytes) {
    inlined_ += bytes;
    if (inlined_ > kMaxInlinedPictureBytes) {
      return "its pictures expand to more than " + mib(kMaxInlinedPictureBytes) + " as data URLs in the chapters";
    }
    return std::nullopt;
  }

 private:
  std::uint64_t entries_ = 0;
  std::uint64_t bytes_ = 0;
  std::uint64_t values_ = 0;
  std::uint64_t inlined_ = 0;
};

struct EntryInfo {
  std::string name;
  EntryKind kind;
  zip_uint64_t size;  // uncompressed size as declared by the archive
};

// Reads an entry whole, never beyond its declared size or the per-entry limit, so an
// archive that lies about its sizes still cannot make the load hold more than the limit.
std::expected<std::string, std::string> read_entry(zip_file_t* file, zip_uint64_t declared) {
  std::string out;
  out.reserve(declared);
  char chunk[65536];
  while (true) {
    const zip_int64_t n = zip_fread(file, chunk, sizeof chunk);
    if (n < 0) return std::unexpected(std::string(zip_file_strerror(file)));
    if (n == 0) break;
    if (out.size() + static_cast<zip_uint64_t>(n) > declared) {
      return std::unexpected(std::string("entry holds more data than its declared size"));
    }
    out.append(chunk, static_cast<std::size_t>(n));
  }
  if (out.size() != declared) return std::unexpected(std::string("entry holds less data than its declared size"));
  return out;
}

// The chapter id that an entry's name carries ("chapters/<id>.json"); its JSON cannot be read.
std::string chapter_id_of_entry(std::string_view name) {
  name.remove_prefix(kChapterPrefix.size());
  name.remove_suffix(kChapterSuffix.size());
  return std::string(name);
}

// Names the chapter by its id and, when the chapter order lists it, by its place in the book.
std::string damaged_chapter_message(const std::string& id, const Json& project, const std::string& cause) {
  std::string place;
  if (project.is_object()) {
    auto order = project.find("chapterOrder");
    if (order != project.end() && order->is_array()) {
      for (std::size_t n = 0; n < order->size(); ++n) {
        if ((*order)[n].is_string() && (*order)[n].get_ref<const std::string&>() == id) {
          place = " (number " + std::to_string(n + 1) + " of " + std::to_string(order->size()) + " in the book)";
          break;
        }
      }
    }
  }
  return std::string(kDamagedChapterPrefix) + json_quoted(id).substr(1) + place +
         " is damaged in this file and could not be read: " + cause;
}

std::string damaged_picture_message(const std::string& name, const std::string& cause) {
  return std::string(kDamagedPicturePrefix) + json_quoted(name).substr(1) +
         " is damaged in this file and could not be read: " + cause;
}

}  // namespace

bool is_safe_chapter_id(std::string_view id) {
  if (id.empty() || id.size() > 200) return false;
  for (char c : id) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7f || c == '\\') return false;
  }
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = id.find('/', start);
    const std::string_view part = id.substr(start, slash == std::string_view::npos ? id.npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

std::expected<std::string, std::string> encode_project_archive(std::string_view document) {
  // 1-4: the document, its chapters taken out, the format version set.
  auto parsed = parse_json(document);
  if (!parsed) return std::unexpected("Invalid project data: " + parsed.error());
  Json& project = *parsed;
  if (!project.is_object() || !project.contains("chapters")) return std::unexpected(std::string("Missing `chapters` array"));
  Json chapters = std::move(project["chapters"]);
  project.erase("chapters");
  if (!chapters.is_array()) return std::unexpected(std::string("`chapters` is not an array"));
  project["appVersion"] = kFormatVersion;

  // 5: pictures out of the chapter HTML, one entry per distinct path.
  ImageMap pictures;
  for (Json& chapter : chapters) {
    if (!chapter.is_object()) continue;
    auto content = chapter.find("content");
    if (content == chapter.end() || !content->is_string()) continue;
    ExtractedHtml extracted = extract_project_images(content->get_ref<const std::string&>());
    *content = std::move(extracted.html);
    for (ExtractedImage& image : extracted.images) pictures.try_emplace(image.path, std::move(image.bytes));
  }

  // 6-10: the archive. Serialised texts live in a deque so their buffers never move. Every
  // entry is counted as a load will count it, and a document that the load would refuse is
  // refused here, before anything is written.
  ArchiveBudget budget;
  const auto too_large = [](const std::string& cause) { return std::unexpected("Project too large to save: " + cause); };
  std::deque<std::string> texts;
  ZipWriter zip;
  if (auto opened = zip.open(); !opened) return std::unexpected(opened.error());

  auto project_text = dump_json(project, 2);
  if (!project_text) return std::unexpected("Failed to serialize project.json: " + project_text.error());
  texts.push_back(std::move(*project_text));
  if (auto refused = budget.add_entry(kProjectEntry, texts.back().size())) return too_large(*refused);
  if (auto refused = budget.add_json(texts.back())) return too_large(*refused);
  if (auto added = zip.add(kProjectEntry, texts.back(), ZIP_CM_DEFLATE); !added) return std::unexpected(added.error());

  for (const Json& chapter : chapters) {
    const Json* id = nullptr;
    if (chapter.is_object()) {
      auto it = chapter.find("id");
      if (it != chapter.end() && it->is_string()) id = &*it;
    }
    if (id == nullptr) return std::unexpected(std::string("Chapter is missing `id`"));
    const std::string& id_text = id->get_ref<const std::string&>();
    if (!is_safe_chapter_id(id_text)) {
      return std::unexpected("Chapter `id` cannot name an archive entry: " + json_quoted(id_text));
    }
    auto chapter_text = dump_json(chapter, -1);
    if (!chapter_text) return std::unexpected("Failed to serialize chapter " + id_text + ": " + chapter_text.error());
    texts.push_back(std::move(*chapter_text));
    const std::string name = std::string(kChapterPrefix) + id_text + std::string(kChapterSuffix);
    if (auto refused = budget.add_entry(name, texts.back().size())) return too_large(*refused);
    if (auto refused = budget.add_json(texts.back())) return too_large(*refused);
    if (const auto content = chapter.find("content"); content != chapter.end() && content->is_string()) {
      const std::uint64_t inlined = inlined_picture_bytes(content->get_ref<const std::string&>(), pictures);
      if (auto refused = budget.add_inlined(inlined)) return too_large(*refused);
    }
    if (auto added = zip.add(name, texts.back(), ZIP_CM_DEFLATE); !added) return std::unexpected(added.error());
  }

  // std::map iterates in ascending byte order of the paths, that is, by digest.
  for (const auto& [path, bytes] : pictures) {
    if (auto refused = budget.add_entry(path, bytes.size())) return too_large(*refused);
    if (auto added = zip.add(path, bytes, ZIP_CM_STORE); !added) return std::unexpected(added.error());
  }
  auto bytes = zip.finish();
  if (bytes && bytes->size() > kMaxProjectFileBytes) return too_large("the file would be larger than " + mib(kMaxProjectFileBytes));
  return bytes;
}

std::expected<std::string, std::string> decode_project_archive(std::string_view archive, LoadedPictures pictures,
                                                              DamagedEntries damaged) {
  const auto not_valid = [](const std::string& cause) { return std::unexpected("File is not a valid .bookproject: " + cause); };
  // An empty buffer would open as an archive without entries.
  if (archive.empty()) return not_valid("the file is empty");

  // 1: open.
  zip_error_t error;
  zip_error_init(&error);
  ZipSourcePtr source(zip_source_buffer_create(archive.data(), archive.size(), 0, &error));
  if (!source) return not_valid(zip_error_text(&error));
  ZipPtr zip(zip_open_from_source(source.get(), ZIP_RDONLY, &error));
  if (!zip) return not_valid(zip_error_text(&error));
  (void)source.release();  // owned by the archive now
  zip_error_fini(&error);

  // Bounds and names, before anything is read.
  const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  if (count < 0 || static_cast<zip_uint64_t>(count) > kMaxArchiveEntries) return not_valid(ArchiveBudget::entries_cause());
  ArchiveBudget budget;
  std::vector<EntryInfo> entries;
  entries.reserve(static_cast<std::size_t>(count));
  bool have_project = false;
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    zip_stat_t stat;
    if (zip_stat_index(zip.get(), i, 0, &stat) != 0 || (stat.valid & ZIP_STAT_NAME) == 0 ||
        (stat.valid & ZIP_STAT_SIZE) == 0) {
      return std::unexpected("ZIP read error: " + std::string(zip_strerror(zip.get())));
    }
    if (is_unsafe_entry_name(stat.name)) return not_valid("unsafe entry name " + json_quoted(stat.name));
    EntryInfo entry{stat.name, classify_entry(stat.name), stat.size};
    // Only the first "project.json" is read.
    if (entry.kind == EntryKind::Project && std::exchange(have_project, true)) entry.kind = EntryKind::Ignored;
    if (entry.kind != EntryKind::Ignored) {
      if (auto refused = budget.add_entry(entry.name, entry.size)) return std::unexpected("ZIP read error: " + *refused);
    }
    entries.push_back(std::move(entry));
  }

  // 2-4: project.json.
  Json project;
  {
    std::size_t index = entries.size();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].kind == EntryKind::Project) {
        index = i;
        break;
      }
    }
    if (index == entries.size()) return std::unexpected(std::string("project.json missing from archive"));
    ZipFilePtr file(zip_fopen_index(zip.get(), index, 0));
    if (!file) return std::unexpected(std::string("project.json missing from archive"));
    auto text = read_entry(file.get(), entries[index].size);
    if (!text) return std::unexpected("Could not read project.json: " + text.error());
    if (!is_valid_utf8(*text)) return std::unexpected(std::string("Could not read project.json: stream did not contain valid UTF-8"));
    if (auto refused = budget.add_json(*text)) return not_valid(*refused);
    auto parsed = parse_json(*text);
    if (!parsed) return std::unexpected("project.json is not valid JSON: " + parsed.error());
    project = std::move(*parsed);
  }

  // 5: every picture, later entries of the same name replacing earlier ones.
  Json left_out = Json::array();
  ImageMap images;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].kind != EntryKind::Image) continue;
    ZipFilePtr file(zip_fopen_index(zip.get(), i, 0));
    if (!file) return std::unexpected("ZIP read error: " + std::string(zip_strerror(zip.get())));
    auto bytes = read_entry(file.get(), entries[i].size);
    if (!bytes) {
      if (damaged == DamagedEntries::Refuse) return std::unexpected(damaged_picture_message(entries[i].name, bytes.error()));
      left_out.push_back({{"cause", bytes.error()}, {"entry", entries[i].name}});
      continue;
    }
    images.insert_or_assign(entries[i].name, std::move(*bytes));
  }

  // 6: chapters, keyed by the id in their JSON; a later file with the same id wins.
  const std::string marker = pictures == LoadedPictures::Apart ? "folivra-picture:" + random_uuid() + "/" : "";
  std::set<std::string, std::less<>> marked;
  std::map<std::string, Json> by_id;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].kind != EntryKind::Chapter) continue;
    ZipFilePtr file(zip_fopen_index(zip.get(), i, 0));
    if (!file) return std::unexpected("ZIP read error: " + std::string(zip_strerror(zip.get())));
    auto text = read_entry(file.get(), entries[i].size);
    if (text && !is_valid_utf8(*text)) text = std::unexpected(std::string("its text is not UTF-8"));
    if (!text) {
      const std::string id = chapter_id_of_entry(entries[i].name);
      if (damaged == DamagedEntries::Refuse) return std::unexpected(damaged_chapter_message(id, project, text.error()));
      left_out.push_back({{"cause", text.error()}, {"chapter", id}, {"entry", entries[i].name}});
      continue;
    }
    if (auto refused = budget.add_json(*text)) return not_valid(*refused);
    auto chapter = parse_json(*text);
    if (!chapter) continue;
    if (chapter->is_object()) {
      auto content = chapter->find("content");
      if (content != chapter->end() && content->is_string()) {
        const std::string& html = content->get_ref<const std::string&>();
        if (auto refused = budget.add_inlined(inlined_picture_bytes(html, images))) return not_valid(*refused);
        *content = pictures == LoadedPictures::Apart ? mark_project_images(html, images, marker, marked)
                                                      : inline_project_images(html, images);
      }
      auto id = chapter->find("id");
      if (id != chapter->end() && id->is_string()) {
        std::string key = id->get<std::string>();
        by_id.insert_or_assign(std::move(key), std::move(*chapter));
      }
    }
  }
  // The page's copy of each referenced picture; the member is always set, so that nothing a
  // file holds under that name reaches the page.
  if (pictures == LoadedPictures::Apart && project.is_object()) {
    Json urls = Json::object();
    for (const std::string& path : marked) urls[path] = *stored_data_url(path, images);
    project["pictures"] = Json{{"marker", marker}, {"urls", std::move(urls)}};
  }
  images.clear();

  // 7-8: chapterOrder first, then whatever it did not list.
  Json ordered = Json::array();
  if (project.is_object()) {
    auto order = project.find("chapterOrder");
    if (order != project.end() && order->is_array()) {
      for (const Json& id : *order) {
        if (!id.is_string()) continue;
        auto it = by_id.find(id.get_ref<const std::string&>());
        if (it == by_id.end()) continue;
        ordered.push_back(std::move(it->second));
        by_id.erase(it);
      }
    }
  }
  for (auto& [id, chapter] : by_id) ordered.push_back(std::move(chapter));

  // 9-10.
  if (project.is_object()) project["chapters"] = std::move(ordered);
  if (project.is_object() && !left_out.empty()) project["damagedEntries"] = std::move(left_out);
  auto text = dump_json(project, -1);
  if (!text) return std::unexpected("Failed to serialize loaded project: " + text.error());
  return std::move(*text);
}

}  // namespace folivra
