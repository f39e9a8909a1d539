#pragma once

// Fractions and binomials: a laid-out numerator stacked over a laid-out denominator by the
// math font's fraction constants, the bar's centre on the math axis; a binomial has no bar and
// stands between parentheses stretched to its height.

#include <vector>

#include "zarvo/math/math_fragment.h"

namespace zarvo::math {

// The fragments of a fraction (one frame fragment) or a binomial (left parenthesis, frame,
// right parenthesis). `style` is the fraction's own (its size picks the display or the text
// constants, its fill draws the bar); `num` and `den` are the parts already laid out in their
// smaller sizes.
std::vector<MathFragment> stack_fraction(const MathFont& font, const GlyphStyle& style, const Frame& num,
                                         const Frame& den, bool binomial, Span span);

}  // namespace zarvo::math
