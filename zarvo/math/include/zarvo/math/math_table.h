#pragma once

// The OpenType MATH table of a math font, read in place from its bytes: the constants, the
// per-glyph information (italics corrections, top accent attachments, extended shapes) and the
// glyph variants and assemblies that stretchable glyphs grow with. Every offset and count is
// checked against the table, and every glyph id it gives against the font's glyph count: damaged
// data reads as absent (none, or 0), never outside the table and never as a glyph the font does
// not have.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zarvo::math {

// The MathConstants fields in table order. The two percentages and the two minimum heights are
// plain 16-bit numbers, every other field a value record whose value is read.
enum class MathConstant : std::uint8_t {
  ScriptPercentScaleDown,
  ScriptScriptPercentScaleDown,
  DelimitedSubFormulaMinHeight,
  DisplayOperatorMinHeight,
  MathLeading,
  AxisHeight,
  AccentBaseHeight,
  FlattenedAccentBaseHeight,
  SubscriptShiftDown,
  SubscriptTopMax,
  SubscriptBaselineDropMin,
  SuperscriptShiftUp,
  SuperscriptShiftUpCramped,
  SuperscriptBottomMin,
  SuperscriptBaselineDropMax,
  SubSuperscriptGapMin,
  SuperscriptBottomMaxWithSubscript,
  SpaceAfterScript,
  UpperLimitGapMin,
  UpperLimitBaselineRiseMin,
  LowerLimitGapMin,
  LowerLimitBaselineDropMin,
  StackTopShiftUp,
  StackTopDisplayStyleShiftUp,
  StackBottomShiftDown,
  StackBottomDisplayStyleShiftDown,
  StackGapMin,
  StackDisplayStyleGapMin,
  StretchStackTopShiftUp,
  StretchStackBottomShiftDown,
  StretchStackGapAboveMin,
  StretchStackGapBelowMin,
  FractionNumeratorShiftUp,
  FractionNumeratorDisplayStyleShiftUp,
  FractionDenominatorShiftDown,
  FractionDenominatorDisplayStyleShiftDown,
  FractionNumeratorGapMin,
  FractionNumDisplayStyleGapMin,
  FractionRuleThickness,
  FractionDenominatorGapMin,
  FractionDenomDisplayStyleGapMin,
  SkewedFractionHorizontalGap,
  SkewedFractionVerticalGap,
  OverbarVerticalGap,
  OverbarRuleThickness,
  OverbarExtraAscender,
  UnderbarVerticalGap,
  UnderbarRuleThickness,
  UnderbarExtraDescender,
  RadicalVerticalGap,
  RadicalDisplayStyleVerticalGap,
  RadicalRuleThickness,
  RadicalExtraAscender,
  RadicalKernBeforeDegree,
  RadicalKernAfterDegree,
  RadicalDegreeBottomRaisePercent,
};
inline constexpr std::size_t kMathConstantCount = 56;

// The byte offset of a constant inside the MathConstants subtable.
std::size_t math_constant_offset(MathConstant c) noexcept;

// The axis along which a glyph grows: vertical for delimiters and radicals, horizontal for
// accents and braces over or under a formula.
enum class MathAxis : std::uint8_t { Vertical, Horizontal };

// One size variant of a glyph: its id and its advance along the axis (font units).
struct GlyphVariant {
  std::uint16_t glyph = 0;
  std::uint16_t advance = 0;
  friend bool operator==(const GlyphVariant&, const GlyphVariant&) = default;
};

// One part of a glyph assembly, in font units; extenders may repeat.
struct GlyphPart {
  std::uint16_t glyph = 0;
  std::uint16_t start_connector = 0;
  std::uint16_t end_connector = 0;
  std::uint16_t full_advance = 0;
  bool extender = false;
  friend bool operator==(const GlyphPart&, const GlyphPart&) = default;
};

// The parts that build a glyph of any size, bottom to top (vertical) or left to right
// (horizontal), read in place.
class GlyphAssembly {
 public:
  std::int16_t italics_correction() const noexcept;
  std::size_t part_count() const noexcept { return count_; }
  GlyphPart part(std::size_t i) const noexcept;

 private:
  friend class GlyphConstruction;
  GlyphAssembly(std::string_view data, std::size_t count) noexcept : data_(data), count_(count) {}
  std::string_view data_;
  std::size_t count_;
};

// How one glyph grows along one axis: its size variants, smallest first, and an optional
// assembly for sizes beyond them. Read in place.
class GlyphConstruction {
 public:
  std::size_t variant_count() const noexcept { return variants_; }
  // None for a record that names a glyph past the font's glyph count: it is left out, as if the
  // table did not list it.
  std::optional<GlyphVariant> variant(std::size_t i) const noexcept;
  // None as well when a part names a glyph past the glyph count: an assembly is whole or absent.
  std::optional<GlyphAssembly> assembly() const noexcept;

 private:
  friend class MathTable;
  GlyphConstruction(std::string_view data, std::size_t variants, std::uint32_t glyph_count) noexcept
      : data_(data), variants_(variants), glyph_count_(glyph_count) {}
  std::string_view data_;  // from the construction's start to the end of the table
  std::size_t variants_;
  std::uint32_t glyph_count_;
};

// The glyph count of a table read without its font (the reader's own tests): every 16-bit id.
inline constexpr std::uint32_t kAnyGlyphCount = 0x10000;

class MathTable {
 public:
  // A MATH table of major version 1 with a constants subtable; none for anything else.
  // `glyph_count` is the font's (from its maxp table): a glyph id at or past it is dropped.
  static std::optional<MathTable> read(std::string_view bytes, std::uint32_t glyph_count = kAnyGlyphCount) noexcept;

  // Whether some offset or count of the parts read here points outside the table, or some glyph
  // id names a glyph past the glyph count: what those entries held is left out.
  bool damaged() const noexcept { return damaged_; }

  // The MathConstants subtable, from its start to the end of the table.
  std::string_view constants() const noexcept { return constants_; }
  // A constant in font units (the percentages as numbers); 0 when the subtable is too short to
  // hold it.
  std::int32_t constant(MathConstant c) const noexcept;

  std::optional<std::int16_t> italics_correction(std::uint16_t glyph) const noexcept;
  std::optional<std::int16_t> top_accent_attachment(std::uint16_t glyph) const noexcept;
  bool is_extended_shape(std::uint16_t glyph) const noexcept;

  bool has_variants() const noexcept { return !variants_.empty(); }
  // 0 without a MathVariants subtable.
  std::uint16_t min_connector_overlap() const noexcept;
  // None when the font has no variants, the glyph is not covered for the axis, or the
  // construction lies outside the table.
  std::optional<GlyphConstruction> construction(std::uint16_t glyph, MathAxis axis) const noexcept;

 private:
  std::string_view constants_;
  std::string_view italics_;        // MathItalicsCorrectionInfo
  std::string_view accents_;        // MathTopAccentAttachment
  std::string_view extended_;       // the extended-shape coverage
  std::string_view variants_;       // MathVariants
  std::uint32_t glyph_count_ = kAnyGlyphCount;
  bool damaged_ = false;
};

// The index of a glyph in an OpenType coverage table (formats 1 and 2); none when the glyph is
// not covered or the table is damaged.
std::optional<std::size_t> coverage_index(std::string_view coverage, std::uint16_t glyph) noexcept;

}  // namespace zarvo::math
