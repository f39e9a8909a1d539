#include "svg/svg_fonts.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "svg/svg_libs.h"
#include "svg/svg_text_spans.h"
#include "zarvo/utils/hash.h"
#include "zarvo/utils/immortal.h"
#include "zarvo/visualize/image.h"

namespace zarvo {

namespace {

// pango's font maps, and the cairo fonts they make, are not safe for two threads at once, and
// a map finalised on one thread tears down fonts another may be drawing with: every use of a
// map, its making and its last release happen under this one lock. Only text takes it; SVG
// drawing without text runs side by side.
std::mutex& font_lock() {
  static Immortal<std::mutex> lock;
  return lock.value;
}

// Few distinct font sets and family lists occur in a run; the maps are kept, a handful at most.
constexpr std::size_t kMaxMaps = 8;
struct CachedMap {
  Hash128 key;
  PangoFontMap* map;
};
std::vector<CachedMap>& maps() {
  static Immortal<std::vector<CachedMap>> list;
  return list.value;
}

// fontconfig and the text shaper open fonts by path, and the compile's fonts may live in
// memory only. Each face is copied once per process into an anonymous memory file, named by
// the path of its descriptor: nothing lands on a disk, and the kernel drops the copies
// whatever way the process ends. The copies are counted against a bound of bytes and files.
class FontFiles {
 public:
  // The paths of the source's faces of the families (as many as the bound allows).
  std::vector<std::string> paths_for(const SvgFontSource& source, std::span<const Str> families) {
    std::vector<std::string> paths;
    if (!source.faces) return paths;
    for (const Bytes& face : source.faces(source.context, families)) {
      const Hash128 digest = face.digest();
      auto it = std::find_if(files_.begin(), files_.end(), [&](const File& f) { return f.digest == digest; });
      if (it == files_.end()) {
        if (files_.size() >= kMaxFiles || bytes_ + face.size() > kMaxBytes) continue;
        std::optional<std::string> path = copy_of(face);
        if (!path) continue;
        bytes_ += face.size();
        it = files_.insert(files_.end(), File{digest, std::move(*path)});
      }
      if (std::find(paths.begin(), paths.end(), it->path) == paths.end()) paths.push_back(it->path);
    }
    return paths;
  }

 private:
  // The host's fonts, not a document's: still, sets beyond any real one are cut off.
  static constexpr std::uint64_t kMaxBytes = std::uint64_t{1} << 30;
  static constexpr std::size_t kMaxFiles = 512;

  struct File {
    Hash128 digest;
    std::string path;
  };

  static std::optional<std::string> copy_of(const Bytes& face) {
    const int fd = ::memfd_create("zarvo-svg-font", MFD_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string_view rest = face.view();
    while (!rest.empty()) {
      const ssize_t n = ::write(fd, rest.data(), rest.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ::close(fd);
        return std::nullopt;
      }
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    // Kept open for the life of the process: the path is valid as long as the descriptor is.
    return "/proc/self/fd/" + std::to_string(fd);
  }

  std::vector<File> files_;
  std::uint64_t bytes_ = 0;
};

FontFiles& font_files() {
  static Immortal<FontFiles> files;
  return files.value;
}

std::string xml_escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

PangoFontMap* make_map(const svg::SvgLibs& lib, std::span<const std::string> files, std::span<const Str> families) {
  FcConfig* config = lib.FcConfigCreate();
  if (!config) return nullptr;
  // No system configuration is read: only the files, and the document's families appended to
  // every request so that unknown names fall back to them in order.
  std::string xml = "<?xml version=\"1.0\"?><fontconfig>";
  if (!families.empty()) {
    xml += "<match target=\"pattern\"><edit name=\"family\" mode=\"append_last\">";
    for (const Str& f : families) xml += "<string>" + xml_escape(f.view()) + "</string>";
    xml += "</edit></match>";
  }
  xml += "</fontconfig>";
  lib.FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(xml.c_str()), FcFalse);
  for (const std::string& file : files) lib.FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str()));
  PangoFontMap* map = lib.pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
  if (!map) {
    lib.FcConfigDestroy(config);
    return nullptr;
  }
  // The map is a fontconfig one (made for FreeType fonts): a plain cast, as the header's
  // checked cast would call into the library by itself.
  lib.pango_fc_font_map_set_config(reinterpret_cast<PangoFcFontMap*>(map), config);
  lib.FcConfigDestroy(config);  // the map holds its own reference
  return map;
}

}  // namespace

namespace svg {

std::vector<Str> svg_font_families(std::string_view svg) {
  constexpr std::size_t kMaxFamilies = 64;
  std::vector<Str> out;
  const auto add = [&](std::string_view name) {
    if (out.size() >= kMaxFamilies) return;
    std::string lower(name);
    for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (std::find_if(out.begin(), out.end(), [&](const Str& s) { return s.view() == lower; }) == out.end())
      out.emplace_back(lower);
  };
  constexpr std::string_view kKey = "font-family";
  for (std::size_t at = svg.find(kKey); at != std::string_view::npos; at = svg.find(kKey, at + kKey.size())) {
    std::size_t i = at + kKey.size();
    while (i < svg.size() && (svg[i] == ' ' || svg[i] == '=' || svg[i] == ':')) ++i;
    // An attribute value ends at its own quote; a style property at ';', '"' or '}'.
    char quote = 0;
    if (i < svg.size() && (svg[i] == '"' || svg[i] == '\'')) quote = svg[i++];
    std::size_t end = i;
    while (end < svg.size() && svg[end] != quote && svg[end] != ';' && svg[end] != '}' && svg[end] != '>' &&
           svg[end] != '\n' && (quote || svg[end] != '"'))
      ++end;
    for (std::string_view name : split_font_families(svg.substr(i, end - i))) add(name);
  }
  return out;
}

PangoFontMap* font_map_for(const SvgLibs& lib, std::span<const Str> families, std::span<const Str> named,
                           const SvgFontSource* source) {
  const std::lock_guard lock(font_lock());
  // The faces of the families the SVG names, then of the document's.
  std::vector<Str> wanted(named.begin(), named.end());
  for (const Str& f : families)
    if (std::find(wanted.begin(), wanted.end(), f) == wanted.end()) wanted.push_back(f);
  Hasher h;
  h.write_u128(source ? source->key : Hash128{});
  h.write_size(families.size());
  for (const Str& f : families) h.write_str(f.view());
  h.write_size(wanted.size());
  for (const Str& f : wanted) h.write_str(f.view());
  const Hash128 key = h.finish();
  for (const CachedMap& m : maps())
    if (m.key == key) return static_cast<PangoFontMap*>(lib.object_ref(m.map));
  const std::vector<std::string> files = source ? font_files().paths_for(*source, wanted) : std::vector<std::string>();
  PangoFontMap* map = make_map(lib, files, families);
  if (!map) return nullptr;
  if (maps().size() >= kMaxMaps) {
    lib.g_object_unref(maps().front().map);
    maps().erase(maps().begin());
  }
  maps().push_back({key, map});
  return static_cast<PangoFontMap*>(lib.object_ref(map));
}

void release_font_map(const SvgLibs& lib, PangoFontMap* map) {
  if (!map) return;
  const std::lock_guard lock(font_lock());
  lib.g_object_unref(map);
}

ScopedFontMap::ScopedFontMap(const SvgLibs& lib, PangoFontMap* map) {
  if (!map) return;
  lock_ = std::unique_lock(font_lock());
  // A pango-cairo map (made by font_map_for); the plain cast calls nothing.
  lib.pango_cairo_font_map_set_default(reinterpret_cast<PangoCairoFontMap*>(map));
  lib_ = &lib;
}

ScopedFontMap::~ScopedFontMap() {
  // The thread goes back to a default made on demand; ours is never left behind.
  if (lib_) lib_->pango_cairo_font_map_set_default(nullptr);
}

}  // namespace svg

}  // namespace zarvo
