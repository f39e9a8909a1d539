/*
 * Looks up glyph replacements in a font's GSUB table for one feature tag. `glyph_substitution_new`
 * walks from the table header to a single subtable and records which of three layouts it has;
 * `apply` and `alternate` then read that subtable for each glyph asked about. Sizes are checked
 * before the bytes are read, and a missing or cut-off structure gives an empty view or no result
 * instead of an error.
 */
#include "zarvo/math/glyph_substitution.h"

#include "zarvo/math/math_table.h"
#include "zarvo/text/font_bytes.h"

namespace zarvo::math {
namespace {

using sfnt::u16;
using sfnt::u32;

constexpr std::uint32_t kSstyTag = 0x73737479;  // "ssty"
// Lookup types as GSUB numbers them. An extension holds no substitutions itself but points to a
// subtable of another type.
constexpr std::uint16_t kSingleLookup = 1;
constexpr std::uint16_t kAlternateLookup = 3;
constexpr std::uint16_t kExtensionLookup = 7;

// Offset 0 is the null offset of the format and gives an empty view, as does one at or past the
// end, so callers need only a size check. The view runs to the end of `base`, not to the end of
// the structure it starts at.
std::string_view sub_at(std::string_view base, std::size_t offset) noexcept {
  if (offset == 0 || offset >= base.size()) return {};
  return base.substr(offset);
}

// The first subtable of the first lookup of the first feature record tagged `tag`, with the
// lookup type it has (extensions followed); empty when any step is missing.
std::pair<std::string_view, std::uint16_t> first_subtable(std::string_view gsub, std::uint32_t tag) noexcept {
  // The ten bytes are the version and the offsets of the script, feature and lookup lists. The
  // script list at byte 4 is not read, so a feature is found whatever script or language it is
  // meant for.
  if (gsub.size() < 10 || u16(gsub, 0) != 1) return {};
  const std::string_view features = sub_at(gsub, u16(gsub, 6));
  const std::string_view lookups = sub_at(gsub, u16(gsub, 8));
  if (features.size() < 2 || lookups.size() < 2) return {};
  const std::size_t feature_count = u16(features, 0);
  std::string_view feature;
  for (std::size_t i = 0; i < feature_count; ++i) {
    // A record is a four-byte tag and a two-byte offset, after the two-byte count: record 2 starts
    // at byte 14. A list shorter than its count ends the search with no result.
    const std::size_t at = 2 + i * 6;
    if (at + 6 > features.size()) return {};
    if (u32(features, at) == tag) {
      feature = sub_at(features, u16(features, at + 4));
      break;
    }
  }
  // The lookup count is at byte 2 and the first lookup index at byte 4; further indices are not
  // followed.
  if (feature.size() < 6 || u16(feature, 2) == 0) return {};
  const std::size_t lookup_index = u16(feature, 4);
  // The index must lie below the stored count and its offset within the bytes present: index 3
  // needs 2 + 4 * 2 = 10 bytes.
  if (lookup_index >= u16(lookups, 0) || 2 + (lookup_index + 1) * 2 > lookups.size()) return {};
  const std::string_view lookup = sub_at(lookups, u16(lookups, 2 + lookup_index * 2));
  if (lookup.size() < 8 || u16(lookup, 4) == 0) return {};
  std::uint16_t type = u16(lookup, 0);
  std::string_view subtable = sub_at(lookup, u16(lookup, 6));
  if (type == kExtensionLookup) {
    // The real type is at byte 2 and a 32-bit offset at byte 4, counted from the extension
    // subtable itself. An extension that names another extension is refused, so at most one is
    // followed.
    if (subtable.size() < 8 || u16(subtable, 0) != 1) return {};
    type = u16(subtable, 2);
    if (type == kExtensionLookup) return {};
    subtable = sub_at(subtable, u32(subtable, 4));
  }
  return {subtable, type};
}

}  // namespace

std::optional<GlyphSubstitution> glyph_substitution_new(std::string_view gsub, std::uint32_t tag, std::uint32_t value,
                                                        std::uint32_t glyph_count) noexcept {
  const auto [subtable, type] = first_subtable(gsub, tag);
  // Six bytes cover the format, the coverage offset and the count or delta at byte 4, so the other
  // methods read these fields without checking again. A failed search arrives here as an empty
  // view.
  if (subtable.size() < 6) return std::nullopt;
  GlyphSubstitution sub;
  sub.subtable_ = subtable;
  sub.glyph_count_ = glyph_count;
  const std::uint16_t format = u16(subtable, 0);
  if (type == kSingleLookup && format == 1) {
    sub.kind_ = SubstitutionKind::SingleDelta;
  } else if (type == kSingleLookup && format == 2) {
    sub.kind_ = SubstitutionKind::SingleList;
  } else if (type == kAlternateLookup && format == 1) {
    sub.kind_ = SubstitutionKind::Alternate;
    // A zero-based index into the glyph's alternates, so 0 picks the first. `value` has no effect
    // on the single substitutions.
    sub.alternate_ = static_cast<std::uint16_t>(value & 0xFFFF);
  } else {
    return std::nullopt;
  }
  return sub;
}

// A font whose feature leads to a single substitution gets no result here, so a caller can rely on
// `alternate` and `alternate_count` reading alternate sets.
std::optional<GlyphSubstitution> script_alternates(std::string_view gsub, std::uint32_t glyph_count) noexcept {
  auto sub = glyph_substitution_new(gsub, kSstyTag, 0, glyph_count);
  if (!sub || sub->kind() != SubstitutionKind::Alternate) return std::nullopt;
  return sub;
}

std::string_view GlyphSubstitution::alternate_set(std::uint16_t glyph) const noexcept {
  if (kind_ != SubstitutionKind::Alternate) return {};
  const auto index = coverage_index(sub_at(subtable_, u16(subtable_, 2)), glyph);
  if (!index || *index >= u16(subtable_, 4)) return {};
  const std::size_t at = 6 + *index * 2;
  if (at + 2 > subtable_.size()) return {};
  const std::string_view set = sub_at(subtable_, u16(subtable_, at));
  // Requires every glyph id the set announces to be present, so that `alternate` need only compare
  // its index with the count. A set of 3 takes 2 + 3 * 2 = 8 bytes.
  if (set.size() < 2 || (set.size() - 2) / 2 < u16(set, 0)) return {};
  return set;
}

std::optional<std::uint16_t> GlyphSubstitution::apply(std::uint16_t glyph) const noexcept {
  switch (kind_) {
    case SubstitutionKind::SingleDelta:
      if (!coverage_index(sub_at(subtable_, u16(subtable_, 2)), glyph)) return std::nullopt;
      // The sum is cut to 16 bits, which lets a delta act as negative: with 0xFFFF, glyph 5
      // becomes glyph 4.
      return known(static_cast<std::uint16_t>(glyph + u16(subtable_, 4)));
    case SubstitutionKind::SingleList: {
      const auto index = coverage_index(sub_at(subtable_, u16(subtable_, 2)), glyph);
      // The coverage index selects the replacement, so it is checked against the count and the
      // bytes: index 2 needs 6 + 3 * 2 = 12 bytes.
      if (!index || *index >= u16(subtable_, 4) || 6 + (*index + 1) * 2 > subtable_.size()) return std::nullopt;
      return known(u16(subtable_, 6 + *index * 2));
    }
    case SubstitutionKind::Alternate:
      return alternate(glyph, alternate_);
  }
  return std::nullopt;
}

// Zero for a glyph that is not covered as well as for the single substitutions, since both have an
// empty set.
std::size_t GlyphSubstitution::alternate_count(std::uint16_t glyph) const noexcept {
  const std::string_view set = alternate_set(glyph);
  return set.empty() ? 0 : u16(set, 0);
}

std::optional<std::uint16_t> GlyphSubstitution::alternate(std::uint16_t glyph, std::size_t i) const noexcept {
  const std::string_view set = alternate_set(glyph);
  if (set.empty() || i >= u16(set, 0)) return std::nullopt;
  return known(u16(set, 2 + i * 2));
}

}  // namespace zarvo::math
