#pragma once

// A laid-out body between a pair of delimiters that grow with it: the body centred on the math
// axis, the delimiters stretched a little taller than the body and centred on the axis too.
// Matrices, vectors and case distinctions end this way.

#include <optional>
#include <vector>

#include "zarvo/math/math_fragment.h"

namespace zarvo::math {

// The height of the math axis above the baseline at a font size (0 when the font's constants
// do not reach it).
Abs math_axis_height(const MathFont& font, Abs font_size);

// Centres a stretched glyph on the math axis at its own font size.
void centre_on_axis(const MathFont& font, VariantFragment& glyph);

// The fragments left delimiter (when given), body, right delimiter (when given). The
// delimiters are asked for 110 % of the body's height and may fall short of that by 0.1 em;
// they keep the class of their characters.
std::vector<MathFragment> layout_delimiters(const MathFont& font, const GlyphStyle& style, Frame body,
                                            std::optional<char32_t> left, std::optional<char32_t> right, Span span);

}  // namespace zarvo::math
