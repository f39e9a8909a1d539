#include <cmath>
#include <string>

#include <algorithm>
#include <cstdio>

#include "zarvo/layout/elements/flow.h"
#include "zarvo/math/math_base.h"
#include "zarvo/foundations/elements/text.h"
#include "zarvo/foundations/str.h"
#include "zarvo/math/math_layout.h"
#include "zarvo/math/math_style.h"
#include "zarvo/math/stretch.h"
#include "zarvo/text/engine/utf16_text.h"
#include "zarvo/text/par_layout.h"
#include "zarvo/text/text_elem.h"
#include "zarvo/text/text_style.h"
#include "zarvo/utils/utf8.h"

namespace zarvo::math {

namespace {

std::vector<char32_t> scalars_of(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const DecodedChar d = decode_utf8_at(text, i);
    out.push_back(d.c);
    i += d.len > 0 ? d.len : 1;
  }
  return out;
}

char32_t styled(const LetterStyle& letters, char32_t c, bool auto_italic) {
  return styled_math_char(c, letters.variant, letters.bold, letters.italic, auto_italic);
}

bool is_line_break(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

// Whether the text has at least two extended grapheme clusters.
bool several_graphemes(std::string_view text) {
  return !text.empty() && str_first_cluster_len(text) < text.size();
}

// One run of text through paragraph layout, in a region without bounds.
SourceResult<FrameFragment> layout_math_complex_text(MathContext& ctx, std::string_view text, Span span,
                                                     const StyleChain& styles) {
  Content elem = pack(TextElem{Str(text)});
  elem.set_span(span);
  ParElem par;
  par.children = CowVec<Content>{std::move(elem)};
  Content par_content = pack(std::move(par));
  par_content.set_span(span);
  const Abs inf = abs_inf();
  ZARVO_TRY(fragment, layout_par(par_content, ctx.engine, styles, Consecutive::No, Size{{inf, inf}}, ExpandWidth::No));
  Frame frame = fragment.empty() ? frame_new(Size{}, FrameKind::Soft) : std::move(fragment.front());
  FrameFragment out = frame_fragment_new(glyph_style(ctx, styles), std::move(frame));
  out.cls = MathClass::Alphabetic;
  out.text_like = true;
  out.spaced = several_graphemes(text);
  return out;
}

// A single character that the math font has, in the size of the styles, added to the
// context's list.
void push_single_glyph(MathContext& ctx, char32_t c, std::uint16_t id, Span span, const StyleChain& styles) {
  std::optional<GlyphStyle> spare;
  const GlyphStyle& style = glyph_style_in(ctx, styles, spare);
  // In script sizes the glyph is its script form (measured once, as that form).
  const std::uint16_t form = style.math_size <= MathSize::Script ? ctx.font.script_form(id, style.math_size) : id;
  GlyphFragment glyph = glyph_fragment_new(ctx.font, style, c, form, span);
  if (glyph.cls != MathClass::Large) {
    ctx.fragments.emplace_back(std::move(glyph));
    return;
  }
  // A large operator: grown in display size, centred on the axis in every size.
  VariantFragment variant;
  if (style.math_size == MathSize::Display) {
    const Abs min_height = math_constant(ctx, MathConstant::DisplayOperatorMinHeight, styles);
    const Abs target = abs_max(min_height, (glyph.ascent + glyph.descent) * std::sqrt(2.0));
    variant = stretch_glyph(ctx.font, glyph, target, Abs::zero(), MathAxis::Vertical);
  } else {
    variant = glyph_fragment_into_variant(glyph);
  }
  const Abs axis = ctx.font.scaled(ctx.font.table().constant(MathConstant::AxisHeight), variant.font_size);
  variant.frame.set_baseline(variant.frame.height() / 2 + axis);
  ctx.fragments.emplace_back(std::move(variant));
}

}  // namespace

SourceResult<void> layout_math_text(MathContext& ctx, const Content& content, const StyleChain& styles) {
  const TextElem& elem = *content_to<TextElem>(content);
  const std::string_view text = elem.text.view();
  const Span span = content.span();
  const LetterStyle letters = letter_style(ctx, styles);

  // 1. One character, when the math font has its styled form (most text of a formula: read
  // without a list of its characters).
  if (!text.empty()) {
    const DecodedChar first = decode_utf8_at(text, 0);
    if ((first.len > 0 ? first.len : std::size_t{1}) >= text.size()) {
      const char32_t c = styled(letters, first.c, true);
      if (auto id = ctx.font.glyph(c)) {
        push_single_glyph(ctx, c, *id, span, styles);
        return {};
      }
    }
  }
  const std::vector<char32_t> chars = scalars_of(text);

  // 2. A number: a row of glyphs of the math font, joined without spacing.
  const bool number = std::all_of(chars.begin(), chars.end(), [](char32_t c) { return (c >= U'0' && c <= U'9') || c == U'.'; });
  if (number) {
    const GlyphStyle style = glyph_style(ctx, styles);
    std::vector<MathFragment> glyphs;
    glyphs.reserve(chars.size());
    for (char32_t raw : chars) {
      const char32_t c = styled(letters, raw, false);
      glyphs.emplace_back(glyph_fragment_new(ctx.font, style, c, ctx.font.glyph(c).value_or(0), span));
    }
    FrameFragment out = frame_fragment_new(style, math_row_into_frame(ctx, math_row_new(std::move(glyphs)), styles));
    out.cls = style.cls.value_or(MathClass::Normal);
    out.text_like = true;
    math_context_push_frame(ctx, std::move(out));
    return {};
  }

  // 3. Other text through paragraph layout, its letters styled first.
  Styles local;
  local.set(text::top_edge.property(TopEdge(TopEdgeMetric::Bounds)));
  local.set(text::bottom_edge.property(BottomEdge(BottomEdgeMetric::Bounds)));
  local.set(text::size.property(TextSize{Length{scaled_font_size(ctx, styles), Em::zero()}}));
  const StyleChain chained = styles.chain(local);
  // (The local styles set no letter setting: the letters are those of `styles`.)
  std::string styled_text;
  bool breaks = false;
  for (char32_t c : chars) {
    breaks = breaks || is_line_break(c);
    utf8_append(styled_text, styled(letters, c, false));
  }
  if (!breaks) {
    ZARVO_TRY(frame, layout_math_complex_text(ctx, styled_text, span, chained));
    math_context_push_frame(ctx, std::move(frame));
    return {};
  }
  // Several lines: one piece per line, a line break between pieces.
  std::vector<MathFragment> pieces;
  std::string piece;
  auto flush = [&]() -> SourceResult<void> {
    if (!piece.empty()) {
      ZARVO_TRY(frame, layout_math_complex_text(ctx, piece, span, chained));
      pieces.emplace_back(std::move(frame));
    }
    piece.clear();
    return {};
  };
  for (char32_t c : scalars_of(styled_text)) {
    if (!is_line_break(c)) {
      utf8_append(piece, c);
      continue;
    }
    ZARVO_TRY_VOID(flush());
    pieces.emplace_back(LinebreakFragment{});
  }
  ZARVO_TRY_VOID(flush());
  Frame frame = math_row_into_frame(ctx, math_row_new(std::move(pieces)), chained);
  frame.set_baseline(frame.height() / 2 + math_constant(ctx, MathConstant::AxisHeight, chained));
  FrameFragment out = frame_fragment_new(glyph_style(ctx, chained), std::move(frame));
  out.cls = glyph_style(ctx, chained).cls.value_or(MathClass::Normal);
  math_context_push_frame(ctx, std::move(out));
  return {};
}

}  // namespace zarvo::math
