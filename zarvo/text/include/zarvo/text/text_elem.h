#pragma once

// The settings of the `text` element: every character-level setting of the engine, held as
// style properties of the element (the element itself holds only its string). Each field is
// a typed constant read through the style chain, e.g. `text::size.get(styles)`. The resolved
// forms that shaping uses (one size, the families, the variant, the features, the direction)
// are in text_style.h.
//
// `install_text_element()` puts the element's routines (set, construct, field names and
// reading back) in place; call it once at start-up before the first library is built.

#include <cstdint>
#include <optional>

#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/direction_fields.h"
#include "zarvo/foundations/elements/text.h"
#include "zarvo/foundations/setting_casts.h"
#include "zarvo/foundations/utility_funcs.h"
#include "zarvo/text/font_book.h"
#include "zarvo/text/lang.h"
#include "zarvo/visualize/paint.h"
#include "zarvo/visualize/stroke.h"

namespace zarvo {

// ---- value types of the fields ---------------------------------------------------------------

template <>
struct FixedStrings<FontStyle> {
  static std::span<const EnumChoice> choices();
};

// 100 (thin) to 900 (black).
struct FontWeight {
  std::uint16_t value = 400;
  friend bool operator==(FontWeight, FontWeight) = default;
  Value into_value() const;  // the keyword for an exact hundred, else the number
  void hash_into(HashSink& sink) const { sink.write_u64(value); }
  bool equals(const FontWeight& o, ContentPairs&) const { return *this == o; }
};
template <>
struct CastTraits<FontWeight> {
  static bool castable(const Value& v) noexcept;
  static StrResult<FontWeight> convert(Value v);
  static InputSpec input();
};

// Thousandths of the normal width, 500 to 2000.
struct FontStretch {
  std::uint16_t value = 1000;
  friend bool operator==(FontStretch, FontStretch) = default;
  Value into_value() const { return Value::ratio(Ratio::of(value / 1000.0)); }
  void hash_into(HashSink& sink) const { sink.write_u64(value); }
  bool equals(const FontStretch& o, ContentPairs&) const { return *this == o; }
};
template <>
struct CastTraits<FontStretch> : OneKindCast<Tag::Ratio, kRatioType> {
  static StrResult<FontStretch> convert(Value v);
};

// The size setting as given (absolute and em parts); the chain folds it into an absolute size.
struct TextSize {
  Length length = Length::points(11);
  friend bool operator==(TextSize, TextSize) = default;
  Value into_value() const { return Value::length(length); }
  void hash_into(HashSink& sink) const { FieldOps<Length>::hash(sink, length); }
  bool equals(const TextSize& o, ContentPairs&) const { return *this == o; }
};
template <>
struct CastTraits<TextSize> : OneKindCast<Tag::Length, kLengthType> {
  // An infinite size is refused as every other infinite length is (it would set the text at
  // no size at all).
  static StrResult<TextSize> convert(Value v) {
    if (!castable(v)) return mismatch(input(), v);
    auto length = length_from_value(std::move(v));
    if (!length) return std::unexpected(std::move(length.error()));
    return TextSize{*length};
  }
};

// The paint of the glyphs.
struct TextFill {
  Paint paint;
  friend bool operator==(const TextFill&, const TextFill&) = default;
  Value into_value() const { return paint.to_value(); }
  void hash_into(HashSink& sink) const { paint.hash_into(sink); }
  bool equals(const TextFill& o, ContentPairs&) const { return *this == o; }
};
template <>
struct CastTraits<TextFill> {
  static bool castable(const Value& v) noexcept {
    return v.is(Tag::Color) || v.is(Tag::Gradient) || v.is(Tag::Pattern);
  }
  static StrResult<TextFill> convert(Value v);
  static InputSpec input() {
    return InputSpec::of(kColorType) | InputSpec::of(kGradientType) | InputSpec::of(kPatternType);
  }
};

// What the stroke conversion takes: a length, paint, dictionary or stroke value (in the
// order of its accepted-input list).
bool stroke_like_value(const Value& v) noexcept;
InputSpec stroke_like_input();

// An outline around the glyphs, or none.
struct TextStroke {
  std::optional<Stroke> stroke;
  friend bool operator==(const TextStroke&, const TextStroke&) = default;
  Value into_value() const { return stroke ? stroke_into_value(*stroke) : Value::none(); }
  void hash_into(HashSink& sink) const;
  bool equals(const TextStroke& o, ContentPairs&) const { return *this == o; }
};
template <>
struct CastTraits<TextStroke> {
  static bool castable(const Value& v) noexcept;
  static StrResult<TextStroke> convert(Value v);
  static InputSpec input();
};

// The top of a text run's box: a font metric or a length.
enum class TopEdgeMetric : std::uint8_t { Ascender, CapHeight, XHeight, Baseline, Bounds };
template <>
struct FixedStrings<TopEdgeMetric> {
  static std::span<const EnumChoice> choices();
};
using TopEdge = std::variant<TopEdgeMetric, Length>;
template <>
struct CastTraits<TopEdge> {
  static bool castable(const Value& v) noexcept {
    return v.is(Tag::Length) || CastTraits<TopEdgeMetric>::castable(v);
  }
  static StrResult<TopEdge> convert(Value v);
  static InputSpec input() { return CastTraits<TopEdgeMetric>::input() | InputSpec::of(kLengthType); }
};

// Extra space between CJK and Latin characters: automatic, or none.
struct CjkLatinSpacing {
  bool automatic = true;
  friend bool operator==(CjkLatinSpacing, CjkLatinSpacing) = default;
  Value into_value() const { return automatic ? Value::auto_() : Value::none(); }
  void hash_into(HashSink& sink) const { sink.write_bool(automatic); }
  bool equals(const CjkLatinSpacing& o, ContentPairs&) const { return *this == o; }
};
template <>
struct CastTraits<CjkLatinSpacing> {
  static bool castable(const Value& v) noexcept { return v.is(Tag::None) || v.is(Tag::Auto); }
  static StrResult<CjkLatinSpacing> convert(Value v) {
    if (!castable(v)) return mismatch(input(), v);
    return CjkLatinSpacing{v.is(Tag::Auto)};
  }
  static InputSpec input() { return InputSpec::of(kNoneType) | InputSpec::of(kAutoType); }
};

// `auto` (from the language) or a horizontal direction.
using TextDir = AutoOr<Direction>;

// The letter case the paragraph converts a run to before shaping (`upper` and `lower` of
// content set it).
using TextCase = LetterCase;
struct TextCaseSetting {
  std::optional<LetterCase> value;
  friend bool operator==(TextCaseSetting, TextCaseSetting) = default;
  Value into_value() const { return Value::none(); }  // internal: never shown
  void hash_into(HashSink& sink) const { sink.write_u64(value ? 1 + static_cast<std::uint64_t>(*value) : 0); }
  bool equals(const TextCaseSetting& o, ContentPairs&) const { return *this == o; }
};

template <>
struct FieldOps<FontList> {
  // One family as a string, otherwise an array of strings.
  static Value into(const FontList& list);
  static void hash(HashSink& sink, const FontList& list);
  static bool eq(const FontList& a, const FontList& b, ContentPairs&) { return a == b; }
  static void visit(const FontList&, ContentVisitor) {}
};
template <>
struct FieldOps<FontFeatures> {
  // A dictionary from tag to value; a later entry of a tag replaces the earlier value.
  static Value into(const FontFeatures& features);
  static void hash(HashSink& sink, const FontFeatures& features);
  static bool eq(const FontFeatures& a, const FontFeatures& b, ContentPairs&) { return a == b; }
  static void visit(const FontFeatures&, ContentVisitor) {}
};
template <>
struct FieldOps<StylisticSet> {
  static Value into(const StylisticSet& s) { return Value::integer(s.index); }
  static void hash(HashSink& sink, const StylisticSet& s) { sink.write_u64(s.index); }
  static bool eq(const StylisticSet& a, const StylisticSet& b, ContentPairs&) { return a == b; }
  static void visit(const StylisticSet&, ContentVisitor) {}
};
template <class T>
  requires(std::is_same_v<T, Lang> || std::is_same_v<T, Region> || std::is_same_v<T, WritingScript>)
struct FieldOps<T> {
  static Value into(const T& v) { return Value::str(Str(v.as_str())); }
  static void hash(HashSink& sink, const T& v) { v.hash_into(sink); }
  static bool eq(const T& a, const T& b, ContentPairs&) { return a == b; }
  static void visit(const T&, ContentVisitor) {}
};
template <>
struct FieldOps<std::uint64_t> {
  static Value into(const std::uint64_t& v) { return Value::integer(static_cast<std::int64_t>(v)); }
  static void hash(HashSink& sink, const std::uint64_t& v) { sink.write_u64(v); }
  static bool eq(const std::uint64_t& a, const std::uint64_t& b, ContentPairs&) { return a == b; }
  static void visit(const std::uint64_t&, ContentVisitor) {}
};

// ---- the fields ------------------------------------------------------------------------------

// The family the engine uses when a document names none.
inline constexpr std::string_view kDefaultFontFamily = "linux libertine";

namespace text {
namespace detail {
FontList default_font();
TextFill default_fill();
// Sizes fold outward in: each size is its absolute part plus its em part times the size around it.
TextSize fold_size(TextSize inner, TextSize outer);
FontFeatures fold_features(FontFeatures inner, FontFeatures outer);
std::int64_t fold_delta(std::int64_t inner, std::int64_t outer);
bool fold_emph(bool inner, bool outer);
}  // namespace detail

inline constexpr StyleField<FontList> font{&TextElem::kElem, 0, &detail::default_font};
inline constexpr StyleField<bool> fallback{&TextElem::kElem, 1, [] { return true; }};
inline constexpr StyleField<FontStyle> style{&TextElem::kElem, 2, [] { return FontStyle::Normal; }};
inline constexpr StyleField<FontWeight> weight{&TextElem::kElem, 3, [] { return FontWeight{}; }};
inline constexpr StyleField<FontStretch> stretch{&TextElem::kElem, 4, [] { return FontStretch{}; }};
inline constexpr FoldedStyleField<TextSize> size{&TextElem::kElem, 5, [] { return TextSize{}; }, &detail::fold_size};
inline constexpr StyleField<TextFill> fill{&TextElem::kElem, 6, &detail::default_fill};
inline constexpr StyleField<TextStroke> stroke{&TextElem::kElem, 7, [] { return TextStroke(); }};
inline constexpr StyleField<Length> tracking{&TextElem::kElem, 8, [] { return Length::zero(); }};
inline constexpr StyleField<Rel> spacing{&TextElem::kElem, 9, [] { return Rel{Ratio::of(1.0), Length::zero()}; }};
inline constexpr StyleField<CjkLatinSpacing> cjk_latin_spacing{&TextElem::kElem, 10, [] { return CjkLatinSpacing{}; }};
inline constexpr StyleField<Length> baseline{&TextElem::kElem, 11, [] { return Length::zero(); }};
inline constexpr StyleField<bool> overhang{&TextElem::kElem, 12, [] { return true; }};
inline constexpr StyleField<TopEdge> top_edge{&TextElem::kElem, 13, [] { return TopEdge(TopEdgeMetric::CapHeight); }};
inline constexpr StyleField<BottomEdge> bottom_edge{&TextElem::kElem, 14,
                                                     [] { return BottomEdge(BottomEdgeMetric::Baseline); }};
inline constexpr StyleField<Lang> lang{&TextElem::kElem, 15, [] { return kLangEnglish; }};
inline constexpr StyleField<std::optional<Region>> region{&TextElem::kElem, 16, [] { return std::optional<Region>(); }};
inline constexpr StyleField<AutoOr<WritingScript>> script{&TextElem::kElem, 17, [] { return AutoOr<WritingScript>(); }};
inline constexpr StyleField<TextDir> dir{&TextElem::kElem, 18, [] { return TextDir(); }};
inline constexpr StyleField<AutoOr<bool>> hyphenate{&TextElem::kElem, 19, [] { return AutoOr<bool>(); }};
inline constexpr StyleField<bool> kerning{&TextElem::kElem, 20, [] { return true; }};
inline constexpr StyleField<bool> alternates{&TextElem::kElem, 21, [] { return false; }};
inline constexpr StyleField<std::optional<StylisticSet>> stylistic_set{&TextElem::kElem, 22,
                                                                       [] { return std::optional<StylisticSet>(); }};
inline constexpr StyleField<bool> ligatures{&TextElem::kElem, 23, [] { return true; }};
inline constexpr StyleField<bool> discretionary_ligatures{&TextElem::kElem, 24, [] { return false; }};
inline constexpr StyleField<bool> historical_ligatures{&TextElem::kElem, 25, [] { return false; }};
inline constexpr StyleField<AutoOr<NumberType>> number_type{&TextElem::kElem, 26, [] { return AutoOr<NumberType>(); }};
inline constexpr StyleField<AutoOr<NumberWidth>> number_width{&TextElem::kElem, 27,
                                                              [] { return AutoOr<NumberWidth>(); }};
inline constexpr StyleField<bool> slashed_zero{&TextElem::kElem, 28, [] { return false; }};
inline constexpr StyleField<bool> fractions{&TextElem::kElem, 29, [] { return false; }};
inline constexpr FoldedStyleField<FontFeatures> features{&TextElem::kElem, 30, [] { return FontFeatures(); },
                                                         &detail::fold_features};
// Id 31 is the element's own string (`text::text`).
// Written only by other elements' shows:
inline constexpr StyleField<std::uint64_t> span_offset{&TextElem::kElem, 32, [] { return std::uint64_t{0}; },
                                                       nullptr, true};
inline constexpr FoldedStyleField<std::int64_t> delta{&TextElem::kElem, 33, [] { return std::int64_t{0}; },
                                                      &detail::fold_delta, true};
inline constexpr FoldedStyleField<bool> emph{&TextElem::kElem, 34, [] { return false; }, &detail::fold_emph, true};
// Id 35 (`deco`) holds the decoration lines (decoration.h).
inline constexpr StyleField<TextCaseSetting> text_case{&TextElem::kElem, 36, [] { return TextCaseSetting(); },
                                                       nullptr, true};
inline constexpr StyleField<bool> smallcaps{&TextElem::kElem, 37, [] { return false; }, nullptr, true};
}  // namespace text

// The routines of the element; see the top of this file.
void install_text_element() noexcept;

// "gradients and patterns on text must be relative to the parent" when the paint is a
// gradient or pattern placed relative to itself.
std::optional<std::string_view> text_fill_relativity_error(const Paint& paint) noexcept;

}  // namespace zarvo
