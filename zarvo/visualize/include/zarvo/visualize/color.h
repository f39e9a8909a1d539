#pragma once

// The colour value: one colour in one of eight colour spaces, four 32-bit float components.
// Conversions between any two spaces (out of CMYK always through the ICC transform), the
// uniform four-float view that mixing, gradients and the PDF writer work on, hashing,
// equality, and the casts that every colour or colour-space parameter uses.

#include <array>
#include <cstdint>
#include <span>

#include "zarvo/foundations/cast_traits.h"
#include "zarvo/foundations/value.h"

namespace zarvo {

// The variants of a colour, in the order of their tags (`Color::space` holds the tag).
enum class ColorVariant : std::uint8_t { Luma = 0, Oklab, Oklch, Rgb, LinearRgb, Cmyk, Hsl, Hsv };
// The target spaces of conversions and mixing, in their own order. Srgb is the space of the
// Rgb variant and D65Gray that of Luma; convert between the two enums by name only.
enum class ColorSpace : std::uint8_t { Oklab = 0, Oklch, Srgb, D65Gray, LinearRgb, Hsl, Hsv, Cmyk };

inline ColorVariant color_variant(const Color& c) noexcept { return static_cast<ColorVariant>(c.space); }
ColorVariant variant_of_space(ColorSpace space) noexcept;
ColorSpace space_of_variant(ColorVariant variant) noexcept;

// A colour of the variant from its components in stored order. A Luma colour takes
// (lightness, alpha); a CMYK colour has no alpha.
Color make_color(ColorVariant variant, float c0, float c1 = 0, float c2 = 0, float c3 = 1) noexcept;
Color make_luma(float lightness, float alpha = 1) noexcept;
Color make_rgb(float r, float g, float b, float alpha = 1) noexcept;

// ---- conversions (they never fail; a colour already in the target comes back unchanged) ----
Color color_to_space(const Color& c, ColorSpace space) noexcept;
Color color_to_oklab(const Color& c) noexcept;
Color color_to_oklch(const Color& c) noexcept;
Color color_to_rgb(const Color& c) noexcept;
Color color_to_luma(const Color& c) noexcept;
Color color_to_linear_rgb(const Color& c) noexcept;
Color color_to_hsl(const Color& c) noexcept;
Color color_to_hsv(const Color& c) noexcept;
Color color_to_cmyk(const Color& c) noexcept;

using Vec4 = std::array<float, 4>;
// Luma (l, l, l, alpha); hues reduced to [0, 360); CMYK its four inks.
Vec4 color_to_vec4(const Color& c) noexcept;
// A hue in degrees reduced to [0, 360).
float normalize_hue(float hue) noexcept;

// The byte of a unit component: round(255 x), halves away from zero, clamped to 0..255; a
// value that is not a number gives 0. Every float-to-byte step of colours goes through it.
std::uint8_t unit_to_byte(float x) noexcept;

// The variant tag, then the four floats of the uniform view (so whole turns of a hue hash
// alike).
void hash_color(const Color& c, HashSink& sink);
bool color_eq(const Color& a, const Color& b) noexcept;
// The components as ratios, floats and angles; without the alpha when `alpha` is false
// (CMYK always gives its four inks).
Value color_components(const Color& c, bool alpha);

// ---- values and casts ----------------------------------------------------------------------

// The operations that every colour value carries.
extern const ColorOps kColorOps;
Value color_value(const Color& c) noexcept;

// "expected color, found {type}".
StrResult<Color> color_from_value(Value v);
// One of the eight constructor functions.
StrResult<ColorSpace> color_space_from_value(Value v);
// "#" optional, then 3, 4, 6 or 8 hexadecimal digits.
StrResult<Color> color_from_hex(std::string_view text);
// The constructor function of a space (`rgb` for Srgb, `luma` for D65Gray, ...).
Value color_space_func(ColorSpace space);

// The source text of a colour: a call of the constructor that makes it back.
Str color_repr(const Color& c);
// "#rrggbb", with "aa" appended when the alpha byte is not 255.
Str color_to_hex(const Color& c);

// ---- mixing --------------------------------------------------------------------------------

struct WeightedColor {
  double weight = 1.0;
  Color color;
};
// The weighted mean in the space; in the hue spaces of two colours the hue takes the shorter
// arc. "sum of weights must be positive", "cannot mix more than two colors in a hue-based
// space".
StrResult<Color> color_mix_many(std::span<const WeightedColor> colors, ColorSpace space);
StrResult<Color> color_mix(const WeightedColor& a, const WeightedColor& b, ColorSpace space);

template <>
struct CastTraits<Color> : OneKindCast<Tag::Color, kColorType> {
  static StrResult<Color> convert(Value v) {
    if (!castable(v)) return mismatch(input(), v);
    return v.as_color();
  }
};

template <>
struct CastTraits<ColorSpace> {
  // Every value reaches the conversion, which words both of its messages itself.
  static bool castable(const Value&) noexcept { return true; }
  static StrResult<ColorSpace> convert(Value v) { return color_space_from_value(std::move(v)); }
  static InputSpec input() { return InputSpec::any(); }
};

}  // namespace zarvo
