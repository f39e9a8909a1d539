/*
 * Converts dynamic values into typed settings such as fonts, edges and colour components. Several
 * conversions test castable first, so that the unchecked accessors after it meet only tags they
 * can read, and range errors are reported separately from type errors. The math class table feeds
 * the lookup, the cast and the input description, which keeps the accepted names and the described
 * names the same.
 */
#include "zarvo/foundations/setting_casts.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>
#include <string>

namespace zarvo {

FontFamily font_family_new(std::string_view name) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<std::int32_t>(name.size())));
  // The root locale keeps the result independent of the machine's language: under Turkish rules
  // "I" would become a dotless letter, so "ITALIC" would not become "italic".
  text.toLower(icu::Locale::getRoot());
  std::string out;
  text.toUTF8String(out);
  return FontFamily{Str(out)};
}

StrResult<FontFamily> CastTraits<FontFamily>::convert(Value v) {
  auto text = str_from_value(std::move(v));
  if (!text) return std::unexpected(std::move(text.error()));
  return font_family_new(text->view());
}

// A lone value is cast as a family and becomes a list of one, so later code sees a list either
// way. In an array, one bad item fails the whole cast.
StrResult<FontList> CastTraits<FontList>::convert(Value v) {
  if (v.is(Tag::Array)) {
    auto families = convert_items<FontFamily>(v.take_array(), CastTo<FontFamily>{});
    if (!families) return std::unexpected(std::move(families.error()));
    return FontList{std::move(*families)};
  }
  auto one = CastTraits<FontFamily>::convert(std::move(v));
  if (!one) return std::unexpected(std::move(one.error()));
  FontList list;
  list.families.push_back(std::move(*one));
  return list;
}

StrResult<FontFeatures> CastTraits<FontFeatures>::convert(Value v) {
  if (!castable(v)) return mismatch(input(), v);
  FontFeatures out;
  if (v.is(Tag::Array)) {
    auto tags = convert_items<FeatureTag>(v.take_array(), CastTo<FeatureTag>{});
    if (!tags) return std::unexpected(std::move(tags.error()));
    out.features.reserve(tags->size());
    // A bare tag means the feature is on, stored as 1. The dictionary form gives its own number,
    // so 0 can be stored too.
    for (const FeatureTag& tag : *tags) out.features.emplace_back(tag, 1);
    return out;
  }
  // No tag test here: this line relies on castable having let through only arrays and
  // dictionaries.
  const Dict dict = v.take_dict();
  out.features.reserve(dict.size());
  for (std::size_t i = 0; i < dict.size(); ++i) {
    auto value = cast_value<std::uint32_t>(dict.value_at(i));
    if (!value) return std::unexpected(std::move(value.error()));
    out.features.emplace_back(feature_tag_from_text(dict.key_at(i).view()), *value);
  }
  return out;
}

StrResult<StylisticSet> CastTraits<StylisticSet>::convert(Value v) {
  if (!castable(v)) return mismatch(input(), v);
  const std::int64_t n = v.as_int();
  if (n < 1 || n > 20) return fail("stylistic set must be between 1 and 20");
  return StylisticSet{static_cast<std::uint8_t>(n)};
}

namespace {

constexpr EnumChoice kBottomEdgeChoices[] = {
    {"baseline", "The baseline on which the letters rest."},
    {"descender", "The font's descender, which typically exceeds the depth of all glyphs."},
    {"bounds", "The bottom edge of the glyph's bounding box."},
};

struct NamedClass {
  EnumChoice choice;
  MathClass cls;
};
constexpr NamedClass kMathClasses[] = {
    {{"normal", "The default class for non-special things."}, MathClass::Normal},
    {{"punctuation", "Punctuation, e.g. a comma."}, MathClass::Punctuation},
    {{"opening", "An opening delimiter, e.g. `(`."}, MathClass::Opening},
    {{"closing", "A closing delimiter, e.g. `)`."}, MathClass::Closing},
    {{"fence", "A delimiter that is the same on both sides, e.g. `|`."}, MathClass::Fence},
    {{"large", "A large operator like `sum`."}, MathClass::Large},
    {{"relation", "A relation like `=` or `prec`."}, MathClass::Relation},
    {{"unary", "A unary operator like `not`."}, MathClass::Unary},
    {{"binary", "A binary operator like `times`."}, MathClass::Binary},
    {{"vary", "An operator that can be both unary or binary like `+`."}, MathClass::Vary},
};

// Matches the whole name, case included, and gives a pointer into the static table, or null for a
// non-string or an unknown name. Both castable and convert go through it.
const NamedClass* named_class(const Value& v) noexcept {
  if (!v.is(Tag::Str)) return nullptr;
  for (const NamedClass& c : kMathClasses) {
    if (c.choice.name == v.as_str().view()) return &c;
  }
  return nullptr;
}

// 0% to 100% inclusive; NaN is outside.
bool in_unit_range(double x) { return x >= 0.0 && x <= 1.0; }

}  // namespace

std::span<const EnumChoice> FixedStrings<BottomEdgeMetric>::choices() { return kBottomEdgeChoices; }

StrResult<BottomEdge> CastTraits<BottomEdge>::convert(Value v) {
  if (v.is(Tag::Length)) {
    ZARVO_TRY(length, length_from_value(std::move(v)));
    return BottomEdge(length);
  }
  auto metric = CastTraits<BottomEdgeMetric>::convert(std::move(v));
  if (!metric) return std::unexpected(std::move(metric.error()));
  return BottomEdge(*metric);
}

InputSpec math_class_input_spec() {
  // Starts from a spec that accepts nothing and widens it by one literal per table row.
  InputSpec spec = InputSpec::never();
  for (const NamedClass& c : kMathClasses) spec = spec | InputSpec::value(Value::str(Str(c.choice.name)), c.choice.docs);
  return spec;
}

bool CastTraits<MathClass>::castable(const Value& v) noexcept { return named_class(v) != nullptr; }

StrResult<MathClass> CastTraits<MathClass>::convert(Value v) {
  if (!castable(v)) return mismatch(input(), v);
  // The second lookup cannot give null, since castable has just found the same string.
  return named_class(v)->cls;
}

StrResult<FloatOrRatio> CastTraits<FloatOrRatio>::convert(Value v) {
  if (!castable(v)) return mismatch(input(), v);
  if (v.is(Tag::Ratio)) return FloatOrRatio{v.as_ratio().v.get()};
  // The result is dereferenced unchecked, which relies on castable accepting only what
  // float_from_value can convert.
  return FloatOrRatio{*float_from_value(std::move(v))};
}

StrResult<ColorComponent> CastTraits<ColorComponent>::convert(Value v) {
  if (!castable(v)) return mismatch(input(), v);
  if (v.is(Tag::Ratio)) {
    const double r = v.as_ratio().v.get();
    if (!in_unit_range(r)) return fail("ratio must be between 0% and 100%");
    return ColorComponent{r};
  }
  const std::int64_t n = v.as_int();
  if (n < 0 || n > 255) return fail("number must be between 0 and 255");
  // Converting to double before dividing avoids integer division: 51 gives 0.2, where 51 / 255 in
  // integers gives 0.
  return ColorComponent{static_cast<double>(n) / 255.0};
}

StrResult<UnitRatio> CastTraits<UnitRatio>::convert(Value v) {
  if (!castable(v)) return mismatch(input(), v);
  const double r = v.as_ratio().v.get();
  if (!in_unit_range(r)) return fail("ratio must be between 0% and 100%");
  return UnitRatio{r};
}

StrResult<OklabComponent> CastTraits<OklabComponent>::convert(Value v) {
  if (!castable(v)) return mismatch(input(), v);
  // Ratios are scaled so that 100% means 0.4: 50% becomes 0.2 and -100% becomes -0.4. Plain
  // numbers pass through unscaled, and neither form has a range check here.
  if (v.is(Tag::Ratio)) return OklabComponent{static_cast<float>(v.as_ratio().v.get() * 0.4)};
  return OklabComponent{static_cast<float>(*float_from_value(std::move(v)))};
}

}  // namespace zarvo
