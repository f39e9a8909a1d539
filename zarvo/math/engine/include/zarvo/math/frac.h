#pragma once

// Fractions and binomials: a laid-out numerator stacked over a laid-out denominator by the
// math font's fraction constants, the bar's centre on the math axis; a binomial has no bar and
// stands between parentheses stretched to its height.

#include <span>
#include <vector>

#include "zarvo/math/math_context.h"
#include "zarvo/math/math_fragment.h"

namespace zarvo::math {

// The fragments of a fraction (one frame fragment) or a binomial (left parenthesis, frame,
// right parenthesis). `style` is the fraction's own (its size picks the display or the text
// constants, its fill draws the bar); `num` and `den` are the parts already laid out in their
// smaller sizes.
std::vector<MathFragment> stack_fraction(const MathFont& font, const GlyphStyle& style, const Frame& num,
                                         const Frame& den, bool binomial, Span span);

// The math layout of `math.frac`: the numerator one size smaller, the denominator also cramped.
SourceResult<void> layout_frac_math(const Content& element, MathContext& ctx, const StyleChain& styles);
// The math layout of `math.binom`: the upper part over the lower ones in parentheses.
SourceResult<void> layout_binom_math(const Content& element, MathContext& ctx, const StyleChain& styles);
// A fraction or, with several lower parts joined by commas, a binomial.
SourceResult<void> layout_frac(MathContext& ctx, const StyleChain& styles, const Content& num,
                               std::span<const Content> denoms, bool binomial, Span span);

}  // namespace zarvo::math
