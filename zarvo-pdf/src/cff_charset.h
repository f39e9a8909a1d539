#pragma once

// The charset of a CID-keyed CFF font: which CID each glyph is written under.

#include <cstdint>
#include <string_view>
#include <vector>

#include "zarvo/text/font.h"

namespace zarvo::pdf {

struct CffCharset {
  std::vector<std::uint16_t> cids;  // by glyph id
  std::uint16_t cid(std::uint16_t glyph) const { return glyph < cids.size() ? cids[glyph] : glyph; }
};

// The charset when the font has a CID-keyed `CFF ` table; null otherwise (and for a table that
// does not parse). Parsed once per font for the process.
const CffCharset* cff_cid_charset(const Font& font);
// The parse itself, for a bare CFF table and a glyph count.
std::optional<CffCharset> parse_cid_charset(std::string_view cff, std::uint32_t glyph_count);

}  // namespace zarvo::pdf
