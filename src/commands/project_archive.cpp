#include "commands/project_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <set>
#include <utility>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "commands/image_store.h"
#include "commands/project_damage.h"
#include "lib/json_limits.h"
#include "lib/sha256.h"
#include "lib/uuid.h"

namespace folivra {
namespace {

using Json = nlohmann::json;  // std::map objects: members in ascending byte order

constexpr std::string_view kProjectEntry = "project.json";
constexpr std::string_view kChapterPrefix = "chapters/";
constexpr std::string_view kChapterSuffix = ".json";
constexpr std::string_view kImagePrefix = "images/";
constexpr std::string_view kFormatVersion = "1.0.0";
constexpr std::string_view kNotValid = "File is not a valid .bookproject: ";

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

// The refusal of a load whose document, as the page receives it, would come to `bytes`.
std::optional<std::string> too_large_to_open(std::uint64_t bytes) {
  if (bytes <= kMaxLoadedDocumentBytes) return std::nullopt;
  return "Project too large to open: its chapters and pictures come to " + mib(bytes + (1u << 20) - 1) +
         ", more than the " + mib(kMaxLoadedDocumentBytes) + " that a save can carry";
}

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
  zip_uint16_t method = ZIP_CM_STORE;  // how its data is packed
  bool encrypted = false;
};

// Packing methods by name, for saying which one an entry uses when this reader lacks it.
constexpr std::pair<zip_uint16_t, std::string_view> kPackingMethods[] = {
    {ZIP_CM_SHRINK, "Shrink"},   {ZIP_CM_IMPLODE, "Implode"}, {ZIP_CM_DEFLATE64, "Deflate64"},
    {ZIP_CM_BZIP2, "bzip2"},     {ZIP_CM_LZMA, "LZMA"},       {ZIP_CM_LZMA2, "LZMA2"},
    {ZIP_CM_XZ, "XZ"},           {93, "Zstandard"},           {ZIP_CM_PPMD, "PPMd"}};

// Why an entry's data cannot be read at all, however sound it is: a packing method or an
// encryption that this reader lacks. None when the reader can unpack it.
std::optional<std::string> unreadable_packing(const EntryInfo& entry) {
  if (entry.encrypted) return std::string("it is encrypted, which this app does not support");
  if (zip_compression_method_supported(entry.method, 0) != 0) return std::nullopt;
  std::string method = "method " + std::to_string(entry.method);
  for (const auto& [code, name] : kPackingMethods) {
    if (code == entry.method) method = name;
  }
  return "it is packed with " + method + ", a packing method that this app does not support";
}

// The entries of an opened archive as its central directory gives them, checked before any is
// read: their number, their names, the sizes that a load reads (counted in `budget`) and the
// document it answers.
struct EntryTable {
  std::vector<EntryInfo> entries;
  ArchiveContentSize size;
};
std::expected<EntryTable, std::string> read_entry_table(zip_t* zip, ArchiveBudget& budget) {
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  if (count < 0 || static_cast<zip_uint64_t>(count) > kMaxArchiveEntries) {
    return std::unexpected(std::string(kNotValid) + ArchiveBudget::entries_cause());
  }
  EntryTable table;
  table.entries.reserve(static_cast<std::size_t>(count));
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    zip_stat_t stat;
    if (zip_stat_index(zip, i, 0, &stat) != 0 || (stat.valid & ZIP_STAT_NAME) == 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
      return std::unexpected("ZIP read error: " + std::string(zip_strerror(zip)));
    }
    if (is_unsafe_entry_name(stat.name)) return std::unexpected(std::string(kNotValid) + "unsafe entry name " + json_quoted(stat.name));
    EntryInfo entry{stat.name, classify_entry(stat.name), stat.size};
    if ((stat.valid & ZIP_STAT_COMP_METHOD) != 0) entry.method = stat.comp_method;
    entry.encrypted = (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE;
    if (entry.kind != EntryKind::Ignored) {
      // Within the budget, no sum below can overflow.
      if (auto refused = budget.add_entry(entry.name, entry.size)) return std::unexpected("ZIP read error: " + *refused);
      if (entry.kind == EntryKind::Image) {
        table.size.pictures += entry.size;
        const auto mime = mime_for_extension(entry.name.substr(entry.name.rfind('.') + 1));
        table.size.document += data_url_size(mime.value_or("image/webp"), entry.size);
      } else {
        table.size.document += entry.size;
      }
    }
    table.entries.push_back(std::move(entry));
  }
  if (auto refused = too_large_to_open(table.size.document)) return std::unexpected(*refused);
  return table;
}

// Reads an entry whole, never beyond its declared size or the per-entry limit, so an
// archive that lies about its sizes still cannot make the load hold more than the limit.
// What came out of an entry whose read failed is left in `partial`, when given: a checksum that
// does not match is only found once all of its data has come.
std::expected<std::string, std::string> read_entry(zip_file_t* file, zip_uint64_t declared, std::string* partial = nullptr) {
  std::string out;
  out.reserve(declared);
  const auto failed = [&](std::string cause) {
    if (partial) *partial = std::move(out);
    return std::unexpected(std::move(cause));
  };
  char chunk[65536];
  while (true) {
    const zip_int64_t n = zip_fread(file, chunk, sizeof chunk);
    if (n < 0) return failed(zip_file_strerror(file));
    if (n == 0) break;
    if (out.size() + static_cast<zip_uint64_t>(n) > declared) return failed("entry holds more data than its declared size");
    out.append(chunk, static_cast<std::size_t>(n));
  }
  if (out.size() != declared) return failed("entry holds less data than its declared size");
  return out;
}

// The chapter id that an entry's name carries ("chapters/<id>.json"), for a chapter whose own
// record cannot tell it.
std::string chapter_id_of_entry(std::string_view name) {
  name.remove_prefix(kChapterPrefix.size());
  name.remove_suffix(kChapterSuffix.size());
  return std::string(name);
}

std::string json_kind(const Json& value) {
  switch (value.type()) {
    case Json::value_t::array: return "a list";
    case Json::value_t::string: return "a text";
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a truth value";
    default: return "a number";
  }
}

}  // namespace

std::expected<ArchiveContentSize, std::string> measure_project_file(const std::filesystem::path& path) {
  ArchiveContentSize size;
  // Opened as a load reads it: without waiting on a FIFO, and only a regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return size;
  struct stat info{};
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (regular) size.file = static_cast<std::uint64_t>(info.st_size);
  // A file too large to read is refused by the read, before anything else.
  const int flags = ::fcntl(fd, F_GETFL);
  if (!regular || size.file == 0 || size.file > kMaxProjectFileBytes || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return size;
  }
  int error = 0;
  ZipPtr zip(zip_fdopen(fd, 0, &error));  // read-only; owns the descriptor from here on
  if (!zip) {
    ::close(fd);
    return size;
  }
  ArchiveBudget budget;
  auto table = read_entry_table(zip.get(), budget);
  if (!table) return std::unexpected(std::move(table.error()));
  table->size.file = size.file;
  return table->size;
}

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

std::expected<std::string, std::string> encode_project_archive(std::string_view document, DamagedCopy damaged_copy) {
  // 1-4: the document, its chapters taken out, the format version set.
  auto parsed = parse_json(document);
  if (!parsed) return std::unexpected("Invalid project data: " + parsed.error());
  Json& project = *parsed;
  if (!project.is_object() || !project.contains("chapters")) return std::unexpected(std::string("Missing `chapters` array"));
  if (project.erase("damagedEntries") > 0 && damaged_copy == DamagedCopy::Refused) {
    return std::unexpected(std::string(kDamagedCopyNotOverFile));
  }
  Json chapters = std::move(project["chapters"]);
  project.erase("chapters");
  if (!chapters.is_array()) return std::unexpected(std::string("`chapters` is not an array"));
  project["appVersion"] = kFormatVersion;
  // A load reads an order naming a chapter the file lacks as a chapter lost: a name the document
  // itself carries no chapter for is left out of the order, so that the file opens whole.
  if (const auto order = project.find("chapterOrder"); order != project.end() && order->is_array()) {
    std::set<std::string, std::less<>> carried;
    for (const Json& chapter : chapters) {
      if (!chapter.is_object()) continue;
      if (const auto id = chapter.find("id"); id != chapter.end() && id->is_string()) carried.insert(id->get<std::string>());
    }
    std::erase_if(order->get_ref<Json::array_t&>(), [&](const Json& id) { return id.is_string() && !carried.contains(id.get_ref<const std::string&>()); });
  }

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
    // A load reads a chapter without its text as damaged.
    const auto content = chapter.find("content");
    if (content == chapter.end() || !content->is_string()) {
      return std::unexpected("Chapter " + json_quoted(id_text) + " has no text: its `content` is not a string");
    }
    auto chapter_text = dump_json(chapter, -1);
    if (!chapter_text) return std::unexpected("Failed to serialize chapter " + id_text + ": " + chapter_text.error());
    texts.push_back(std::move(*chapter_text));
    const std::string name = std::string(kChapterPrefix) + id_text + std::string(kChapterSuffix);
    if (auto refused = budget.add_entry(name, texts.back().size())) return too_large(*refused);
    if (auto refused = budget.add_json(texts.back())) return too_large(*refused);
    const std::uint64_t inlined = inlined_picture_bytes(content->get_ref<const std::string&>(), pictures);
    if (auto refused = budget.add_inlined(inlined)) return too_large(*refused);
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
  ArchiveBudget budget;
  auto table = read_entry_table(zip.get(), budget);
  if (!table) return std::unexpected(std::move(table.error()));
  const std::vector<EntryInfo>& entries = table->entries;
  // The first entry of each name that is read; a later one of the same name should hold the
  // same bytes, and is damage when it does not (one of the two is not what was saved).
  std::map<std::string, std::size_t, std::less<>> first_of_name;
  std::vector<std::pair<std::size_t, std::size_t>> repeats;  // (later entry, first entry)
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Two chapter entries of one name are two records, judged by their ids below.
    if (entries[i].kind == EntryKind::Ignored || entries[i].kind == EntryKind::Chapter) continue;
    const auto [first, fresh] = first_of_name.try_emplace(entries[i].name, i);
    if (!fresh) repeats.emplace_back(i, first->second);
  }
  const auto read_at = [&](std::size_t index, std::string* partial = nullptr) -> std::expected<std::string, std::string> {
    ZipFilePtr file(zip_fopen_index(zip.get(), index, 0));
    if (!file) return std::unexpected(unreadable_packing(entries[index]).value_or(zip_strerror(zip.get())));
    return read_entry(file.get(), entries[index].size, partial);
  };
  std::vector<DamagedEntry> found;

  // 2-4: project.json.
  Json project;
  {
    const auto first = first_of_name.find(kProjectEntry);
    if (first == first_of_name.end()) return std::unexpected(std::string("project.json missing from archive"));
    const std::size_t index = first->second;
    // A file packed otherwise (re-zipped by another program, say) is not one with no settings.
    if (auto unreadable = unreadable_packing(entries[index])) return std::unexpected("Could not read project.json: " + *unreadable);
    ZipFilePtr file(zip_fopen_index(zip.get(), index, 0));
    if (!file) return std::unexpected(std::string("project.json missing from archive"));
    auto text = read_entry(file.get(), entries[index].size);
    if (!text) return std::unexpected("Could not read project.json: " + text.error());
    if (!is_valid_utf8(*text)) return std::unexpected(std::string("Could not read project.json: stream did not contain valid UTF-8"));
    if (auto refused = budget.add_json(*text)) return not_valid(*refused);
    auto parsed = parse_json(*text);
    if (!parsed) return std::unexpected("project.json is not valid JSON: " + parsed.error());
    project = std::move(*parsed);
    for (const auto& [later, earlier] : repeats) {
      if (earlier != index) continue;
      auto again = read_at(later);
      if (!again || *again != *text) {
        found.push_back({DamagedEntry::Kind::Settings, entries[later].name, std::nullopt,
                         "the file holds it twice, the second time otherwise"});
      }
    }
    // The chapters stand without it, and say what they are; a copy opens them with no settings.
    if (!project.is_object()) {
      found.push_back({DamagedEntry::Kind::Settings, std::string(kProjectEntry), std::nullopt,
                       "it holds " + json_kind(project) + ", not the book\u2019s settings"});
      project = Json::object();
    }
  }
  // What a load of another file found damaged is no part of this one.
  project.erase("damagedEntries");

  // 5: every picture, by its name. A saved picture is named by the digest of its bytes: a copy
  // whose bytes do not give it, or that is empty, is not the picture that was saved; of two
  // different copies under one name, the one that gives it is kept, and the file is damaged.
  ImageMap images;
  std::map<std::string, std::size_t, std::less<>> damaged_pictures;  // entry name -> its place in `found`
  const auto is_saved_picture = [](std::string_view name, std::string_view bytes) {
    const auto digest = saved_picture_digest(name);
    return !digest || (!bytes.empty() && *digest == sha256_hex(bytes));
  };
  std::map<std::string_view, std::vector<std::size_t>> later_copies;
  for (const auto& [later, earlier] : repeats) {
    if (entries[later].kind == EntryKind::Image) later_copies[entries[later].name].push_back(later);
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& name = entries[i].name;
    if (entries[i].kind != EntryKind::Image || first_of_name.find(name)->second != i) continue;
    auto first = read_at(i);
    const bool first_is_saved = first && is_saved_picture(name, *first);
    std::optional<std::string> kept;
    bool copies_differ = false;
    for (const std::size_t later : later_copies[name]) {
      auto again = read_at(later);
      if (first && again && *again == *first) continue;
      copies_differ = true;
      if (!first_is_saved && !kept && again && is_saved_picture(name, *again)) kept = std::move(*again);
    }
    if (first_is_saved) kept = std::move(*first);
    std::string cause = !first ? first.error() : first->empty() ? "it is empty" : "its bytes are not those of the picture saved under its name";
    if (copies_differ) cause = "the file holds two different pictures under its name";
    if (copies_differ || !kept) {
      damaged_pictures.emplace(name, found.size());
      found.push_back({DamagedEntry::Kind::Picture, name, std::nullopt, std::move(cause)});
    }
    if (kept) images.emplace(name, std::move(*kept));
  }

  // 6: chapters, keyed by the id in their JSON. A record that cannot be read, is not a chapter,
  // has no id or no text is damage; so is a second, different record with the id of another.
  BookOutline outline;
  std::map<std::string, Json, std::less<>> by_id;
  std::map<std::string, std::string, std::less<>> entry_of_id;  // the entry each kept chapter came from
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].kind != EntryKind::Chapter) continue;
    const std::string& name = entries[i].name;
    const auto damage = [&](std::string cause, std::string id) {
      found.push_back({DamagedEntry::Kind::Chapter, name, std::move(id), std::move(cause)});
    };
    std::string partial;
    auto text = read_at(i, &partial);
    if (text && !is_valid_utf8(*text)) text = std::unexpected(std::string("its text is not UTF-8"));
    if (!text) {
      // A record that came out whole though its checksum does not match still tells what the
      // author calls the chapter; it is not opened, since no part of it can be trusted.
      if (partial.size() == entries[i].size && is_valid_utf8(partial)) {
        if (auto record = parse_json(partial); record && record->is_object()) {
          outline.readable.try_emplace(chapter_id_of_entry(name), chapter_facts(*record));
        }
      }
      damage(text.error(), chapter_id_of_entry(name));
      continue;
    }
    if (auto refused = budget.add_json(*text)) return not_valid(*refused);
    auto chapter = parse_json(*text);
    text = std::string();
    if (!chapter) {
      damage("its text is not JSON: " + chapter.error(), chapter_id_of_entry(name));
      continue;
    }
    if (!chapter->is_object()) {
      damage("it holds " + json_kind(*chapter) + ", not a chapter", chapter_id_of_entry(name));
      continue;
    }
    const auto id = chapter->find("id");
    if (id == chapter->end() || !id->is_string()) {
      outline.readable.try_emplace(chapter_id_of_entry(name), chapter_facts(*chapter));
      damage("its record has no id", chapter_id_of_entry(name));
      continue;
    }
    std::string key = id->get<std::string>();
    // Every chapter a save writes carries its text; one without it would open empty.
    if (const auto content = chapter->find("content"); content == chapter->end() || !content->is_string()) {
      outline.readable.try_emplace(key, chapter_facts(*chapter));
      damage(content == chapter->end() ? "its record has no text" : "its text is " + json_kind(*content) + ", not HTML", key);
      continue;
    }
    const auto kept = by_id.find(key);
    if (kept == by_id.end()) {
      outline.readable.insert_or_assign(key, chapter_facts(*chapter));
      entry_of_id.insert_or_assign(key, name);
      by_id.emplace(std::move(key), std::move(*chapter));
      continue;
    }
    if (kept->second == *chapter) continue;  // the same chapter twice loses nothing
    // A save names each chapter's entry by its id: a record under that name is the one saved.
    const bool later_is_saved = chapter_id_of_entry(name) == key && chapter_id_of_entry(entry_of_id[key]) != key;
    const std::string left_out = later_is_saved ? entry_of_id[key] : name;
    if (later_is_saved) {
      outline.readable.insert_or_assign(key, chapter_facts(*chapter));
      entry_of_id[key] = name;
      kept->second = std::move(*chapter);
    }
    found.push_back({DamagedEntry::Kind::Chapter, left_out, key, "the file holds another, different chapter with its id"});
  }

  // 7-8: chapterOrder first, then whatever it did not list. A chapter it names that the file
  // lacks is damage, unless its entry is damaged already.
  std::set<std::string, std::less<>> named_damaged;
  for (const DamagedEntry& d : found) {
    if (d.kind == DamagedEntry::Kind::Chapter && d.chapter) named_damaged.insert(*d.chapter);
  }
  std::vector<std::string> listed_last;  // the ids of the chapters in the order they come back
  if (const auto order = project.find("chapterOrder"); order != project.end() && order->is_array()) {
    std::set<std::string, std::less<>> seen;
    for (const Json& id : *order) {
      if (!id.is_string() || !seen.insert(id.get<std::string>()).second) continue;
      const std::string& key = id.get_ref<const std::string&>();
      outline.order.push_back(key);
      if (by_id.contains(key)) {
        listed_last.push_back(key);
      } else if (!named_damaged.contains(key)) {
        found.push_back({DamagedEntry::Kind::Chapter, std::string(kChapterPrefix) + key + std::string(kChapterSuffix), key,
                         "the file lacks it"});
      }
    }
  }
  {
    const std::set<std::string, std::less<>> listed(listed_last.begin(), listed_last.end());
    for (const auto& [id, chapter] : by_id) {
      if (!listed.contains(id)) listed_last.push_back(id);
    }
  }

  // The pictures of each chapter: the file must hold every one it shows.
  const std::string marker = pictures == LoadedPictures::Apart ? "folivra-picture:" + random_uuid() + "/" : "";
  std::set<std::string, std::less<>> marked;
  Json ordered = Json::array();
  for (const std::string& id : listed_last) {
    Json& chapter = by_id.find(id)->second;
    const auto content = chapter.find("content");
    if (content != chapter.end() && content->is_string()) {
      std::string& html = content->get_ref<std::string&>();
      if (html.find("images/") != std::string::npos) {
        MissingPictures missing = find_missing_project_images(html, images);
        for (std::string& path : missing.paths) {
          if (const auto known = damaged_pictures.find(path); known != damaged_pictures.end()) {
            if (!found[known->second].chapter) found[known->second].chapter = id;
          } else {
            damaged_pictures.emplace(path, found.size());
            found.push_back({DamagedEntry::Kind::Picture, std::move(path), id, "the file lacks it"});
          }
        }
        // A copy opened without the picture keeps no reference to it, which its next save
        // would carry as a picture that no file holds.
        if (!missing.html.empty()) html = std::move(missing.html);
      }
      if (auto refused = budget.add_inlined(inlined_picture_bytes(html, images))) return not_valid(*refused);
      html = pictures == LoadedPictures::Apart ? mark_project_images(html, images, marker, marked)
                                               : inline_project_images(html, images);
    }
    ordered.push_back(std::move(chapter));
  }
  by_id.clear();

  if (!found.empty() && damaged == DamagedEntries::Refuse) return std::unexpected(damaged_entries_message(found, outline));
  // The page's copy of each referenced picture; the member is always set, so that nothing a
  // file holds under that name reaches the page.
  if (pictures == LoadedPictures::Apart) {
    Json urls = Json::object();
    for (const std::string& path : marked) urls[path] = *stored_data_url(path, images);
    project["pictures"] = Json{{"marker", marker}, {"urls", std::move(urls)}};
  }
  images.clear();

  // 9-10.
  project["chapters"] = std::move(ordered);
  if (!found.empty()) project["damagedEntries"] = damaged_entries_json(found, outline);
  auto text = dump_json(project, -1);
  if (!text) return std::unexpected("Failed to serialize loaded project: " + text.error());
  // The page receives the text as a JSON string, each quotation mark and reverse solidus
  // escaped once more (the compact text holds no control character to escape).
  const auto escaped = static_cast<std::uint64_t>(std::count_if(text->begin(), text->end(), [](char c) { return c == '"' || c == '\\'; }));
  if (auto refused = too_large_to_open(text->size() + 2 + escaped)) return std::unexpected(*refused);
  return std::move(*text);
}

}  // namespace folivra
