#include "svg/svg_fonts.h"

#include <mutex>
#include <string>
#include <vector>

#include "svg/svg_libs.h"
#include "zarvo/utils/hash.h"
#include "zarvo/visualize/image.h"

namespace zarvo {

namespace {

std::mutex dir_mutex;
std::string& font_dir() {
  static std::string dir;
  return dir;
}

// Few distinct family lists occur in a run; the maps are kept, a handful at most.
constexpr std::size_t kMaxMaps = 8;
struct CachedMap {
  Hash128 key;
  PangoFontMap* map;
};
std::vector<CachedMap>& maps() {
  static std::vector<CachedMap> list;
  return list;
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
  xml += "<match target=\"pattern\"><edit name=\"family\" mode=\"append_last\">";
  for (const Str& f : families) xml += "<string>" + xml_escape(f.view()) + "</string>";
  xml += "</edit></match></fontconfig>";
  if (!families.empty())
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

void install_svg_font_directory(std::string path) {
  const std::lock_guard lock(dir_mutex);
  font_dir() = std::move(path);
  if (maps().empty()) return;  // nothing made yet: no reason to load the libraries
  const svg::SvgLibs& lib = **svg::svg_libs();  // loaded, since the maps were made with it
  for (const CachedMap& m : maps()) lib.g_object_unref(m.map);
  maps().clear();
}

namespace svg {

PangoFontMap* font_map_for(const SvgLibs& lib, std::span<const Str> families) {
  const std::lock_guard lock(dir_mutex);
  Hasher h;
  h.write_size(families.size());
  for (const Str& f : families) h.write_str(f.view());
  const Hash128 key = h.finish();
  for (const CachedMap& m : maps())
    if (m.key == key) return static_cast<PangoFontMap*>(lib.object_ref(m.map));
  PangoFontMap* map = make_map(lib, font_dir(), families);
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
