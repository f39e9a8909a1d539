#pragma once

// Scripts and limits around a base: pre- and post-scripts shifted by the math font's script
// constants, top and bottom attachments set above and below the base as limits.

#include <array>
#include <optional>

#include "zarvo/math/math_context.h"
#include "zarvo/math/math_fragment.h"

namespace zarvo::math {

// The six attachment places in this order: top-left, top, top-right, bottom-left, bottom,
// bottom-right.
enum AttachSlot : std::size_t { kTopLeft, kTop, kTopRight, kBottomLeft, kBottom, kBottomRight };
using Attachments = std::array<std::optional<MathFragment>, 6>;

// Whether the top and bottom attachments of a base go above and below it (limits) in a math
// size: a glyph, stretched glyph or frame whose limits are Always, or Display in display size.
bool limits_active(const MathFragment& base, MathSize size);

// Places the attachments around the base. Without limits a top (bottom) attachment moves to
// the top-right (bottom-right) place when that is free. `style` is the base's (its size and
// `cramped` pick the constants); the result has the base's class.
FrameFragment layout_attachments(const MathFont& font, const GlyphStyle& style, bool cramped, const MathFragment& base,
                                 Attachments slots);

// The character that draws a group of one to four primes (U+2032 to U+2034, U+2057); none for
// other counts, which are set as single primes at half-width steps.
std::optional<char32_t> grouped_prime(std::uint64_t count);

// `count` single primes (0, or 5 and more) at half-width steps: a frame (count + 1) halves of a
// prime wide.
FrameFragment set_primes(const GlyphStyle& style, const MathFragment& prime, std::uint64_t count);

// The math layouts of `math.attach` (the attachments before, above, after and below a base,
// superscripts one script size smaller, subscripts also cramped) and `math.primes`.
SourceResult<void> layout_attach_math(const Content& element, MathContext& ctx, const StyleChain& styles);
SourceResult<void> layout_primes_math(const Content& element, MathContext& ctx, const StyleChain& styles);
// The math layouts of `math.limits` and `math.scripts`: the body with its attachments forced
// above and below (in inline equations too unless `inline` is off) or to its right.
SourceResult<void> layout_limits_math(const Content& element, MathContext& ctx, const StyleChain& styles);
SourceResult<void> layout_scripts_math(const Content& element, MathContext& ctx, const StyleChain& styles);

}  // namespace zarvo::math
