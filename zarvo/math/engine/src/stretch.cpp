/*
 * Grows a glyph along one axis to a target size. stretch_glyph tries the glyph as it is, then the
 * font's larger variants, and turns to assemble when those fall short and the font offers a usable
 * assembly. assemble takes a plan of parts and advances and lays them into one frame, keeping the
 * base glyph's class, limits and span.
 */
#include "zarvo/math/stretch.h"

#include "zarvo/math/glyph_assembly.h"

namespace zarvo::math {
namespace {

// The largest size a glyph stretches to: some ten metres.
const Abs kMaxStretchedSize = Abs::points(30000);

VariantFragment assemble(const MathFont& font, const GlyphFragment& base, const GlyphAssembly& assembly, Abs target,
                         Abs min_overlap, MathAxis axis) {
  const double scale = font.scaled(1, base.font_size).pt.get();
  const AssemblyPlan plan = plan_glyph_assembly(assembly, scale, min_overlap.pt.get(), target.pt.get());
  const Abs full = Abs::points(plan.full);

  std::vector<GlyphFragment> parts;
  parts.reserve(plan.parts.size());
  Abs widest;
  for (const AssembledPart& p : plan.parts) {
    // Each part starts as a copy of the base and then swaps its glyph, so it keeps the base's
    // style and size.
    GlyphFragment part = base;
    glyph_fragment_set_glyph(part, font, p.glyph);
    widest = abs_max(widest, part.width);
    parts.push_back(std::move(part));
  }

  const bool horizontal = axis == MathAxis::Horizontal;
  Frame frame;
  if (horizontal) {
    frame = frame_new(Size{{full, base.ascent + base.descent}}, FrameKind::Soft);
    frame.set_baseline(base.ascent);
  } else {
    frame = frame_new(Size{{widest, full}}, FrameKind::Soft);
    const Abs axis_height = font.scaled(font.table().constant(MathConstant::AxisHeight), base.font_size);
    // Puts the middle of the assembly on the math axis: with full 20 and an axis height of 3 the
    // baseline is 13 from the top, 3 below the middle at 10.
    frame.set_baseline(axis_height + full / 2);
  }
  Abs offset;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const GlyphFragment& part = parts[i];
    // Horizontal parts sit on the base's baseline; vertical parts stack from the bottom up.
    const Point at = horizontal ? Point{{offset, base.ascent - part.ascent}}
                                : Point{{Abs::zero(), full - offset - (part.ascent + part.descent)}};
    frame_push_frame(frame, at, glyph_fragment_into_frame(part));
    // Steps by the planned advance, not the part's own extent, which is what lets neighbouring
    // parts overlap.
    offset = offset + Abs::points(plan.parts[i].advance);
  }

  const Abs accent = horizontal ? frame.width() / 2 : base.accent_attachment;
  return VariantFragment{.frame = std::move(frame),
                         .c = base.c,
                         .id = std::nullopt,
                         .font_size = base.font_size,
                         .italics_correction = Abs::zero(),
                         .accent_attachment = accent,
                         .cls = base.cls,
                         .math_size = base.math_size,
                         .limits = base.limits,
                         .span = base.span,
                         .mid_stretched = std::nullopt};
}

}  // namespace

// May change `base`: when a variant is chosen, its glyph is set on the caller's fragment.
VariantFragment stretch_glyph(const MathFont& font, GlyphFragment& base, Abs target, Abs short_fall, MathAxis axis) {
  const MathTable& table = font.table();
  const Abs min_overlap = font.scaled(table.min_connector_overlap(), base.font_size);
  const auto construction = table.construction(base.id, axis);
  // No glyph grows past a size that no page holds, however large what it spans.
  target = abs_min(target, kMaxStretchedSize);
  // The shortfall only loosens what counts as large enough: for a target of 40 and a shortfall of
  // 5 a variant of 36 will do. An assembly is still planned for the full target.
  const Abs wanted = target - short_fall;
  const bool horizontal = axis == MathAxis::Horizontal;
  const Abs base_size = horizontal ? base.width : base.ascent + base.descent;
  if (base_size >= wanted) return glyph_fragment_into_variant(base);

  // The first variant that is large enough, else the largest; the base glyph when there are none.
  std::uint16_t candidate = base.id;
  Abs candidate_size = base_size;
  if (construction) {
    for (std::size_t i = 0; i < construction->variant_count(); ++i) {
      const std::optional<GlyphVariant> v = construction->variant(i);
      if (!v) continue;  // a glyph the font does not have
      candidate = v->glyph;
      candidate_size = font.scaled(v->advance, base.font_size);
      // Stopping at the first fit relies on variants running from small to large; without a fit,
      // the last one present stays the candidate.
      if (candidate_size >= wanted) break;
    }
  }
  auto assembly = construction ? construction->assembly() : std::nullopt;
  // An assembly with too many parts counts as none, so the last candidate is used even if it is
  // too small.
  if (assembly && assembly->part_count() > kMaxAssemblyParts) assembly.reset();
  if (candidate_size >= wanted || !assembly) {
    glyph_fragment_set_glyph(base, font, candidate);
    return glyph_fragment_into_variant(base);
  }
  return assemble(font, base, *assembly, target, min_overlap, axis);
}

}  // namespace zarvo::math
