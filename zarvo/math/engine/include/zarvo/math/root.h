#pragma once

// Radicals: a radical sign stretched to the height of the laid-out radicand, a rule over the
// radicand that continues the top of the sign, and an optional index in the crook of the sign,
// all placed by the math font's radical constants.

#include "zarvo/math/math_context.h"
#include "zarvo/math/math_fragment.h"

namespace zarvo::math {

// `style` is the radical's own (its size picks the display gap, its fill draws the rule); the
// radicand was laid out cramped in that size, the index in script-script size.
FrameFragment set_radical(const MathFont& font, const GlyphStyle& style, const Frame& radicand, const Frame* index,
                          Span span);

// The math layout of `math.root`: the radicand cramped in the root's size, the index (its own,
// else the styles') in script-script size.
SourceResult<void> layout_root_math(const Content& element, MathContext& ctx, const StyleChain& styles);
SourceResult<void> layout_root(MathContext& ctx, const StyleChain& styles, const std::optional<Content>& index,
                               const Content& radicand, Span span);

}  // namespace zarvo::math
