#pragma once

// Fonts used by text and the glyphs each shows, as the text writer records them for font
// embedding.

#include <map>
#include <string>
#include <vector>

#include "context.h"
#include "zarvo/text/font.h"

namespace zarvo::pdf {

struct FontKey {
  Font font;
  bool operator==(const FontKey& o) const { return font == o.font; }
  Hash128 hash() const {
    Hasher h;
    font.hash_into(h);
    return h.finish();
  }
};

// Per font (by remapper index): glyph id -> the text it stands for at its first use.
using GlyphSet = std::map<std::uint16_t, std::string>;

struct FontResources {
  Remapper<FontKey> map;
  std::vector<GlyphSet> glyph_sets;

  std::size_t insert(const Font& font) {
    const std::size_t i = map.insert(FontKey{font});
    if (glyph_sets.size() <= i) glyph_sets.resize(i + 1);
    return i;
  }
};

// The code a glyph is written under: its CID in a CID-keyed CFF font, else its id.
std::uint16_t glyph_cid(const Font& font, std::uint16_t glyph);

}  // namespace zarvo::pdf
