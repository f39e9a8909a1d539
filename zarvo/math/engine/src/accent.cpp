/*
 * Sets an accent mark over a formula. The base is laid out cramped and made one fragment, the mark
 * is stretched towards the requested share of the base's width, and both go into one frame. The
 * result takes over the base's class and attachment measures, so later spacing and scripts read
 * the base's values.
 */
#include "zarvo/math/accent.h"

#include "zarvo/math/math_elems.h"
#include "zarvo/math/stretch.h"

namespace zarvo::math {

FrameFragment set_accent(const MathFont& font, const GlyphStyle& style, MathFragment base, char32_t accent,
                         RelSize size, Span span) {
  const MathClass cls = fragment_class(base);
  const Abs base_attach = fragment_accent_attachment(base);
  const Abs width = fragment_width(base), height = fragment_height(base);
  const Abs ascent = fragment_ascent(base), base_ascent = fragment_base_ascent(base);
  const Abs italics = fragment_italics_correction(base);
  const bool text_like = fragment_is_text_like(base);

  GlyphFragment glyph = glyph_fragment_new(font, style, accent, font.glyph(accent).value_or(0), span);
  const Abs short_fall = glyph.font_size * 0.5;
  VariantFragment mark = stretch_glyph(font, glyph, size.of(width), short_fall, MathAxis::Horizontal);
  const Abs mark_attach = mark.accent_attachment;
  const Abs mark_height = mark.frame.height(), mark_ascent = frame_baseline(mark.frame);

  // The mark's baseline comes down to the base's, but no further than the accent base height
  // allows: a taller base raises it by the difference.
  const Abs accent_base_height = font.scaled(font.table().constant(MathConstant::AccentBaseHeight), style.font_size);
  // With a mark of height 3 and ascent 7, an accent base height of 4.5 and a base 5 high, the gap
  // is 4 - 4.5 = -0.5: the base spans 2.5 to 7.5, and the mark's baseline lies at 7.
  const Abs gap = Abs::zero() - (mark_height - mark_ascent) - abs_min(height, accent_base_height);

  Frame frame = frame_new(Size{{width, mark_height + gap + height}}, FrameKind::Soft);
  frame.set_baseline(mark_height + gap + ascent);
  // Lines up the two attachment points. With 3 for the base and 4 for the mark, x is -1: the mark
  // overhangs on the left and the frame stays as wide as the base.
  frame_push_frame(frame, Point{{base_attach - mark_attach, Abs::zero()}}, std::move(mark.frame));
  push_fragment_frame(frame, Point{{Abs::zero(), mark_height + gap}}, base);

  FrameFragment out = frame_fragment_new(style, std::move(frame));
  out.cls = cls;
  // Superscripts on a base that is not text-like are raised by this value, so it leaves the mark
  // out.
  out.base_ascent = base_ascent;
  out.italics_correction = italics;
  out.accent_attachment = base_attach;
  out.text_like = text_like;
  return out;
}

SourceResult<void> layout_accent_math(const Content& element, MathContext& ctx, const StyleChain& styles) {
  const AccentElem& accent = *content_to<AccentElem>(element);
  const Styles cramped = style_cramped();
  const StyleChain base_styles = styles.chain(cramped);
  ZARVO_TRY(row, layout_into_math_row(ctx, accent.base, base_styles));
  MathFragment base = math_row_into_fragment(ctx, std::move(row), base_styles);
  math_context_push(ctx, set_accent(ctx.font, glyph_style(ctx, styles), std::move(base), accent.accent.c,
                                    rel_size_from(accent::size.get(accent, styles), styles), element.span()));
  return {};
}

}  // namespace zarvo::math
