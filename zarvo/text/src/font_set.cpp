#include "zarvo/text/font_set.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <system_error>

#include "font_internal.h"

namespace zarvo {
namespace {

// Font files beyond this size are refused rather than read into memory.
constexpr std::uintmax_t kMaxFontFileBytes = std::uintmax_t{256} << 20;

bool is_font_file(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext == ".ttf" || ext == ".otf" || ext == ".ttc" || ext == ".otc";
}

std::optional<std::string> read_file(const std::filesystem::path& path, std::string& error) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) {
    error = ec.message();
    return std::nullopt;
  }
  if (size > kMaxFontFileBytes) {
    error = "the file is larger than 256 MiB";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  std::string data(static_cast<std::size_t>(size), '\0');
  if (!in || !in.read(data.data(), static_cast<std::streamsize>(data.size()))) {
    error = "the file cannot be read";
    return std::nullopt;
  }
  return data;
}

}  // namespace

struct FontSet::State {
  struct Face {
    std::size_t source;  // index into sources
    std::uint32_t index;
    FontInfo info;
  };
  struct Source {
    std::filesystem::path path;  // empty for data given in memory
    std::optional<Bytes> data;   // read when first needed
    std::optional<Hash128> data_digest;  // data->digest(), when known beforehand
  };

  std::vector<Source> sources;
  std::vector<Face> faces;
  FontBook book;

  mutable std::mutex mutex;  // guards the lazily filled parts below and Source::data
  mutable std::vector<std::optional<Font>> fonts;
  mutable std::vector<bool> failed;
  // Whether fonts[i] is loaded: set once, after it, and then read without the lock (the fonts
  // are asked for by every layout thread, glyph run after glyph run). The set is filled before
  // it is shared, so the lists keep their places while it is read.
  mutable std::unique_ptr<std::atomic<bool>[]> loaded;

  // Files the faces of one source; returns the warnings.
  std::vector<std::string> add_source(Source source, std::string_view data, std::string_view origin) {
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
    failed.assign(faces.size(), false);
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
    auto data = read_file(file, error);
    if (!data) {
      warnings.push_back(file.string() + ": " + error);
      continue;
    }
    // The bytes are dropped again: the font is read anew when it is first used.
    auto w = state_->add_source({file, std::nullopt, std::nullopt}, *data, file.string());
    warnings.insert(warnings.end(), w.begin(), w.end());
  }
  state_->rebuild_book();
  return warnings;
}

std::vector<std::string> FontSet::add_file(const std::filesystem::path& file) {
  std::string error;
  auto data = read_file(file, error);
  if (!data) return {file.string() + ": " + error};
  Bytes bytes = Bytes::adopt(std::move(*data));
  auto warnings = state_->add_source({file, bytes, std::nullopt}, bytes.view(), file.string());
  state_->rebuild_book();
  return warnings;
}

std::vector<std::string> FontSet::add_data(Bytes data, std::string_view origin) {
  const std::string_view view = data.view();
  auto warnings = state_->add_source({{}, data, std::nullopt}, view, origin);
  state_->rebuild_book();
  return warnings;
}

void FontSet::add_described(std::vector<DescribedFace> faces) {
  State& s = *state_;
  for (DescribedFace& face : faces) {
    s.faces.push_back({s.sources.size(), face.index, std::move(face.info)});
    s.sources.push_back({{}, std::move(face.data), face.data_digest});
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
  State::Source& source = s.sources[face.source];
  if (!source.data) {
    std::string error;
    auto data = read_file(source.path, error);
    if (!data) {
      s.failed[index] = true;
      return std::nullopt;
    }
    source.data = Bytes::adopt(std::move(*data));
  }
  auto font = font_load_with_digest(*source.data, face.index, source.data_digest);
  if (!font) {
    s.failed[index] = true;
    return std::nullopt;
  }
  s.fonts[index] = std::move(*font);
  s.loaded[index].store(true, std::memory_order_release);
  return s.fonts[index];
}

}  // namespace zarvo
