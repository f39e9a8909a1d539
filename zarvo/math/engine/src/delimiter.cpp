/*
 * Puts optional delimiters around a finished body, stretching each to the body's height. Body and
 * delimiters get baselines that place their middles on the math axis, so they line up when set in
 * a row.
 */
#include "zarvo/math/delimiter.h"

#include "zarvo/math/stretch.h"

namespace zarvo::math {

Abs math_axis_height(const MathFont& font, Abs font_size) {
  return font.scaled(font.table().constant(MathConstant::AxisHeight), font_size);
}

void centre_on_axis(const MathFont& font, VariantFragment& glyph) {
  // With a height of 20pt and an axis at 2.5pt the baseline is 12.5pt from the top, leaving the
  // middle 2.5pt above it.
  glyph.frame.set_baseline(glyph.frame.height() * 0.5 + math_axis_height(font, glyph.font_size));
}

std::vector<MathFragment> layout_delimiters(const MathFont& font, const GlyphStyle& style, Frame body,
                                            std::optional<char32_t> left, std::optional<char32_t> right, Span span) {
  const Abs short_fall = style.font_size * 0.1;
  const Abs height = body.height();
  const Abs target = height + height * 0.1;
  body.set_baseline(height * 0.5 + math_axis_height(font, style.font_size));

  auto delimiter = [&](char32_t c) {
    GlyphFragment glyph = glyph_fragment_new(font, style, c, font.glyph(c).value_or(0), span);
    // A 20pt body in 10pt type asks for 22pt, with a short fall of 1pt.
    VariantFragment v = stretch_glyph(font, glyph, target, short_fall, MathAxis::Vertical);
    centre_on_axis(font, v);
    return v;
  };
  std::vector<MathFragment> out;
  out.reserve(3);
  if (left) out.emplace_back(delimiter(*left));
  out.emplace_back(frame_fragment_new(style, std::move(body)));
  if (right) out.emplace_back(delimiter(*right));
  return out;
}

}  // namespace zarvo::math
