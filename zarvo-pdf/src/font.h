#pragma once

// Fonts used by text and the glyphs each shows, as the text writer records them for font
// embedding.

#include <map>
#include <optional>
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
  // Per font, one bit per glyph id already in its set (a quick test before the map).
  std::vector<std::vector<std::uint64_t>> seen;
  // The last font inserted, so that runs of one font skip the remapper.
  std::optional<Font> last_font;
  std::size_t last_index = 0;

  std::size_t insert(const Font& font) {
    if (last_font && Font::ptr_eq(*last_font, font)) return last_index;
    const std::size_t i = map.insert(FontKey{font});
    if (glyph_sets.size() <= i) {
      glyph_sets.resize(i + 1);
      seen.resize(i + 1, std::vector<std::uint64_t>(65536 / 64, 0));
    }
    last_font = font;
    last_index = i;
    return i;
  }
  // Marks the glyph as seen; true when it was new.
  bool mark(std::size_t font, std::uint16_t glyph) {
    std::uint64_t& word = seen[font][glyph >> 6];
    const std::uint64_t bit = std::uint64_t{1} << (glyph & 63);
    if (word & bit) return false;
    word |= bit;
    return true;
  }
};

// The code a glyph is written under: its CID in a CID-keyed CFF font, else its id.
std::uint16_t glyph_cid(const Font& font, std::uint16_t glyph);

}  // namespace zarvo::pdf
