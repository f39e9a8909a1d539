/*
 * Sets roots: the radicand and the optional index are laid out into frames, then a radical sign is
 * stretched to the radicand's height and joined to a drawn rule. layout_root_math unpacks the
 * element, layout_root chooses the styles and runs the layout, and set_radical places the finished
 * frames. The result goes onto the context's list as one fragment.
 */
#include "zarvo/math/root.h"

#include "zarvo/math/math_elems.h"
#include "zarvo/math/stretch.h"
#include "zarvo/visualize/shape.h"

namespace zarvo::math {
FrameFragment set_radical(const MathFont& font, const GlyphStyle& style, const Frame& radicand, const Frame* index,
                          Span span) {
  const MathTable& table = font.table();
  auto constant = [&](MathConstant c) { return font.scaled(table.constant(c), style.font_size); };
  const Abs gap = constant(style.math_size == MathSize::Display ? MathConstant::RadicalDisplayStyleVerticalGap
                                                                 : MathConstant::RadicalVerticalGap);
  const Abs thickness = constant(MathConstant::RadicalRuleThickness);
  const Abs extra = constant(MathConstant::RadicalExtraAscender);
  const Abs kern_before = constant(MathConstant::RadicalKernBeforeDegree);
  const Abs kern_after = constant(MathConstant::RadicalKernAfterDegree);
  const double raise = table.constant(MathConstant::RadicalDegreeBottomRaisePercent) / 100.0;

  // The sign, stretched to reach over the radicand, the gap and the rule.
  GlyphFragment sign = glyph_fragment_new(font, style, U'\u221A', font.glyph(U'\u221A').value_or(0), span);
  const Frame v = stretch_glyph(font, sign, radicand.height() + thickness + gap, Abs::zero(), MathAxis::Vertical).frame;

  // A sign taller than asked for shares its excess between the gap and the space below.
  const Abs gap_used = abs_max(gap, (v.height() - thickness - radicand.height() + gap) / 2);
  const Abs r_ascent = frame_baseline(radicand);
  const Abs sign_ascent = r_ascent + gap_used + thickness;
  // The descent follows the sign, not the radicand. With a radicand 10 high, thickness 1 and gap
  // 2, a sign of 17 gives gap_used 4 and leaves 2 below the radicand.
  const Abs descent = v.height() - sign_ascent;
  Abs ascent = sign_ascent + extra;

  Abs offset, shift;
  if (index) {
    offset = kern_before + index->width() + kern_after;
    // Lifts the index's bottom edge to (ascent - descent) * raise above the baseline: with 14, 4
    // and 0.6 that is 6, so an index descent of 1 makes the shift 7. An index rising 9 above its
    // own baseline then needs 16, and the ascent grows from 14 to 16. This must be settled before
    // any y position is taken from the ascent.
    shift = (ascent - descent) * raise + (index->height() - frame_baseline(*index));
    ascent = abs_max(ascent, shift + frame_baseline(*index));
  }

  Frame frame = frame_new(Size{{offset + v.width() + radicand.width(), ascent + descent}}, FrameKind::Soft);
  frame.set_baseline(ascent);
  if (index) frame_push_frame(frame, Point{{kern_before, ascent - shift - frame_baseline(*index)}}, *index);
  frame_push_frame(frame, Point{{offset, ascent - r_ascent - gap_used - thickness}}, v);
  FixedStroke stroke;
  stroke.paint = style.fill;
  stroke.thickness = thickness;
  Shape rule{.geometry = Geometry::line(Point{{radicand.width(), Abs::zero()}}), .fill = std::nullopt, .stroke = stroke};
  // A stroke is centred on its line, so half the thickness brings the rule's top edge level with
  // the top of the sign.
  frame_push(frame, Point{{offset + v.width(), ascent - r_ascent - gap_used - thickness / 2}}, shape_item(std::move(rule), span));
  frame_push_frame(frame, Point{{offset + v.width(), ascent - r_ascent}}, radicand);
  return frame_fragment_new(style, std::move(frame));
}

}  // namespace zarvo::math

namespace zarvo::math {

SourceResult<void> layout_root(MathContext& ctx, const StyleChain& styles, const std::optional<Content>& index,
                               const Content& radicand, Span span) {
  const PartStyles radicand_styles(styles, style_cramped());
  std::optional<PartScope> scope;
  // The scope covers just the row's layout; it is ended before the index opens its own, since both
  // share ctx.
  scope.emplace(ctx, radicand_styles);
  ZARVO_TRY(radicand_row, layout_into_math_row(ctx, radicand, radicand_styles));
  scope.reset();
  const Frame radicand_frame = math_row_into_frame(ctx, std::move(radicand_row), radicand_styles);
  std::optional<Frame> index_frame;
  if (index) {
    // Built on the outer styles, so the index does not inherit the radicand's cramped setting.
    const PartStyles index_styles(styles, Styles::of(Style(equation::size.property(MathSize::ScriptScript))));
    scope.emplace(ctx, index_styles);
    ZARVO_TRY(index_row, layout_into_math_row(ctx, *index, index_styles));
    scope.reset();
    index_frame = math_row_into_frame(ctx, std::move(index_row), index_styles);
  }
  math_context_push_frame(ctx, set_radical(ctx.font, glyph_style(ctx, styles), radicand_frame,
                                           index_frame ? &*index_frame : nullptr, span));
  return {};
}

SourceResult<void> layout_root_math(const Content& element, MathContext& ctx, const StyleChain& styles) {
  const RootElem& root = *content_to<RootElem>(element);
  return layout_root(ctx, styles, root::index.get(root, styles), root.radicand, element.span());
}

}  // namespace zarvo::math
