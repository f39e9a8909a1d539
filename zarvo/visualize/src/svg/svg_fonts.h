#pragma once

// The fonts SVG text is drawn with: a private fontconfig set made of the engine's own font
// folder only, never the system's font list. Each family list (the document's text settings)
// gets its own font map, in which those families back up every family an SVG asks for.

#include <span>

#include "zarvo/utils/str.h"

typedef struct _PangoFontMap PangoFontMap;

namespace zarvo::svg {

// A font map for the families (shared; the caller owns one reference); without an installed
// font folder it holds no fonts at all. Null only when fontconfig fails.
PangoFontMap* font_map_for(std::span<const Str> families);

// Makes a font map the current thread's default (the SVG renderer lays out text with it) for
// as long as it lives.
class ScopedFontMap {
 public:
  explicit ScopedFontMap(PangoFontMap* map);
  ~ScopedFontMap();
  ScopedFontMap(const ScopedFontMap&) = delete;
  ScopedFontMap& operator=(const ScopedFontMap&) = delete;

 private:
  bool active_ = false;
};

}  // namespace zarvo::svg
