#include "svg/svg_fonts.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "svg/svg_libs.h"
#include "svg/svg_text_spans.h"
#include "zarvo/utils/hash.h"
#include "zarvo/visualize/image.h"

namespace zarvo {

namespace {

std::mutex maps_mutex;

// Few distinct font sets and family lists occur in a run; the maps are kept, a handful at most.
constexpr std::size_t kMaxMaps = 8;
struct CachedMap {
  Hash128 key;
  PangoFontMap* map;
};
std::vector<CachedMap>& maps() {
  static std::vector<CachedMap> list;
  return list;
}

// fontconfig and the text shaper open fonts by path, and the compile's fonts may live in
// memory only: each set is written once per process into a folder of its own, inside a
// private folder (readable by this user only) that is removed when the process ends. Files
// are named by their content and written through a temporary name, so a folder never holds a
// partial font.
class FontFolders {
 public:
  ~FontFolders() {
    std::error_code ec;
    if (!root_.empty()) std::filesystem::remove_all(root_, ec);
  }

  // The folder holding the source's fonts of the families; empty when it cannot be made.
  std::string folder_for(const SvgFontSource& source, std::span<const Str> families) {
    Hasher h;
    h.write_u128(source.key);
    for (const Str& f : families) h.write_str(f.view());
    const std::string name = hex(h.finish());
    if (const auto it = std::find(done_.begin(), done_.end(), name); it != done_.end()) return root_ + "/" + name;
    if (root_.empty() && !make_root()) return {};
    const std::string dir = root_ + "/" + name;
    std::error_code ec;
    std::filesystem::create_directory(dir, ec);
    if (ec) return {};
    std::uint64_t total = 0;
    for (const Bytes& face : source.faces ? source.faces(source.context, families) : std::vector<Bytes>{}) {
      // The host's fonts, not a document's: still, a set beyond any real one is cut off.
      total += face.size();
      if (total > kMaxSetBytes) break;
      const std::string file = dir + "/" + hex(face.digest()) + ".font";
      if (std::filesystem::exists(file, ec)) continue;
      const std::string part = file + ".part";
      {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(face.view().data(), static_cast<std::streamsize>(face.size()));
        if (!out) {
          out.close();
          std::filesystem::remove(part, ec);
          continue;
        }
      }
      std::filesystem::rename(part, file, ec);
      if (ec) std::filesystem::remove(part, ec);
    }
    done_.push_back(name);
    return dir;
  }

 private:
  static constexpr std::uint64_t kMaxSetBytes = std::uint64_t{1} << 30;

  static std::string hex(Hash128 h) {
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(h.hi),
                  static_cast<unsigned long long>(h.lo));
    return text;
  }

  bool make_root() {
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "zarvo-svg-fonts-XXXXXX").string();
    if (ec) return false;
    if (!::mkdtemp(pattern.data())) return false;  // made with mode 0700
    root_ = pattern;
    return true;
  }

  std::string root_;
  std::vector<std::string> done_;
};

FontFolders& folders() {
  static FontFolders f;
  return f;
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

PangoFontMap* make_map(const svg::SvgLibs& lib, const std::string& dir, std::span<const Str> families) {
  FcConfig* config = lib.FcConfigCreate();
  if (!config) return nullptr;
  // No system configuration is read: only the folder, and the document's families appended to
  // every request so that unknown names fall back to them in order.
  std::string xml = "<?xml version=\"1.0\"?><fontconfig>";
  // fontconfig keeps its scan of the folder beside it (it complains when it has nowhere to).
  if (!dir.empty()) xml += "<cachedir>" + xml_escape(dir) + ".cache</cachedir>";
  if (!families.empty()) {
    xml += "<match target=\"pattern\"><edit name=\"family\" mode=\"append_last\">";
    for (const Str& f : families) xml += "<string>" + xml_escape(f.view()) + "</string>";
    xml += "</edit></match>";
  }
  xml += "</fontconfig>";
  lib.FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(xml.c_str()), FcFalse);
  if (!dir.empty()) lib.FcConfigAppFontAddDir(config, reinterpret_cast<const FcChar8*>(dir.c_str()));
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
  const std::lock_guard lock(maps_mutex);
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
  PangoFontMap* map = make_map(lib, source ? folders().folder_for(*source, wanted) : std::string(), families);
  if (!map) return nullptr;
  if (maps().size() >= kMaxMaps) {
    lib.g_object_unref(maps().front().map);
    maps().erase(maps().begin());
  }
  maps().push_back({key, map});
  return static_cast<PangoFontMap*>(lib.object_ref(map));
}

ScopedFontMap::ScopedFontMap(const SvgLibs& lib, PangoFontMap* map) {
  if (!map) return;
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
