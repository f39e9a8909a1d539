#include "zarvo/text/font_set.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include "font_internal.h"

namespace zarvo {
namespace {

// Font files beyond this size are refused rather than mapped.
constexpr std::uintmax_t kMaxFontFileBytes = std::uintmax_t{256} << 20;

bool is_font_file(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext == ".ttf" || ext == ".otf" || ext == ".ttc" || ext == ".otc";
}

// Font files are mapped read-only, once per process, and kept for its whole life, as the faces
// compiled into the program are: describing a file's faces then reads only their tables, a
// face's use later only what that use reads, and the pages are the system's file cache, never
// copies. A file is mapped anew only when its size or time of change differs (the old mapping
// stays valid for the fonts made from it).
struct FileMapping {
  std::uint64_t size = 0;
  std::int64_t changed_ns = 0;
  std::string_view bytes;
};

std::optional<Bytes> map_file(const std::filesystem::path& path, std::string& error) {
  static std::mutex mutex;
  static std::map<std::string, std::vector<FileMapping>, std::less<>> mapped;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = fd < 0 ? std::generic_category().message(errno) : "the file cannot be read";
    if (fd >= 0) ::close(fd);
    return std::nullopt;
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  const std::int64_t changed_ns = std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
  if (size > kMaxFontFileBytes || size == 0) {
    ::close(fd);
    if (size == 0) return Bytes();
    error = "the file is larger than 256 MiB";
    return std::nullopt;
  }
  const std::lock_guard lock(mutex);
  std::vector<FileMapping>& known = mapped[path.string()];
  for (const FileMapping& m : known) {
    if (m.size == size && m.changed_ns == changed_ns) {
      ::close(fd);
      return Bytes::from_static(m.bytes);
    }
  }
  void* at = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);  // the mapping outlives the descriptor
  if (at == MAP_FAILED) {
    error = "the file cannot be mapped";
    return std::nullopt;
  }
  known.push_back({size, changed_ns, std::string_view(static_cast<const char*>(at), static_cast<std::size_t>(size))});
  return Bytes::from_static(known.back().bytes);
}

}  // namespace

struct FontSet::State {
  struct Face {
    std::size_t source;  // index into sources
    std::uint32_t index;
    FontInfo info;
  };
  struct Source {
    Bytes data;  // a file's mapping, or data given in memory
    std::optional<Hash128> data_digest;  // data.digest(), when known beforehand
    std::string origin;  // the file, or what names data given in memory
  };

  std::vector<Source> sources;
  std::vector<Face> faces;
  FontBook book;

  mutable std::mutex mutex;  // guards the lazily filled parts below
  mutable std::vector<std::optional<Font>> fonts;
  mutable std::vector<std::optional<std::string>> failed;  // why a face could not be loaded
  // Whether fonts[i] is loaded: set once, after it, and then read without the lock (the fonts
  // are asked for by every layout thread, glyph run after glyph run). The set is filled before
  // it is shared, so the lists keep their places while it is read.
  mutable std::unique_ptr<std::atomic<bool>[]> loaded;

  // Files the faces of one source; returns the warnings.
  std::vector<std::string> add_source(Source source) {
    const std::string_view data = source.data.view();
    const std::string_view origin = source.origin;
    std::vector<std::string> warnings;
    const std::size_t id = sources.size();
    const std::uint32_t count = font_face_count(data);
    std::size_t added = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
      // Offsets of a collection take four bytes each: a larger count is a damaged header.
      if (i > 0 && 12 + std::uint64_t{4} * i >= data.size()) break;
      auto info = font_info_of(data, i);
      if (!info) {
        warnings.push_back(std::string(origin) + (count > 1 ? " (face " + std::to_string(i) + ")" : "") + ": " +
                           info.error());
        continue;
      }
      faces.push_back({id, i, std::move(*info)});
      ++added;
    }
    if (added > 0) sources.push_back(std::move(source));
    return warnings;
  }

  void rebuild_book() {
    book = FontBook();
    for (const Face& f : faces) book.push(f.info);
    for (const auto& [alias, family] : kFontFamilyAliases) book.alias(alias, family);
    fonts.assign(faces.size(), std::nullopt);
    failed.assign(faces.size(), std::nullopt);
    loaded = std::make_unique<std::atomic<bool>[]>(faces.size());
  }
};

FontSet::FontSet() : state_(std::make_unique<State>()) {}
FontSet::FontSet(FontSet&&) noexcept = default;
FontSet& FontSet::operator=(FontSet&&) noexcept = default;
FontSet::~FontSet() = default;

std::vector<std::string> FontSet::add_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  std::filesystem::recursive_directory_iterator it(dir, std::filesystem::directory_options::skip_permission_denied, ec);
  if (ec) return {dir.string() + ": " + ec.message()};
  for (const std::filesystem::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    if (it->is_regular_file(ec) && is_font_file(it->path())) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  std::vector<std::string> warnings;
  for (const auto& file : files) {
    std::string error;
    auto data = map_file(file, error);
    if (!data) {
      warnings.push_back(file.string() + ": " + error);
      continue;
    }
    auto w = state_->add_source({*data, std::nullopt, file.string()});
    warnings.insert(warnings.end(), w.begin(), w.end());
  }
  state_->rebuild_book();
  return warnings;
}

std::vector<std::string> FontSet::add_file(const std::filesystem::path& file) {
  std::string error;
  auto data = map_file(file, error);
  if (!data) return {file.string() + ": " + error};
  auto warnings = state_->add_source({*data, std::nullopt, file.string()});
  state_->rebuild_book();
  return warnings;
}

std::vector<std::string> FontSet::add_data(Bytes data, std::string_view origin) {
  auto warnings = state_->add_source({std::move(data), std::nullopt, std::string(origin)});
  state_->rebuild_book();
  return warnings;
}

void FontSet::add_described(std::vector<DescribedFace> faces) {
  State& s = *state_;
  for (DescribedFace& face : faces) {
    s.faces.push_back({s.sources.size(), face.index, std::move(face.info)});
    s.sources.push_back({std::move(face.data), face.data_digest, "font data of family " + face.info.family});
  }
  s.rebuild_book();
}

const FontBook& FontSet::book() const noexcept { return state_->book; }
std::size_t FontSet::size() const noexcept { return state_->faces.size(); }

std::optional<Font> FontSet::font(std::size_t index) const {
  State& s = *state_;
  if (index >= s.faces.size()) return std::nullopt;
  if (s.loaded[index].load(std::memory_order_acquire)) return s.fonts[index];
  std::lock_guard lock(s.mutex);
  if (s.fonts[index]) return s.fonts[index];
  if (s.failed[index]) return std::nullopt;
  const State::Face& face = s.faces[index];
  const State::Source& source = s.sources[face.source];
  auto font = font_load_with_digest(source.data, face.index, source.data_digest);
  if (!font) {
    s.failed[index] = font.error();
    return std::nullopt;
  }
  s.fonts[index] = std::move(*font);
  s.loaded[index].store(true, std::memory_order_release);
  return s.fonts[index];
}

std::optional<std::string> FontSet::load_problem(std::size_t index) const {
  const State& s = *state_;
  if (index >= s.faces.size()) return std::nullopt;
  std::lock_guard lock(s.mutex);
  if (!s.failed[index]) return std::nullopt;
  const State::Face& face = s.faces[index];
  const State::Source& source = s.sources[face.source];
  const bool collection = font_face_count(source.data.view()) > 1;
  return "font file \"" + source.origin + "\"" + (collection ? " (face " + std::to_string(face.index) + ")" : "") +
         " is left out: " + *s.failed[index];
}

}  // namespace zarvo
