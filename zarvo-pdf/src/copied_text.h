#pragma once

// What a reader copies out of a run of glyphs. A reader takes the text of each glyph from the
// font's ToUnicode map, one text per glyph for the whole file, in the order the glyphs are
// drawn. That gives the text back as written where each glyph stands, in drawn order, for the
// next piece of the run's text. It does not for a cluster drawn out of text order (a vowel sign
// drawn before its consonant), for a glyph that stands for none of the text (the second glyph
// a font draws a vowel with, which the map would give a character of the font's own), nor for
// the missing glyph (one glyph for every character that no face has). Such stretches carry
// their text in the content, as marked content with an actual text, which readers copy out in
// place of what the map gives their glyphs.

#include <cstdint>
#include <vector>

#include "zarvo/text/text_item.h"

namespace zarvo::pdf {

// Glyphs [begin, end) of a run copy out as bytes [text_start, text_end) of its text.
struct CopiedText {
  std::uint32_t begin = 0, end = 0;
  std::uint32_t text_start = 0, text_end = 0;
};

// Appends to `out`, in glyph order, the stretches of the run whose text the map would not give
// back; none for a run whose glyphs read as its text. A right-to-left run (clusters drawn from
// the last to the first) is taken as readers reorder it: the glyphs of one cluster may come in
// any order there.
void copied_text_stretches(const TextItem& text, std::vector<CopiedText>& out);

}  // namespace zarvo::pdf
