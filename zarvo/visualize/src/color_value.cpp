// Hashing, equality and the component list of colours, and the colour value itself.

#include <bit>
#include <cmath>

#include "zarvo/foundations/array.h"
#include "zarvo/visualize/color.h"

namespace zarvo {

namespace {

// Floor, unlike truncation, also brings negative hues into the turn: -30 gives -30 + 360 = 330,
// and 390 gives 30.
float reduced_turn(float h) noexcept { return h - 360.0f * std::floor(h / 360.0f); }

// NaN becomes 0 before the ratio is built.
Value ratio_component(float x) noexcept { return Value::ratio(Ratio::of(x != x ? 0.0 : x)); }
Value hue_component(float hue) noexcept { return Value::angle(Angle::degrees(normalize_hue(hue))); }

}  // namespace

void hash_color(const Color& c, HashSink& sink) {
  sink.write_i64(c.space);
  for (float f : color_to_vec4(c)) sink.write_u32(std::bit_cast<std::uint32_t>(f));
}

// Colours of different spaces are unequal even when they would look the same; no conversion is
// tried. Within one space the rule depends on the variant: bytes for luma and rgb, exact floats
// for the rest, with hues taken modulo a full turn.
bool color_eq(const Color& a, const Color& b) noexcept {
  if (a.space != b.space) return false;
  const float* x = a.components;
  const float* y = b.components;
  switch (color_variant(a)) {
    case ColorVariant::Luma:
      // Luma has only two components, lightness at 0 and alpha at 1, so the other two are not
      // compared. Values that round to the same byte count as equal.
      return unit_to_byte(x[0]) == unit_to_byte(y[0]) && unit_to_byte(x[1]) == unit_to_byte(y[1]);
    case ColorVariant::Rgb: {
      const Vec4 p = color_to_vec4(a), q = color_to_vec4(b);
      for (int i = 0; i < 4; ++i) {
        if (unit_to_byte(p[i]) != unit_to_byte(q[i])) return false;
      }
      return true;
    }
    case ColorVariant::Oklch:
      // Hues 0 and 360 both reduce to 0 and so compare equal.
      return x[0] == y[0] && x[1] == y[1] && x[3] == y[3] && reduced_turn(x[2]) == reduced_turn(y[2]);
    case ColorVariant::Hsl:
    case ColorVariant::Hsv:
      return x[1] == y[1] && x[2] == y[2] && x[3] == y[3] && reduced_turn(x[0]) == reduced_turn(y[0]);
    default:
      return x[0] == y[0] && x[1] == y[1] && x[2] == y[2] && x[3] == y[3];
  }
}

// With `alpha` the opacity is appended last. Luma returns early because its alpha sits at index 1,
// and CMYK because it has none: its four entries are the same whatever `alpha` says. The other
// spaces share the push of index 3 at the end.
Value color_components(const Color& c, bool alpha) {
  const float* v = c.components;
  Array out;
  switch (color_variant(c)) {
    case ColorVariant::Luma:
      out.push_back(ratio_component(v[0]));
      if (alpha) out.push_back(ratio_component(v[1]));
      return Value::array(std::move(out));
    case ColorVariant::Cmyk:
      for (int i = 0; i < 4; ++i) out.push_back(ratio_component(v[i]));
      return Value::array(std::move(out));
    case ColorVariant::Oklab:
      out.push_back(ratio_component(v[0]));
      out.push_back(Value::float_(v[1]));
      out.push_back(Value::float_(v[2]));
      break;
    case ColorVariant::Oklch:
      out.push_back(ratio_component(v[0]));
      out.push_back(Value::float_(v[1]));
      out.push_back(hue_component(v[2]));
      break;
    case ColorVariant::Rgb:
    case ColorVariant::LinearRgb:
      for (int i = 0; i < 3; ++i) out.push_back(ratio_component(v[i]));
      break;
    case ColorVariant::Hsl:
    case ColorVariant::Hsv:
      out.push_back(hue_component(v[0]));
      out.push_back(ratio_component(v[1]));
      out.push_back(ratio_component(v[2]));
      break;
  }
  if (alpha) out.push_back(ratio_component(v[3]));
  return Value::array(std::move(out));
}

// Colour values hold a pointer to this table, so it must outlive them.
const ColorOps kColorOps{
    .repr = &color_repr,
    .hash = &hash_color,
    .equals = [](const Color& a, const Color& b) { return color_eq(a, b); },
};

Value color_value(const Color& c) noexcept { return Value::color(c, &kColorOps); }

}  // namespace zarvo
