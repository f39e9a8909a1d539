/*
 * Lays out fractions and binomials by stacking one frame over another around the height of the
 * math axis. The element handlers at the end unpack their content and call the shared layout
 * routine, which lays out the upper and lower parts in their own styles, turns each into a frame
 * and hands both to the stacking function. That function works purely on measurements and returns
 * fragments, which are pushed into the context in reading order. An error in any part returns
 * before anything is pushed for the fraction itself.
 */
#include "zarvo/math/frac.h"

#include "zarvo/math/math_elems.h"
#include "zarvo/math/math_elements.h"
#include "zarvo/math/stretch.h"
#include "zarvo/visualize/shape.h"

namespace zarvo::math {

std::vector<MathFragment> stack_fraction(const MathFont& font, const GlyphStyle& style, const Frame& num,
                                         const Frame& den, bool binomial, Span span) {
  const MathTable& table = font.table();
  // Only display size takes the roomier display constants; every other math size shares the second
  // set.
  const bool display = style.math_size == MathSize::Display;
  auto constant = [&](MathConstant c) { return font.scaled(table.constant(c), style.font_size); };
  const Abs shift_up = constant(display ? MathConstant::FractionNumeratorDisplayStyleShiftUp
                                        : MathConstant::FractionNumeratorShiftUp);
  const Abs shift_down = constant(display ? MathConstant::FractionDenominatorDisplayStyleShiftDown
                                          : MathConstant::FractionDenominatorShiftDown);
  const Abs num_gap = constant(display ? MathConstant::FractionNumDisplayStyleGapMin : MathConstant::FractionNumeratorGapMin);
  const Abs den_gap = constant(display ? MathConstant::FractionDenomDisplayStyleGapMin
                                       : MathConstant::FractionDenominatorGapMin);
  const Abs thickness = constant(MathConstant::FractionRuleThickness);
  const Abs axis = constant(MathConstant::AxisHeight);
  const Abs side = style.font_size * 0.1;

  const Abs num_ascent = frame_baseline(num), num_descent = num.height() - num_ascent;
  const Abs den_ascent = frame_baseline(den);
  const Abs num_clearance = abs_max(shift_up - axis - num_descent, num_gap + thickness / 2);
  const Abs den_clearance = abs_max(shift_down + axis - den_ascent, den_gap + thickness / 2);
  const Abs width = abs_max(num.width(), den.width());
  // The side space is added on both sides of the wider part. With parts 10 and 6 wide at font size
  // 10, side is 1 and the frame is 12 wide: the upper part starts at 1, the lower at 3, and the
  // bar runs from 1 to 11.
  const Size size{{width + side * 2, num.height() + num_clearance + thickness + den_clearance + den.height()}};
  const Abs bar_centre = num.height() + num_clearance + thickness / 2;

  Frame frame = frame_new(size, FrameKind::Soft);
  // The baseline lies one axis height below the bar's centre, so the bar falls on the axis of the
  // surrounding row.
  frame.set_baseline(bar_centre + axis);
  frame_push_frame(frame, Point{{(size.x - num.width()) / 2, Abs::zero()}}, num);
  frame_push_frame(frame, Point{{(size.x - den.width()) / 2, size.y - den.height()}}, den);

  std::vector<MathFragment> out;
  // A binomial draws no bar, but the stack keeps the bar's thickness in its height, so both forms
  // share the same placement.
  if (!binomial) {
    // Butt caps, miter joins and no dash, as a stroke has by default.
    FixedStroke stroke;
    stroke.paint = style.fill;
    stroke.thickness = thickness;
    Shape bar{.geometry = Geometry::line(Point{{width, Abs::zero()}}), .fill = std::nullopt, .stroke = stroke};
    // The line is drawn from its own origin, so its position is the left end, and the stroke
    // spreads half its thickness above and below the centre.
    frame_push(frame, Point{{side, bar_centre}}, shape_item(std::move(bar), span));
    out.emplace_back(frame_fragment_new(style, std::move(frame)));
    return out;
  }

  // The parentheses: stretched to the stack's height less the side space, centred on the axis.
  auto paren = [&](char32_t c) {
    // A font without the parenthesis falls back to glyph 0, the missing-glyph shape, rather than
    // failing.
    GlyphFragment glyph = glyph_fragment_new(font, style, c, font.glyph(c).value_or(0), span);
    VariantFragment v = stretch_glyph(font, glyph, size.y, side, MathAxis::Vertical);
    // With an axis height of 2.5 and a parenthesis 20 high, the baseline is 12.5 below the top, so
    // the middle at 10 sits 2.5 above it, level with the stack's centre.
    v.frame.set_baseline(font.scaled(table.constant(MathConstant::AxisHeight), v.font_size) + v.frame.height() / 2);
    return v;
  };
  out.emplace_back(paren(U'('));
  out.emplace_back(frame_fragment_new(style, std::move(frame)));
  out.emplace_back(paren(U')'));
  return out;
}

}  // namespace zarvo::math

namespace zarvo::math {

SourceResult<void> layout_frac(MathContext& ctx, const StyleChain& styles, const Content& num,
                               std::span<const Content> denoms, bool binomial, Span span) {
  const PartStyles num_styles(styles, style_for_numerator(styles));
  const PartStyles den_styles(styles, style_for_denominator(styles));
  std::optional<PartScope> scope;
  scope.emplace(ctx, num_styles);
  ZARVO_TRY(num_row, layout_into_math_row(ctx, num, num_styles));
  // Several lower parts (a multinomial) stand side by side, separated by commas.
  scope.emplace(ctx, den_styles);
  std::vector<MathFragment> den_fragments;
  for (std::size_t i = 0; i < denoms.size(); ++i) {
    if (i > 0) {
      Content comma = pack_text(Str(","));
      comma.set_span(span);
      ZARVO_TRY(sep, layout_into_math_row(ctx, comma, den_styles));
      for (MathFragment& f : sep.fragments) den_fragments.push_back(std::move(f));
    }
    ZARVO_TRY(part, layout_into_math_row(ctx, denoms[i], den_styles));
    // The first part's vector is taken over whole; later ones are appended after their comma,
    // which keeps the fragments in source order.
    if (den_fragments.empty()) {
      den_fragments = std::move(part.fragments);
    } else {
      for (MathFragment& f : part.fragments) den_fragments.push_back(std::move(f));
    }
  }
  // The part scope ends here, before the stack is measured with the outer styles, which govern the
  // bar, the gaps and the parentheses.
  scope.reset();
  const Frame num_frame = math_row_into_frame(ctx, std::move(num_row), num_styles);
  const Frame den_frame = math_row_into_frame(ctx, math_row_new(std::move(den_fragments)), den_styles);
  for (MathFragment& f : stack_fraction(ctx.font, glyph_style(ctx, styles), num_frame, den_frame, binomial, span)) {
    math_context_push(ctx, std::move(f));
  }
  return {};
}

SourceResult<void> layout_frac_math(const Content& element, MathContext& ctx, const StyleChain& styles) {
  // The result is dereferenced unchecked, so the element must really be a fraction.
  const FracElem& frac = *content_to<FracElem>(element);
  // The single denominator is viewed in place as a span of one, with no copy; the element must
  // outlive the call.
  return layout_frac(ctx, styles, frac.num, std::span<const Content>(&frac.denom, 1), false, element.span());
}

SourceResult<void> layout_binom_math(const Content& element, MathContext& ctx, const StyleChain& styles) {
  const BinomElem& binom = *content_to<BinomElem>(element);
  return layout_frac(ctx, styles, binom.upper, binom.lower.as_span(), true, element.span());
}

}  // namespace zarvo::math
