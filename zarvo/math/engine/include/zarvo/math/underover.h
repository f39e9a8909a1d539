#pragma once

// Lines, braces and brackets over and under a formula: a rule placed by the font's bar
// constants, or a brace or bracket stretched to the body's width with an optional annotation
// beyond it.

#include <optional>
#include <vector>

#include "zarvo/layout/fixed_alignment.h"
#include "zarvo/math/math_context.h"
#include "zarvo/math/math_row.h"

namespace zarvo::math {

enum class UnderOver : std::uint8_t { Under, Over };

// The body (laid out, cramped over and not under) with a rule above or below; the result keeps
// the body's class.
FrameFragment set_bar(const MathFont& font, const GlyphStyle& style, const MathFragment& body, UnderOver position,
                      Span span);

// Rows stacked top to bottom, each line (rows are cut at their line breaks) placed by the
// alignment with `gap` between lines; the baseline is that of the line with `baseline_index`
// (none when there is no such line). `side` is how the lines meet their shared alignment points.
Frame stack_math_rows(const std::vector<MathRow>& rows, FixedAlignment align, Abs gap, std::size_t baseline_index,
                      AlignmentSide side = AlignmentSide::Right);

// A brace or bracket `glyph` stretched to the body's width, with the annotation (laid out
// cramped one script size smaller) beyond it, 0.25 em between the parts. `cls` is the
// result's class: the body's when it is one fragment, else Normal.
FrameFragment set_spreader(const MathFont& font, const GlyphStyle& style, const MathFragment& body,
                           const std::optional<MathRow>& annotation, char32_t glyph, UnderOver position, MathClass cls,
                           Span span);

// The math layouts of the math `underline` and `overline` (a rule; the body cramped under an
// overline) and of the braces and brackets (the annotation in subscript style).
SourceResult<void> layout_underline_math(const Content& element, MathContext& ctx, const StyleChain& styles);
SourceResult<void> layout_overline_math(const Content& element, MathContext& ctx, const StyleChain& styles);
SourceResult<void> layout_underbrace_math(const Content& element, MathContext& ctx, const StyleChain& styles);
SourceResult<void> layout_overbrace_math(const Content& element, MathContext& ctx, const StyleChain& styles);
SourceResult<void> layout_underbracket_math(const Content& element, MathContext& ctx, const StyleChain& styles);
SourceResult<void> layout_overbracket_math(const Content& element, MathContext& ctx, const StyleChain& styles);

}  // namespace zarvo::math
