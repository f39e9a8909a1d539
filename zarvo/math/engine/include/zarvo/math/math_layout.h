#pragma once

// The math layout of content: show rules, sequences and styled content, spaces, line breaks,
// spacing, text and boxes become fragments; an element with a math layout of its own is handed
// to it; anything else is laid out as an ordinary frame.
//
// An element's math layout is one `layout_*` routine per construct, each in the file of its
// construct, and the table in math_layouts.cpp maps the element kind to it. A routine lays
// its children out with `layout_into_math_row` / `layout_into_math_fragment` (under the
// styles it gives them) and appends what it makes with `math_context_push`; it returns the
// first error of a child unchanged. The element's descriptor carries the math-layout
// capability, so that the element written outside an equation is wrapped in one.

#include "zarvo/math/math_context.h"

namespace zarvo::math {

using MathLayout = SourceResult<void> (*)(const Content& element, MathContext& ctx, const StyleChain& styles);

// The routine of the element's kind, or null when it has none.
MathLayout math_layout_of(const Content& element) noexcept;

SourceResult<void> layout_math_content(const Content& content, MathContext& ctx, const StyleChain& styles);

// One text element in math: a single character as a glyph of the math font (a large operator
// grown in display size), a number as a row of glyphs, other text through paragraph layout.
// The fragment joins the context's list where it is made (a formula's glyphs are most of its
// fragments, and a fragment is large to move).
SourceResult<void> layout_math_text(MathContext& ctx, const Content& text, const StyleChain& styles);

}  // namespace zarvo::math
