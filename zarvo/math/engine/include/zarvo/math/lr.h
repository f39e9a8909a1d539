#pragma once

// Delimiters scaled to what they enclose: the first and last item of a left-right group and
// every middle delimiter inside it grow to the height of the group measured around the math
// axis. Also the text operators, set as one large item whose attachments may become limits.

#include <optional>
#include <vector>

#include "zarvo/math/math_context.h"
#include "zarvo/math/math_fragment.h"
#include "zarvo/math/rel_size.h"

namespace zarvo::math {

// How far a fragment reaches from the math axis, up or down, whichever is more.
Abs axis_extent(const MathFragment& f, Abs axis);

// Stretches a glyph or stretched glyph of class Opening, Closing or Fence vertically to
// `target` (less 0.1 em) and centres it on the axis; a stretched glyph is first drawn afresh
// from its character in `style`. `cls`, when given, becomes the result's class. Anything else
// is left as it is.
void scale_delimiter(const MathFont& font, const GlyphStyle& style, MathFragment& f, Abs target,
                     std::optional<MathClass> cls);

// The body of a left-right group with its delimiters scaled: the first item as an opening and
// the last as a closing delimiter (a lone item keeps its class), the waiting middle delimiters
// as large ones, all to `size` of twice the body's extent around the axis; a weak spacing right after the opening or right before the closing item is
// dropped.
std::vector<MathFragment> scale_lr(const MathFont& font, const GlyphStyle& style, std::vector<MathFragment> body,
                                   RelSize size);

// Turns the glyphs of a middle delimiter's body into stretched glyphs of class Fence that wait
// for the enclosing group to scale them; stretched glyphs wait too.
void mark_mid(std::vector<MathFragment>& body);

// A text operator: its laid-out text as one item of class Large, keeping the text's measures
// for attachments; with `limits` its attachments go above and below in display size.
FrameFragment set_operator(const GlyphStyle& style, MathFragment text, bool limits);

// The math layouts of `lr` (its body with the delimiters scaled; a body that is one automatic
// group is taken apart), `mid` (its body's glyphs waiting for the enclosing group) and `op`.
SourceResult<void> layout_lr_math(const Content& element, MathContext& ctx, const StyleChain& styles);
SourceResult<void> layout_mid_math(const Content& element, MathContext& ctx, const StyleChain& styles);
SourceResult<void> layout_op_math(const Content& element, MathContext& ctx, const StyleChain& styles);

}  // namespace zarvo::math
