#pragma once

// The text each glyph of a line stands for when the text is copied out of the document.
// Shaping gives each glyph its cluster, and a cluster drawn with several glyphs (a letter with
// its marks, a letter and an accent placed apart from it) gives its text to its last glyph
// only, the others taking their characters from the font: a mark the font's character map
// does not know would then carry the whole cluster again, and a letter drawn beside it copy out
// twice. Here the cluster's text is shared out among its glyphs, once.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "shaping.h"

namespace zarvo {

// Absolute byte offsets into the paragraph text, as the glyphs' clusters are.
struct GlyphTextRange {
  std::uint32_t start = 0, end = 0;
  // The glyph took what its cluster's other glyphs left, while another glyph of the cluster
  // stands for nothing (a vowel drawn in pieces): it begins a text item of its own, where the
  // PDF writer can give it the face's own glyph of that text to copy out.
  bool takes_rest = false;
};

// For each glyph, the text it stands for. A glyph alone in its cluster stands for the cluster.
// Of a cluster's glyphs, each stands for the character that its font's character map gives it
// (the first such character left); the first glyph left without one stands for the rest (the
// last, where the others are marks and it is not); a
// character that no glyph stands for goes with the one before it (or after it). Any other
// glyph of the cluster stands for nothing of the text (an empty range, for which the font's own
// character counts). `text` starts at `base` in the paragraph text.
std::vector<GlyphTextRange> glyph_text_ranges(std::span<const RunGlyph> glyphs, std::string_view text, std::uint32_t base);

}  // namespace zarvo
