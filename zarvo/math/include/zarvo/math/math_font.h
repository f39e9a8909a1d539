#pragma once

// A font as math layout uses it: its MATH table, its script forms and the substitutions that the
// text settings' features ask for, the width of a space between math items, and the measures of
// a glyph at a font size. Made once per equation; the tables are views into the font's bytes,
// which the held font keeps alive.

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "zarvo/math/glyph_substitution.h"
#include "zarvo/math/math_class.h"
#include "zarvo/math/math_table.h"
#include "zarvo/text/font.h"

namespace zarvo::math {

// The measures of one glyph at a font size.
struct GlyphMetrics {
  Abs advance;
  Abs italics_correction;
  Abs width;              // the advance, plus the italics correction unless the glyph is an extended shape
  Abs accent_attachment;  // the MATH table's, else the middle of advance and italics correction
  Abs ascent;             // the top of the glyph's box
  Abs descent;            // below the baseline, positive
};

class MathFont {
 public:
  // None when the font has no MATH table with constants. `features` are the text settings'
  // OpenType features: each that the font serves as a single or alternate substitution becomes
  // one substitution, in their order.
  static std::optional<MathFont> make(const Font& font, const std::vector<FeatureSetting>& features = {});

  const Font& font() const noexcept { return *font_; }
  // The same font, shared by the glyphs laid out in it: a glyph moves along a pointer, never
  // touching the font's own count, which every thread laying out text in it shares.
  const std::shared_ptr<const Font>& shared_font() const noexcept { return font_; }
  const MathTable& table() const noexcept { return table_; }
  // The "ssty" forms: the first alternate of a glyph is its script form, the second (or the
  // first when there is one) its script-script form.
  const std::optional<GlyphSubstitution>& script_alternates() const noexcept { return script_alternates_; }
  const std::vector<GlyphSubstitution>& substitutions() const noexcept { return substitutions_; }
  // The width of a space between math items: the font's space, else 5/18 em.
  Em space_width() const noexcept { return space_width_; }

  // The glyph of a character through the character map, then through every substitution in
  // order; none when the font does not map the character.
  std::optional<std::uint16_t> glyph(char32_t c) const noexcept;
  // A glyph's script form for a script size (unchanged in Text and Display size, or without one).
  std::uint16_t script_form(std::uint16_t glyph, MathSize size) const noexcept;

  GlyphMetrics metrics(std::uint16_t glyph, Abs font_size) const noexcept;
  // A length in font units at a font size; 0 when not finite.
  Abs scaled(double units, Abs font_size) const noexcept {
    const double v = units / units_per_em_ * font_size.pt.get();
    return Abs::points(std::isfinite(v) ? v : 0);
  }
  // The factor by which a math size scales the text size: 1 in Text and Display size, the
  // MATH table's percentages in the script sizes (0 when the constants do not hold them).
  double size_factor(MathSize size) const noexcept;

 private:
  static std::optional<MathFont> make_uncached(const Font& font, const std::vector<FeatureSetting>& features);
  MathFont(Font font, MathTable table)
      : font_(std::make_shared<const Font>(std::move(font))), table_(table), units_per_em_(font_->units_per_em()) {}
  std::shared_ptr<const Font> font_;
  MathTable table_;
  std::optional<GlyphSubstitution> script_alternates_;
  std::vector<GlyphSubstitution> substitutions_;
  Em space_width_ = Em::of(5.0 / 18);
  // The font's, read once: every measure of a glyph divides by it.
  double units_per_em_ = 1000;
};

}  // namespace zarvo::math
