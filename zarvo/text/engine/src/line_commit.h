#pragma once

// Lines into frames: visual order, hanging punctuation, justification, fractional space, the
// common baseline; and the paragraph's fragment with its first and last two lines together.

#include <vector>

#include "par_line.h"

namespace zarvo {

// How far a punctuation character hangs into the margin, as a share of its advance.
double hang_factor(char32_t c) noexcept;

// A shaped run of a committed line as a frame of text items, with the line's justification:
// `ratio` in [-1, 1] of the glyphs' adjustability, `extra` after every justifiable glyph.
// `fonts` gives an empty run its height (none: an empty run has none).
Frame build_shaped_text(const ShapedRun& run, double ratio, Abs extra, const FontSource* fonts = nullptr);

// The line's items in visual order, left to right.
struct VisualItem {
  const InlineItem* item = nullptr;  // a middle item of the paragraph
  const ShapedRun* run = nullptr;    // or a text run (middle or materialised edge)
};

// `index` counts the paragraph's lines from 0 (it decides the line's indent).
SourceResult<Frame> commit_line(Engine& engine, const PreparedPar& par, const ParLine& line, Abs width, Abs full,
                                bool shrink, const FontSource* fonts = nullptr, std::size_t index = 0);
SourceResult<Fragment> finalize_paragraph(Engine& engine, const PreparedPar& par, const std::vector<ParLine>& lines,
                                          Size region, bool expand, bool shrink, const FontSource* fonts = nullptr);

}  // namespace zarvo
