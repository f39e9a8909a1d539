/*
 * Turns the text properties of a style chain into plain values for choosing fonts and setting
 * text: sizes, family names, a font variant, feature settings, direction and hyphenation. The
 * functions read the chain and keep nothing between calls. resolve_text_em builds on
 * resolve_text_size; the others stand alone.
 */
#include "zarvo/text/text_style.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "zarvo/text/text_elem.h"

namespace zarvo {

// Reads just the absolute part of the length; an em part left in it would not be counted.
Abs resolve_text_size(const StyleChain& styles) { return text::size.get(styles).length.abs; }

// 1.5 em at a text size of 10pt gives 15pt. A product that is not finite becomes 0.
Abs resolve_text_em(Em em, const StyleChain& styles) {
  if (em.is_zero()) return Abs::zero();
  const double v = em.v.get() * resolve_text_size(styles).pt.get();
  return Abs::points(std::isfinite(v) ? v : 0.0);
}

// The returned views point into the font list held by the styles and must not outlive it. The list
// is taken by reference for the same reason: views into a local copy would dangle on return.
std::vector<std::string_view> families_from_styles(const StyleChain& styles) {
  const FontList& list = style_get_ref<text::font>(styles);
  std::vector<std::string_view> out;
  out.reserve(list.families.size() + std::size(kFallbackFamilies));
  for (const FontFamily& f : list.families) out.push_back(f.name.view());
  if (text::fallback.get(styles)) out.insert(out.end(), std::begin(kFallbackFamilies), std::end(kFallbackFamilies));
  return out;
}

FontVariant variant_from_styles(const StyleChain& styles) {
  FontVariant variant;
  variant.style = text::style.get(styles);
  variant.stretch = text::stretch.get(styles).value;
  constexpr std::int64_t lo = std::numeric_limits<std::int16_t>::min(), hi = std::numeric_limits<std::int16_t>::max();
  const std::int64_t delta = std::clamp(text::delta.get(styles), lo, hi);
  // 400 with a delta of 300 gives 700; 700 with 300 gives 1000 and ends at 900 below. Clamping the
  // delta first keeps the sum from overflowing.
  const std::int64_t weight = std::clamp<std::int64_t>(std::int64_t{text::weight.get(styles).value} + delta, lo, hi);
  variant.weight = static_cast<std::uint16_t>(std::clamp<std::int64_t>(weight, 100, 900));
  // Emphasis toggles: normal text turns italic, and text in another style turns normal.
  if (text::emph.get(styles)) variant.style = variant.style == FontStyle::Normal ? FontStyle::Italic : FontStyle::Normal;
  return variant;
}

std::vector<FeatureSetting> features_from_styles(const StyleChain& styles) {
  std::vector<FeatureSetting> out;
  auto push = [&](std::uint32_t tag, std::uint32_t value) { out.push_back({tag, value}); };
  if (!text::kerning.get(styles)) push(font_tag("kern"), 0);
  if (text::smallcaps.get(styles)) push(font_tag("smcp"), 1);
  if (text::alternates.get(styles)) push(font_tag("salt"), 1);
  if (const auto set = text::stylistic_set.get(styles)) {
    const auto digit = [](int d) { return static_cast<std::uint32_t>('0' + d); };
    // Index 3 gives the tag ss03. The two digits cover indexes from 0 to 99.
    push((std::uint32_t{'s'} << 24) | (std::uint32_t{'s'} << 16) | (digit(set->index / 10) << 8) | digit(set->index % 10), 1);
  }
  if (!text::ligatures.get(styles)) {
    push(font_tag("liga"), 0);
    push(font_tag("clig"), 0);
  }
  if (text::discretionary_ligatures.get(styles)) push(font_tag("dlig"), 1);
  if (text::historical_ligatures.get(styles)) push(font_tag("hlig"), 1);
  if (const auto n = text::number_type.get(styles); n.is_custom()) {
    push(n.get() == NumberType::Lining ? font_tag("lnum") : font_tag("onum"), 1);
  }
  if (const auto n = text::number_width.get(styles); n.is_custom()) {
    push(n.get() == NumberWidth::Proportional ? font_tag("pnum") : font_tag("tnum"), 1);
  }
  if (text::slashed_zero.get(styles)) push(font_tag("zero"), 1);
  if (text::fractions.get(styles)) push(font_tag("frac"), 1);
  // Added last and not merged: with kerning off and a user setting of 1 for kern, the list holds
  // both, the user's after the built-in one.
  for (const auto& [tag, value] : text::features.get(styles).features) push(tag.tag, value);
  return out;
}

Direction text_dir_from_styles(const StyleChain& styles) {
  const TextDir dir = text::dir.get(styles);
  // An explicit direction wins; otherwise the language decides.
  return dir.is_custom() ? dir.get() : lang_dir(text::lang.get(styles));
}

bool hyphenate_from_styles(const StyleChain& styles, bool justified) {
  // An explicit setting wins; without one, text is hyphenated only when it is justified.
  return text::hyphenate.get(styles).unwrap_or(justified);
}

}  // namespace zarvo
