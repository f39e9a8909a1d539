#pragma once

// One substitution subtable of a font's GSUB table, prepared for direct application to glyph
// ids: what a math font's requested features and its script-size forms ("ssty") do to a glyph.
// Reads the table in place (the table must outlive the substitution); damaged data gives no substitution, never a read outside the table,
// and a substitute past the font's glyph count is no substitute.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "zarvo/math/math_table.h"

namespace zarvo::math {

enum class SubstitutionKind : std::uint8_t { SingleDelta, SingleList, Alternate };

class GlyphSubstitution {
 public:
  SubstitutionKind kind() const noexcept { return kind_; }
  // The alternate number that an alternate substitution selects (the low 16 bits of the
  // feature's value; 1 selects the second alternate).
  std::uint16_t alternate_number() const noexcept { return alternate_; }

  // The replacement of a glyph that the coverage holds: the glyph plus the delta modulo 65536
  // (single, format 1), the substitute at its index (single, format 2), or the alternate of its
  // set with the alternate number (alternate); none otherwise.
  std::optional<std::uint16_t> apply(std::uint16_t glyph) const noexcept;

  // The alternates of a covered glyph (alternate substitutions only): how many, and each.
  std::size_t alternate_count(std::uint16_t glyph) const noexcept;
  std::optional<std::uint16_t> alternate(std::uint16_t glyph, std::size_t i) const noexcept;

 private:
  friend std::optional<GlyphSubstitution> glyph_substitution_new(std::string_view, std::uint32_t, std::uint32_t,
                                                                  std::uint32_t) noexcept;
  std::string_view subtable_;  // from the subtable's start to the end of the table
  SubstitutionKind kind_ = SubstitutionKind::SingleDelta;
  std::uint16_t alternate_ = 0;
  std::uint32_t glyph_count_ = kAnyGlyphCount;
  // The glyph, when the font has it.
  std::optional<std::uint16_t> known(std::uint16_t glyph) const noexcept {
    if (glyph >= glyph_count_) return std::nullopt;
    return glyph;
  }
  // The alternate set of a covered glyph, from its start; empty when none.
  std::string_view alternate_set(std::uint16_t glyph) const noexcept;
};

// The substitution that the feature `tag` selects in a GSUB table: the feature's first lookup,
// that lookup's first subtable (an extension followed to the subtable it holds), kept when it
// is a single (either format) or an alternate substitution. `value` is the feature's value; it
// picks the alternate of an alternate substitution and plays no part for a single one.
// `glyph_count` is the font's: a substitute at or past it is dropped.
std::optional<GlyphSubstitution> glyph_substitution_new(std::string_view gsub, std::uint32_t tag, std::uint32_t value,
                                                        std::uint32_t glyph_count = kAnyGlyphCount) noexcept;

// The script-size forms of a math font: the substitution of its "ssty" feature when that is an
// alternate substitution; none in every other case.
std::optional<GlyphSubstitution> script_alternates(std::string_view gsub,
                                                   std::uint32_t glyph_count = kAnyGlyphCount) noexcept;

}  // namespace zarvo::math
