#include "zarvo/math/math_font.h"

#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "char_slots.h"

namespace zarvo::math {
namespace {

constexpr std::uint32_t kMathTag = 0x4D415448;  // "MATH"
constexpr std::uint32_t kGsubTag = 0x47535542;  // "GSUB"

// What the MATH table and the font say of one glyph, in font units.
struct GlyphFacts {
  bool known = false;
  bool extended = false;
  std::optional<std::int16_t> italics_correction;
  std::optional<std::int16_t> top_accent_attachment;
  double advance = 0;
  std::optional<GlyphBounds> bounds;
};

GlyphFacts facts_for(const Font& font, const MathTable& table, std::uint16_t glyph) {
  return GlyphFacts{true,
                    table.is_extended_shape(glyph),
                    table.italics_correction(glyph),
                    table.top_accent_attachment(glyph),
                    font.x_advance_units(glyph),
                    font.glyph_bounds(glyph)};
}

// Slots for the glyphs of one font, made a block of 64 at a time when one of them is first
// asked for: a font has thousands of glyphs, and a document's formulas ask for a few dozen.
template <class T>
class GlyphSlots {
 public:
  void reset(std::size_t count) {
    blocks_.clear();
    blocks_.resize((count + kBlock - 1) / kBlock);
  }
  std::size_t size() const noexcept { return blocks_.size() * kBlock; }
  // The glyph's slot; `glyph` is below size().
  T& at(std::uint16_t glyph) {
    std::unique_ptr<std::array<T, kBlock>>& block = blocks_[glyph / kBlock];
    if (!block) block = std::make_unique<std::array<T, kBlock>>();
    return (*block)[glyph % kBlock];
  }

 private:
  static constexpr std::size_t kBlock = 64;
  std::vector<std::unique_ptr<std::array<T, kBlock>>> blocks_;
};

// The facts of one font's glyphs, looked up in its table once each: every equation makes a math
// font of its own and asks for the same few dozen glyphs again.
class FactsTable {
 public:
  bool holds(const Font& font) const noexcept { return font_ && Font::ptr_eq(*font_, font); }
  void hold(const Font& font) {
    font_.emplace(font);
    facts_.reset(std::size_t{font.glyph_count()} + 1);
    forms_.reset(std::size_t{font.glyph_count()} + 1);
    chars_.clear();
  }
  // The glyph of a character through the font's character map.
  std::optional<std::uint16_t> glyph_of(char32_t c) {
    return chars_.get(c, [this](char32_t ch) { return font_->glyph_of(ch); });
  }
  // A glyph's script forms (see MathFont::script_form), made once each.
  template <class Make>
  std::uint16_t script_form(std::uint16_t glyph, MathSize size, Make&& make) {
    if (glyph >= forms_.size()) return make(glyph, size);
    ScriptForms& slot = forms_.at(glyph);
    if (!slot.known) slot = ScriptForms{true, make(glyph, MathSize::Script), make(glyph, MathSize::ScriptScript)};
    return size == MathSize::ScriptScript ? slot.script_script : slot.script;
  }
  const GlyphFacts& of(const MathTable& table, std::uint16_t glyph) {
    if (glyph >= facts_.size()) {
      spare_ = facts_for(*font_, table, glyph);
      return spare_;
    }
    GlyphFacts& slot = facts_.at(glyph);
    if (!slot.known) slot = facts_for(*font_, table, glyph);
    return slot;
  }

 private:
  struct ScriptForms {
    bool known = false;
    std::uint16_t script = 0, script_script = 0;
  };

  std::optional<Font> font_;
  GlyphSlots<GlyphFacts> facts_;
  GlyphSlots<ScriptForms> forms_;
  CharSlots<std::optional<std::uint16_t>> chars_;
  GlyphFacts spare_;
};

// A few tables per thread, one per math font last measured.
FactsTable& facts_table(const Font& font) {
  thread_local std::array<FactsTable, 2> tables;
  thread_local std::size_t next = 0;
  for (FactsTable& t : tables)
    if (t.holds(font)) return t;
  FactsTable& t = tables[next++ % tables.size()];
  t.hold(font);
  return t;
}

}  // namespace

// The math fonts this thread made last, with the features each was made for: every equation
// makes its math font anew (twice: once to test the font), from the same font and settings.
namespace {
struct MadeFont {
  std::vector<FeatureSetting> features;
  std::optional<MathFont> font;  // none: the font has no usable MATH table
};
}  // namespace

std::optional<MathFont> MathFont::make(const Font& font, const std::vector<FeatureSetting>& features) {
  thread_local std::array<std::optional<std::pair<Font, MadeFont>>, 4> made;
  thread_local std::size_t next = 0;
  for (const auto& m : made)
    if (m && Font::ptr_eq(m->first, font) && m->second.features == features) return m->second.font;
  std::optional<MathFont> fresh = make_uncached(font, features);
  made[next++ % made.size()].emplace(font, MadeFont{features, fresh});
  return fresh;
}

std::optional<MathFont> MathFont::make_uncached(const Font& font, const std::vector<FeatureSetting>& features) {
  const auto bytes = font.table(kMathTag);
  if (!bytes) return std::nullopt;
  auto table = MathTable::read(*bytes, font.glyph_count());
  if (!table) return std::nullopt;
  MathFont math(font, *table);
  if (const auto gsub = font.table(kGsubTag)) {
    math.script_alternates_ = math::script_alternates(*gsub, font.glyph_count());
    for (const FeatureSetting& f : features)
      if (auto sub = glyph_substitution_new(*gsub, f.tag, f.value, font.glyph_count()))
        math.substitutions_.push_back(*sub);
  }
  if (const auto space = font.glyph_of(U' ')) {
    const double advance = font.x_advance_units(*space);
    if (font.x_advance(*space) && advance >= 0 && advance <= 65535)
      math.space_width_ = Em::of(advance / font.units_per_em());
  }
  return math;
}

std::optional<std::uint16_t> MathFont::glyph(char32_t c) const noexcept {
  std::optional<std::uint16_t> id;
  try {
    id = facts_table(*font_).glyph_of(c);
  } catch (const std::bad_alloc&) {
    id = font_->glyph_of(c);
  }
  if (!id) return std::nullopt;
  for (const GlyphSubstitution& sub : substitutions_)
    if (auto replaced = sub.apply(*id)) id = *replaced;
  return id;
}

std::uint16_t MathFont::script_form(std::uint16_t glyph, MathSize size) const noexcept {
  if (size >= MathSize::Text || !script_alternates_) return glyph;
  const GlyphSubstitution& alternates = *script_alternates_;
  auto make = [&alternates](std::uint16_t g, MathSize s) -> std::uint16_t {
    const std::size_t count = alternates.alternate_count(g);
    if (count == 0) return g;
    const std::size_t which = s == MathSize::ScriptScript && count > 1 ? 1 : 0;
    return alternates.alternate(g, which).value_or(g);
  };
  // (The alternates are the font's own, the same for every math font made of it.)
  try {
    return facts_table(*font_).script_form(glyph, size, make);
  } catch (const std::bad_alloc&) {
    return make(glyph, size);
  }
}

GlyphMetrics MathFont::metrics(std::uint16_t glyph, Abs font_size) const noexcept {
  GlyphMetrics m;
  GlyphFacts looked_up;
  const GlyphFacts* known = nullptr;
  try {
    known = &facts_table(*font_).of(table_, glyph);
  } catch (const std::bad_alloc&) {
    // (The compile's memory budget may refuse the table: the glyph is then looked up alone.)
    looked_up = facts_for(*font_, table_, glyph);
  }
  const GlyphFacts& facts = known ? *known : looked_up;
  m.advance = scaled(facts.advance, font_size);
  m.italics_correction = scaled(facts.italics_correction.value_or(0), font_size);
  m.width = facts.extended ? m.advance : Abs::points(m.advance.pt.get() + m.italics_correction.pt.get());
  if (const auto accent = facts.top_accent_attachment) {
    m.accent_attachment = scaled(*accent, font_size);
  } else {
    m.accent_attachment = Abs::points((m.advance.pt.get() + m.italics_correction.pt.get()) / 2);
  }
  if (const auto& box = facts.bounds) {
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
