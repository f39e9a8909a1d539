#include "zarvo/math/math_font.h"

#include <cmath>

namespace zarvo::math {
namespace {

constexpr std::uint32_t kMathTag = 0x4D415448;  // "MATH"
constexpr std::uint32_t kGsubTag = 0x47535542;  // "GSUB"

}  // namespace

std::optional<MathFont> MathFont::make(const Font& font, const std::vector<FeatureSetting>& features) {
  const auto bytes = font.table(kMathTag);
  if (!bytes) return std::nullopt;
  auto table = MathTable::read(*bytes);
  if (!table) return std::nullopt;
  MathFont math(font, *table);
  if (const auto gsub = font.table(kGsubTag)) {
    math.script_alternates_ = math::script_alternates(*gsub);
    for (const FeatureSetting& f : features)
      if (auto sub = glyph_substitution_new(*gsub, f.tag, f.value)) math.substitutions_.push_back(*sub);
  }
  if (const auto space = font.glyph_of(U' ')) {
    const double advance = font.x_advance_units(*space);
    if (font.x_advance(*space) && advance >= 0 && advance <= 65535)
      math.space_width_ = Em::of(advance / font.units_per_em());
  }
  return math;
}

std::optional<std::uint16_t> MathFont::glyph(char32_t c) const noexcept {
  auto id = font_->glyph_of(c);
  if (!id) return std::nullopt;
  for (const GlyphSubstitution& sub : substitutions_)
    if (auto replaced = sub.apply(*id)) id = *replaced;
  return id;
}

std::uint16_t MathFont::script_form(std::uint16_t glyph, MathSize size) const noexcept {
  if (size >= MathSize::Text || !script_alternates_) return glyph;
  const std::size_t count = script_alternates_->alternate_count(glyph);
  if (count == 0) return glyph;
  const std::size_t which = size == MathSize::ScriptScript && count > 1 ? 1 : 0;
  return script_alternates_->alternate(glyph, which).value_or(glyph);
}

Abs MathFont::scaled(double units, Abs font_size) const noexcept {
  const double v = units / font_->units_per_em() * font_size.pt.get();
  return Abs::points(std::isfinite(v) ? v : 0);
}

GlyphMetrics MathFont::metrics(std::uint16_t glyph, Abs font_size) const noexcept {
  GlyphMetrics m;
  m.advance = scaled(font_->x_advance_units(glyph), font_size);
  m.italics_correction = scaled(table_.italics_correction(glyph).value_or(0), font_size);
  m.width = table_.is_extended_shape(glyph) ? m.advance : Abs::points(m.advance.pt.get() + m.italics_correction.pt.get());
  if (const auto accent = table_.top_accent_attachment(glyph)) {
    m.accent_attachment = scaled(*accent, font_size);
  } else {
    m.accent_attachment = Abs::points((m.advance.pt.get() + m.italics_correction.pt.get()) / 2);
  }
  if (const auto box = font_->glyph_bounds(glyph)) {
    m.ascent = scaled(box->y_max, font_size);
    m.descent = scaled(-box->y_min, font_size);
  }
  return m;
}

double MathFont::size_factor(MathSize size) const noexcept {
  switch (size) {
    case MathSize::Script:
      return table_.constant(MathConstant::ScriptPercentScaleDown) / 100.0;
    case MathSize::ScriptScript:
      return table_.constant(MathConstant::ScriptScriptPercentScaleDown) / 100.0;
    case MathSize::Text:
    case MathSize::Display:
      return 1;
  }
  return 1;
}

}  // namespace zarvo::math
