#include "zarvo/math/underover.h"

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
  const Abs bar = extra + thickness + gap;
  Frame frame = frame_new(Size{{width, bar + height}}, FrameKind::Soft);
  frame.set_baseline(over ? bar + ascent : ascent);
  const Abs body_y = over ? bar : Abs::zero();
  const Abs rule_y = over ? extra + thickness / 2 : height + gap + thickness / 2;
  frame_push_frame(frame, Point{{Abs::zero(), body_y}}, math_fragment_into_frame(body));
  FixedStroke stroke;
  stroke.paint = style.fill;
  stroke.thickness = thickness;
  Shape rule{.geometry = Geometry::line(Point{{width, Abs::zero()}}), .fill = std::nullopt, .stroke = stroke};
  frame_push(frame, Point{{Abs::zero(), rule_y}}, shape_item(std::move(rule), span));
  FrameFragment out = frame_fragment_new(style, std::move(frame));
  out.cls = fragment_class(body);
  return out;
}

Frame stack_math_rows(const std::vector<MathRow>& rows, FixedAlignment align, Abs gap, std::size_t baseline_index,
                      AlignmentSide side) {
  std::vector<MathRow> lines;
  for (const MathRow& row : rows)
    for (MathRow& line : math_row_lines(row)) lines.push_back(std::move(line));
  const RowAlignments alignments = math_row_alignments(lines);
  std::vector<Frame> frames;
  frames.reserve(lines.size());
  Abs height;
  for (const MathRow& line : lines) {
    frames.push_back(math_row_into_aligned_frame(line, alignments.points, side));
    height = height + frames.back().height();
  }
  if (frames.size() > 1) height = height + gap * static_cast<double>(frames.size() - 1);
  Frame stack = frame_new(Size{{alignments.width, height}}, FrameKind::Soft);
  Abs y;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const Abs w = frames[i].width(), h = frames[i].height();
    const Abs x = align == FixedAlignment::Start ? Abs::zero()
                  : align == FixedAlignment::Center ? (alignments.width - w) / 2
                                                     : alignments.width - w;
    if (i == baseline_index) stack.set_baseline(y + frame_baseline(frames[i]));
    frame_push_frame(stack, Point{{x, y}}, std::move(frames[i]));
    y = y + h + gap;
  }
  return stack;
}

FrameFragment set_spreader(const MathFont& font, const GlyphStyle& style, const MathFragment& body,
                           const std::optional<MathRow>& annotation, char32_t c, UnderOver position, MathClass cls,
                           Span span) {
  const Abs gap = style.font_size * 0.25;
  GlyphFragment glyph = glyph_fragment_new(font, style, c, font.glyph(c).value_or(0), span);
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
