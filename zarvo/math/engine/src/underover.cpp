/*
 * Puts bars, braces and brackets over or under a body, with an optional annotation beyond a brace
 * or bracket. The element functions at the end pick the side and the glyph, and the two shared
 * layout functions lay out the body and annotation and push the result onto the context. set_bar
 * draws a rule at the font's distances, while set_spreader stretches a glyph to the body's width
 * and has stack_math_rows pile up the rows. Either way the baseline of the result is the body's,
 * so the decoration does not move the body off its line.
 */
#include "zarvo/math/underover.h"

#include "zarvo/math/math_elements.h"
#include "zarvo/math/stretch.h"
#include "zarvo/visualize/shape.h"

namespace zarvo::math {

FrameFragment set_bar(const MathFont& font, const GlyphStyle& style, const MathFragment& body, UnderOver position,
                      Span span) {
  const bool over = position == UnderOver::Over;
  auto constant = [&](MathConstant c) { return font.scaled(font.table().constant(c), style.font_size); };
  const Abs gap = constant(over ? MathConstant::OverbarVerticalGap : MathConstant::UnderbarVerticalGap);
  const Abs thickness = constant(over ? MathConstant::OverbarRuleThickness : MathConstant::UnderbarRuleThickness);
  const Abs extra = constant(over ? MathConstant::OverbarExtraAscender : MathConstant::UnderbarExtraDescender);

  const Abs width = fragment_width(body), ascent = fragment_ascent(body), height = fragment_height(body);
  // Space the bar takes beyond the body: extra 1, thickness 1 and gap 2 make 4. Over the body, the
  // rule's centre is at 1.5, its lower edge at 2, and the body starts at 4. Under a body 10 high,
  // the centre is at 12.5 and the frame ends at 14.
  const Abs bar = extra + thickness + gap;
  Frame frame = frame_new(Size{{width, bar + height}}, FrameKind::Soft);
  frame.set_baseline(over ? bar + ascent : ascent);
  const Abs body_y = over ? bar : Abs::zero();
  const Abs rule_y = over ? extra + thickness / 2 : height + gap + thickness / 2;
  push_fragment_frame(frame, Point{{Abs::zero(), body_y}}, body);
  FixedStroke stroke;
  stroke.paint = style.fill;
  stroke.thickness = thickness;
  Shape rule{.geometry = Geometry::line(Point{{width, Abs::zero()}}), .fill = std::nullopt, .stroke = stroke};
  frame_push(frame, Point{{Abs::zero(), rule_y}}, shape_item(std::move(rule), span));
  FrameFragment out = frame_fragment_new(style, std::move(frame));
  out.cls = fragment_class(body);
  return out;
}

// Stacks the lines of all rows from top to bottom, `gap` apart. `baseline_index` counts lines
// after the rows are split, not rows, and an index past the last line sets no baseline.
Frame stack_math_rows(const std::vector<MathRow>& rows, FixedAlignment align, Abs gap, std::size_t baseline_index,
                      AlignmentSide side) {
  std::vector<MathRow> lines;
  for (const MathRow& row : rows)
    for (MathRow& line : math_row_lines(row)) lines.push_back(std::move(line));
  // Alignment points are worked out over all lines together, so that lines from different rows
  // line up with each other.
  const RowAlignments alignments = math_row_alignments(lines);
  std::vector<Frame> frames;
  frames.reserve(lines.size());
  Abs height;
  for (const MathRow& line : lines) {
    frames.push_back(math_row_into_aligned_frame(line, alignments.points, side));
    height = height + frames.back().height();
  }
  // Gaps lie only between lines: three lines of height 5 with a gap of 2 make 19. The size check
  // also keeps the unsigned subtraction from wrapping when there are no lines.
  if (frames.size() > 1) height = height + gap * static_cast<double>(frames.size() - 1);
  Frame stack = frame_new(Size{{alignments.width, height}}, FrameKind::Soft);
  Abs y;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const Abs w = frames[i].width(), h = frames[i].height();
    const Abs x = align == FixedAlignment::Start ? Abs::zero()
                  : align == FixedAlignment::Center ? (alignments.width - w) / 2
                                                     : alignments.width - w;
    // The width, height and baseline have to be read before the frame is moved into the stack.
    if (i == baseline_index) stack.set_baseline(y + frame_baseline(frames[i]));
    frame_push_frame(stack, Point{{x, y}}, std::move(frames[i]));
    y = y + h + gap;
  }
  return stack;
}

FrameFragment set_spreader(const MathFont& font, const GlyphStyle& style, const MathFragment& body,
                           const std::optional<MathRow>& annotation, char32_t c, UnderOver position, MathClass cls,
                           Span span) {
  // A quarter of the font size, so 3 pt at 12 pt, between the body and the glyph and also between
  // annotation lines.
  const Abs gap = style.font_size * 0.25;
  GlyphFragment glyph = glyph_fragment_new(font, style, c, font.glyph(c).value_or(0), span);
  // No shortfall is allowed here, so a variant narrower than the body is passed over while a
  // larger one or an assembly is available.
  VariantFragment stretched = stretch_glyph(font, glyph, fragment_width(body), Abs::zero(), MathAxis::Horizontal);

  std::vector<MathRow> rows;
  MathRow body_row = math_row_new({body});
  MathRow glyph_row{{MathFragment{std::move(stretched)}}};
  std::size_t baseline = 0;
  if (position == UnderOver::Under) {
    rows.push_back(std::move(body_row));
    rows.push_back(std::move(glyph_row));
    if (annotation) rows.push_back(*annotation);
  } else {
    if (annotation) {
      rows.push_back(*annotation);
      std::size_t breaks = 0;
      for (const MathFragment& f : annotation->fragments) breaks += std::holds_alternative<LinebreakFragment>(f);
      baseline = breaks + 1;
    }
    rows.push_back(std::move(glyph_row));
    rows.push_back(std::move(body_row));
    baseline += 1;
  }
  FrameFragment out = frame_fragment_new(style, stack_math_rows(rows, FixedAlignment::Center, gap, baseline));
  out.cls = cls;
  return out;
}

}  // namespace zarvo::math

namespace zarvo::math {

namespace {

SourceResult<void> layout_underoverline(MathContext& ctx, const StyleChain& styles, const Content& body, Span span,
                                        UnderOver position) {
  // Only a body under a bar is cramped, which keeps its superscripts low; an underlined body keeps
  // the styles it came with.
  const Styles cramped = position == UnderOver::Over ? style_cramped() : Styles();
  const StyleChain body_styles = styles.chain(cramped);
  ZARVO_TRY(fragment, layout_into_math_fragment(ctx, body, body_styles));
  FrameFragment out = set_bar(ctx.font, glyph_style(ctx, styles), fragment, position, span);
  out.cls = fragment_class(fragment);
  math_context_push_frame(ctx, std::move(out));
  return {};
}

SourceResult<void> layout_underoverspreader(MathContext& ctx, const StyleChain& styles, const Content& body,
                                            const std::optional<Content>& annotation, char32_t c,
                                            UnderOver position, Span span) {
  ZARVO_TRY(row, layout_into_math_row(ctx, body, styles));
  // A lone fragment passes its class on to the whole, so a braced relation is still spaced as a
  // relation; a longer or empty row counts as Normal. This has to be read before the row is moved
  // from below.
  const MathClass cls = row.fragments.size() == 1 ? fragment_class(row.fragments.front()) : MathClass::Normal;
  const MathFragment fragment = math_row_into_fragment(ctx, std::move(row), styles);
  std::optional<MathRow> annotation_row;
  if (annotation) {
    // The annotation takes subscript style on either side, above as well as below, while the
    // stretched glyph and the gaps follow the outer styles.
    const Styles sub = style_for_subscript(styles);
    const StyleChain sub_styles = styles.chain(sub);
    ZARVO_TRY(laid_out, layout_into_math_row(ctx, *annotation, sub_styles));
    annotation_row = std::move(laid_out);
  }
  math_context_push_frame(ctx, set_spreader(ctx.font, glyph_style(ctx, styles), fragment, annotation_row, c, position,
                                            cls, span));
  return {};
}

}  // namespace

SourceResult<void> layout_underline_math(const Content& element, MathContext& ctx, const StyleChain& styles) {
  return layout_underoverline(ctx, styles, content_to<MathUnderlineElem>(element)->body, element.span(),
                              UnderOver::Under);
}
SourceResult<void> layout_overline_math(const Content& element, MathContext& ctx, const StyleChain& styles) {
  return layout_underoverline(ctx, styles, content_to<MathOverlineElem>(element)->body, element.span(),
                              UnderOver::Over);
}
namespace {

// A brace or bracket element: its body with the stretched glyph and the annotation beyond it.
template <class Elem, const auto& kAnnotation, char32_t kGlyph, UnderOver kPosition>
SourceResult<void> layout_spreader_elem(const Content& element, MathContext& ctx, const StyleChain& styles) {
  // The element must be of type Elem, as the cast result is dereferenced directly. The body comes
  // from the element itself, but the annotation is looked up through the styles as well.
  const Elem& e = *content_to<Elem>(element);
  return layout_underoverspreader(ctx, styles, e.body, kAnnotation.get(e, styles), kGlyph, kPosition, element.span());
}

}  // namespace

// Glyph and side belong together: the bottom curly bracket goes with Under and the top one with
// Over, and the square brackets below are paired the same way.
SourceResult<void> layout_underbrace_math(const Content& element, MathContext& ctx, const StyleChain& styles) {
  return layout_spreader_elem<UnderbraceElem, underbrace::annotation, U'\u23DF', UnderOver::Under>(element, ctx, styles);
}
SourceResult<void> layout_overbrace_math(const Content& element, MathContext& ctx, const StyleChain& styles) {
  return layout_spreader_elem<OverbraceElem, overbrace::annotation, U'\u23DE', UnderOver::Over>(element, ctx, styles);
}
SourceResult<void> layout_underbracket_math(const Content& element, MathContext& ctx, const StyleChain& styles) {
  return layout_spreader_elem<UnderbracketElem, underbracket::annotation, U'\u23B5', UnderOver::Under>(element, ctx,
                                                                                                       styles);
}
SourceResult<void> layout_overbracket_math(const Content& element, MathContext& ctx, const StyleChain& styles) {
  return layout_spreader_elem<OverbracketElem, overbracket::annotation, U'\u23B4', UnderOver::Over>(element, ctx, styles);
}

}  // namespace zarvo::math
