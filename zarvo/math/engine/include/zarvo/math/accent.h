#pragma once

// An accent mark over a base: a combining mark of the math font stretched along the base and
// placed so that the accent attachment points of mark and base line up, as low as the font's
// accent base height lets it sit.

#include "zarvo/math/math_context.h"
#include "zarvo/math/math_fragment.h"
#include "zarvo/math/rel_size.h"

namespace zarvo::math {

// `base` is laid out cramped; `size` is relative to its width. The item is as wide as the base
// (a wider mark reaches past it) and keeps the base's class, italics correction, accent
// attachment, base ascent and text-like flag, but not its limits.
FrameFragment set_accent(const MathFont& font, const GlyphStyle& style, MathFragment base, char32_t accent,
                         RelSize size, Span span);

// The math layout of `accent`: the base cramped, the mark in the accent's own size.
SourceResult<void> layout_accent_math(const Content& element, MathContext& ctx, const StyleChain& styles);

}  // namespace zarvo::math
