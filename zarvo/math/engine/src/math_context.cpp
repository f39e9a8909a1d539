#include "zarvo/math/math_context.h"

#include <cmath>

#include "zarvo/eval/eval.h"
#include "zarvo/foundations/elements/flow.h"
#include "zarvo/foundations/elements/meta.h"
#include "zarvo/layout/alignment_resolve.h"
#include "zarvo/layout/elements/layout_elems.h"
#include "zarvo/layout/layout_content.h"
#include "zarvo/math/math_layout.h"
#include "zarvo/math/math_style.h"
#include "zarvo/text/text_elem.h"
#include "zarvo/text/text_style.h"

namespace zarvo::math {

std::optional<MathContext> math_context_new(Engine& engine, const StyleChain& styles, const Regions& regions,
                                            const Font& font) {
  auto math_font = MathFont::make(font, features_from_styles(styles));
  if (!math_font) return std::nullopt;
  const Size base = regions.base();
  return MathContext{.engine = engine,
                     .regions = Regions{.size = base, .full = base.y, .backlog = {}, .last = std::nullopt,
                                        .expand = Axes<bool>{false, false}, .root = false},
                     .font = std::move(*math_font),
                     .fragments = {},
                     .equation_meta = meta::data.get(styles).size()};
}

void math_context_push(MathContext& ctx, MathFragment fragment) { ctx.fragments.push_back(std::move(fragment)); }
void math_context_push_spacing(MathContext& ctx, Abs width, bool weak) {
  ctx.fragments.emplace_back(SpacingFragment{width, weak});
}
void math_context_push_frame(MathContext& ctx, FrameFragment fragment) {
  ctx.fragments.emplace_back(std::move(fragment));
}

SourceResult<MathRow> layout_into_math_row(MathContext& ctx, const Content& content, const StyleChain& styles) {
  // The child's fragments are collected apart and the outer list restored, whatever the outcome.
  std::vector<MathFragment> outer = std::exchange(ctx.fragments, {});
  SourceResult<void> done = layout_math_content(content, ctx, styles);
  std::vector<MathFragment> inner = std::exchange(ctx.fragments, std::move(outer));
  if (!done) return std::unexpected(std::move(done.error()));
  return math_row_new(std::move(inner));
}

SourceResult<MathFragment> layout_into_math_fragment(MathContext& ctx, const Content& content,
                                                     const StyleChain& styles) {
  ZARVO_TRY(row, layout_into_math_row(ctx, content, styles));
  return math_row_into_fragment(ctx, std::move(row), styles);
}

SourceResult<Frame> math_layout_content_frame(MathContext& ctx, const Content& content, const StyleChain& styles) {
  const Styles local = Styles::of(Style(text::size.property(TextSize{Length{scaled_font_size(ctx, styles), Em::zero()}})));
  const StyleChain chained = styles.chain(local);
  return layout_frame(ctx.engine, content, chained, ctx.regions);
}

SourceResult<Frame> math_layout_box(MathContext& ctx, const Content& box, const StyleChain& styles) {
  return math_layout_content_frame(ctx, box, styles);
}

Abs scaled_font_size(const MathContext& ctx, const StyleChain& styles) {
  if (&styles == ctx.style_scope && ctx.scoped_style) return ctx.scoped_style->font_size;
  const double size = resolve_text_size(styles).pt.get() * ctx.font.size_factor(equation::size.get(styles));
  return Abs::points(std::isfinite(size) ? size : 0);
}

namespace {

GlyphStyle glyph_style_of(const MathContext& ctx, const StyleChain& styles) {
  const Abs font_size = scaled_font_size(ctx, styles);
  GlyphStyle style{.lang = text::lang.get(styles),
                   .fill = text::fill.get(styles).paint,
                   .shift = resolve_length(text::baseline.get(styles), resolve_text_size(styles)),
                   .font_size = font_size,
                   .math_size = equation::size.get(styles),
                   .cls = std::nullopt,
                   .meta = {}};
  if (auto cls = equation::math_class.get(styles)) style.cls = math_class_from_setting(*cls);
  const CowVec<Meta> metas = meta::data.get(styles);
  if (metas.size() > ctx.equation_meta) style.meta.assign(metas.begin() + ctx.equation_meta, metas.end());
  return style;
}

}  // namespace

GlyphStyle glyph_style(const MathContext& ctx, const StyleChain& styles) {
  if (&styles != ctx.style_scope) return glyph_style_of(ctx, styles);
  if (!ctx.scoped_style) ctx.scoped_style = glyph_style_of(ctx, styles);
  return *ctx.scoped_style;
}

LineSetting line_setting(const MathContext& ctx, const StyleChain& styles) {
  LineSetting setting;
  if (equation::size.get(styles) <= MathSize::Script) {
    setting.leading = scaled_font_size(ctx, styles) * 0.25;
  } else {
    setting.leading = resolve_length(par::leading.get(styles), resolve_text_size(styles));
  }
  if (!abs_is_finite(setting.leading)) setting.leading = Abs::zero();
  setting.align = resolve_alignment(align::alignment.get(styles), text_dir_from_styles(styles)).x;
  return setting;
}

Abs math_constant(const MathContext& ctx, MathConstant c, const StyleChain& styles) {
  return ctx.font.scaled(ctx.font.table().constant(c), scaled_font_size(ctx, styles));
}

Frame math_row_into_frame(const MathContext& ctx, const MathRow& row, const StyleChain& styles) {
  return math_row_into_frame(row, line_setting(ctx, styles));
}

MathFragment math_row_into_fragment(const MathContext& ctx, MathRow row, const StyleChain& styles) {
  return math_row_into_fragment(std::move(row), glyph_style(ctx, styles), line_setting(ctx, styles));
}

Styles style_for_superscript(const StyleChain& styles) {
  return Styles::of(Style(equation::size.property(script_size(equation::size.get(styles)))));
}

Styles style_for_subscript(const StyleChain& styles) {
  Styles out = style_for_superscript(styles);
  out.set(equation::cramped.property(true));
  return out;
}

Styles style_for_numerator(const StyleChain& styles) {
  return Styles::of(Style(equation::size.property(fraction_size(equation::size.get(styles)))));
}

Styles style_for_denominator(const StyleChain& styles) {
  Styles out = style_for_numerator(styles);
  out.set(equation::cramped.property(true));
  return out;
}

Styles style_cramped() { return Styles::of(Style(equation::cramped.property(true))); }

}  // namespace zarvo::math
