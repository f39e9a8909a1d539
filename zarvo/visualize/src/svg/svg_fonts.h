#pragma once

// The fonts SVG text is drawn with: a private fontconfig set made of the compile's fonts only,
// never the system's font list. Each font set and family list (the document's text settings)
// gets its own font map, in which those families back up every family an SVG asks for. The
// maps are used by one thread at a time, whichever map it is.

#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "zarvo/utils/str.h"

typedef struct _PangoFontMap PangoFontMap;

namespace zarvo {
struct SvgFontSource;
}

namespace zarvo::svg {

struct SvgLibs;

// A font map of the source's fonts of the families an SVG names and of the `families` that
// back up every other family, in order (shared; the caller owns one reference); without a
// source it holds no fonts at all. Null only when fontconfig fails.
PangoFontMap* font_map_for(const SvgLibs& lib, std::span<const Str> families, std::span<const Str> named,
                           const SvgFontSource* source);

// The font families an SVG document names (font-family attributes and style properties),
// lower-cased, in order, each once.
std::vector<Str> svg_font_families(std::string_view svg);

// Drops a reference to a map of font_map_for (null: nothing), under the maps' lock.
void release_font_map(const SvgLibs& lib, PangoFontMap* map);

// Makes a font map the current thread's default (the SVG renderer lays out text with it) for
// as long as it lives, holding the maps' lock: text is drawn by one thread at a time.
class ScopedFontMap {
 public:
  ScopedFontMap(const SvgLibs& lib, PangoFontMap* map);
  ~ScopedFontMap();
  ScopedFontMap(const ScopedFontMap&) = delete;
  ScopedFontMap& operator=(const ScopedFontMap&) = delete;

 private:
  std::unique_lock<std::mutex> lock_;
  const SvgLibs* lib_ = nullptr;  // set while the map is the default
};

}  // namespace zarvo::svg
