// The source text of colours: a call of the constructor that makes the colour back.

#include <cmath>
#include <string>

#include "zarvo/foundations/repr.h"
#include "zarvo/visualize/color.h"

namespace zarvo {

namespace {

// A NaN component is written as 0, so the text still holds a plain ratio.
std::string ratio_form(float x) { return ratio_repr(x != x ? 0.0 : static_cast<double>(x)).str(); }
std::string float_form(float x) { return format_float(static_cast<double>(x), 3, false, "").str(); }
// normalize_hue works in degrees while Angle::radians needs radians, hence the factor pi / 180; a
// hue of 180 becomes about 3.1416. A NaN hue is written as 0.
std::string angle_form(float hue) {
  const double h = hue != hue ? 0.0 : normalize_hue(hue);
  return angle_repr(Angle::radians(h * 0.017453292519943295)).str();
}

Str call(std::string_view opening, std::initializer_list<std::string> args, float alpha) {
  std::string out(opening);
  bool first = true;
  for (const std::string& a : args) {
    if (!first) out += ", ";
    out += a;
    first = false;
  }
  // An opaque colour gets no alpha argument. Alpha 0.5 adds one more ratio after the components.
  if (alpha != 1.0f) out += ", " + ratio_form(alpha);
  out += ")";
  return Str(out);
}

constexpr char kHexDigits[] = "0123456789abcdef";

}  // namespace

Str color_to_hex(const Color& c) {
  const Vec4 v = color_to_vec4(color_to_rgb(c));
  std::string out = "#";
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t b = unit_to_byte(v[i]);
    // Opaque alpha is dropped, so the result has six digits after the hash, or eight when alpha
    // rounds below 255.
    if (i == 3 && b == 255) break;
    // High nibble first: 171 gives 10 and 11, written "ab".
    out += kHexDigits[b >> 4];
    out += kHexDigits[b & 15];
  }
  return Str(out);
}

Str color_repr(const Color& c) {
  const float* v = c.components;
  switch (color_variant(c)) {
    case ColorVariant::Luma: return call("luma(", {ratio_form(v[0])}, v[1]);
    case ColorVariant::Oklab: return call("oklab(", {ratio_form(v[0]), float_form(v[1]), float_form(v[2])}, v[3]);
    case ColorVariant::Oklch: return call("oklch(", {ratio_form(v[0]), float_form(v[1]), angle_form(v[2])}, v[3]);
    case ColorVariant::Rgb: return Str("rgb(" + str_repr(color_to_hex(c).view()).str() + ")");
    case ColorVariant::LinearRgb:
      return call("color.linear-rgb(", {ratio_form(v[0]), ratio_form(v[1]), ratio_form(v[2])}, v[3]);
    case ColorVariant::Cmyk:
      // The fourth number is an ink component and not alpha; passing 1.0f keeps call from
      // appending an alpha.
      return call("cmyk(", {ratio_form(v[0]), ratio_form(v[1]), ratio_form(v[2]), ratio_form(v[3])}, 1.0f);
    case ColorVariant::Hsl: return call("color.hsl(", {angle_form(v[0]), ratio_form(v[1]), ratio_form(v[2])}, v[3]);
    case ColorVariant::Hsv: return call("color.hsv(", {angle_form(v[0]), ratio_form(v[1]), ratio_form(v[2])}, v[3]);
  }
  return Str("luma(0%)");
}

}  // namespace zarvo
