#pragma once

// Casts of the text settings (font families, features, stylistic sets, the bottom edge), of
// math classes, and of colour components. The targets are small engine types; the text, math
// and colour libraries build on them. `hyphenate` is AutoOr<bool>, and fractions, ratios,
// lengths and arrays use the casts of their own kinds (cast_traits.h).

#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include "zarvo/foundations/cast_list.h"
#include "zarvo/foundations/enum_cast.h"

namespace zarvo {

// A font family: its name, lower-cased.
struct FontFamily {
  Str name;
  friend bool operator==(const FontFamily&, const FontFamily&) = default;
};
FontFamily font_family_new(std::string_view name);
template <>
struct CastTraits<FontFamily> {
  static bool castable(const Value& v) noexcept { return CastTraits<Str>::castable(v); }
  static StrResult<FontFamily> convert(Value v);
  static InputSpec input() { return InputSpec::of(kStrType); }
};

// A list of font families: one family, or an array of them in order (duplicates kept).
struct FontList {
  CowVec<FontFamily> families;
  friend bool operator==(const FontList&, const FontList&) = default;
};
template <>
struct CastTraits<FontList> {
  static bool castable(const Value& v) noexcept { return CastTraits<Str>::castable(v) || v.is(Tag::Array); }
  static StrResult<FontList> convert(Value v);
  static InputSpec input() { return InputSpec::of(kStrType) | InputSpec::of(kArrayType); }
};

// OpenType features with their values: an array of tags (each with the value 1) or a
// dictionary from tag to value.
struct FontFeatures {
  std::vector<std::pair<FeatureTag, std::uint32_t>> features;
  friend bool operator==(const FontFeatures&, const FontFeatures&) = default;
};
template <>
struct CastTraits<FontFeatures> {
  static bool castable(const Value& v) noexcept { return v.is(Tag::Array) || v.is(Tag::Dict); }
  static StrResult<FontFeatures> convert(Value v);
  static InputSpec input() { return InputSpec::of(kArrayType) | InputSpec::of(kDictType); }
};

// A stylistic set, 1 to 20.
struct StylisticSet {
  std::uint8_t index = 1;
  friend bool operator==(StylisticSet, StylisticSet) = default;
};
template <>
struct CastTraits<StylisticSet> : OneKindCast<Tag::Int, kIntType> {
  static StrResult<StylisticSet> convert(Value v);
};

// The bottom edge of text: a font metric or a length.
enum class BottomEdgeMetric : std::uint8_t { Baseline, Descender, Bounds };
template <>
struct FixedStrings<BottomEdgeMetric> {
  static std::span<const EnumChoice> choices();
};
using BottomEdge = std::variant<BottomEdgeMetric, Length>;
template <>
struct CastTraits<BottomEdge> {
  static bool castable(const Value& v) noexcept {
    return v.is(Tag::Length) || CastTraits<BottomEdgeMetric>::castable(v);
  }
  static StrResult<BottomEdge> convert(Value v);
  static InputSpec input() { return CastTraits<BottomEdgeMetric>::input() | InputSpec::of(kLengthType); }
};

// The class of a math item; ten of them can be named.
enum class MathClass : std::uint8_t {
  Normal, Alphabetic, Binary, Closing, Diacritic, Fence, GlyphPart, Large, Opening, Punctuation,
  Relation, Space, Unary, Vary, Special,
};
InputSpec math_class_input_spec();
template <>
struct CastTraits<MathClass> {
  static bool castable(const Value& v) noexcept;
  static StrResult<MathClass> convert(Value v);
  static InputSpec input() { return math_class_input_spec(); }
};

// A float or a ratio (50% gives 0.5): the weight of a colour in a mix.
struct FloatOrRatio {
  double value = 0;
};
template <>
struct CastTraits<FloatOrRatio> {
  static bool castable(const Value& v) noexcept { return v.is(Tag::Int) || v.is(Tag::Float) || v.is(Tag::Ratio); }
  static StrResult<FloatOrRatio> convert(Value v);
  static InputSpec input() { return InputSpec::of(kFloatType) | InputSpec::of(kRatioType); }
};

// A colour component from 0 to 1: a ratio from 0% to 100%, or an integer from 0 to 255.
struct ColorComponent {
  double value = 0;
};
template <>
struct CastTraits<ColorComponent> {
  static bool castable(const Value& v) noexcept { return v.is(Tag::Ratio) || v.is(Tag::Int); }
  static StrResult<ColorComponent> convert(Value v);
  static InputSpec input() { return InputSpec::of(kIntType) | InputSpec::of(kRatioType); }
};

// A colour component given as a ratio only, 0% to 100%.
struct UnitRatio {
  double value = 0;
};
template <>
struct CastTraits<UnitRatio> : OneKindCast<Tag::Ratio, kRatioType> {
  static StrResult<UnitRatio> convert(Value v);
};

// An Oklab or Oklch component: a number as it is, or a ratio scaled so that 100% is 0.4.
struct OklabComponent {
  float value = 0;
};
template <>
struct CastTraits<OklabComponent> {
  static bool castable(const Value& v) noexcept { return v.is(Tag::Int) || v.is(Tag::Float) || v.is(Tag::Ratio); }
  static StrResult<OklabComponent> convert(Value v);
  static InputSpec input() { return InputSpec::of(kFloatType) | InputSpec::of(kRatioType); }
};

}  // namespace zarvo
