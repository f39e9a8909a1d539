// Conversions of colours between the eight spaces. All arithmetic is in 32-bit floats; the
// clamps are exactly the ones each route names, so values outside [0, 1] pass through the
// others unchanged.

#include <algorithm>
#include <cmath>

#include "src/color_internal.h"
#include "zarvo/visualize/color.h"

namespace zarvo {

namespace {

// Converts a colour among eight variants, whose four component slots change meaning with the
// variant. The public color_to_* functions return a colour already in the target form untouched;
// otherwise they switch on the source variant, go through linear light, Oklab or the sRGB view
// from srgb_unclamped, and clamp where that route asks for it. color_to_space picks the function
// for a requested space, and color_to_vec4 lays a colour out in the shape that mixing uses.
// Nothing here reports an error: a zero divisor or an unlisted variant gets a fallback result
// instead.
float clamp01(float x) noexcept { return std::clamp(x, 0.0f, 1.0f); }

// Takes an sRGB-encoded channel to linear light. Negative input stays on the straight segment, so
// no negative base reaches pow; 0.5 becomes about 0.214.
float decode(float x) noexcept {
  if (x <= 0.04045f) return x * 0.07739938f;
  return std::pow(std::fma(x, 0.94786727f, 0.05213270f), 2.4f);
}
// Inverse of decode, so about 0.214 returns to 0.5. A negative value takes the straight segment
// here too, since a fractional power of it would not be a number.
float encode(float x) noexcept {
  if (x <= 0.0031308f) return 12.92f * x;
  return 1.055f * std::pow(x, 0.41666666f) - 0.055f;
}

Rgb3 decode3(const Rgb3& c) noexcept { return {decode(c[0]), decode(c[1]), decode(c[2])}; }
Rgb3 encode3(const Rgb3& c) noexcept { return {encode(c[0]), encode(c[1]), encode(c[2])}; }

// The weights hold for linear light, so encoded channels must go through decode3 first. They sum
// to about 1, which keeps white at 1.
float luminance(const Rgb3& lin) noexcept { return 0.2126729f * lin[0] + 0.7151522f * lin[1] + 0.072175f * lin[2]; }

// Expects the cube roots of the LMS values, not the values themselves. When l, m and s are equal,
// the rows for a and b cancel to about 0 and the lightness is that shared value, so greys stay
// neutral.
Lab3 lms_prime_to_lab(float l, float m, float s) noexcept {
  return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
          1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
          0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

Lab3 linear_to_oklab(const Rgb3& c) noexcept {
  const float l = 0.4122214708f * c[0] + 0.5363325363f * c[1] + 0.0514459929f * c[2];
  const float m = 0.2119034982f * c[0] + 0.6806995451f * c[1] + 0.1073969566f * c[2];
  const float s = 0.0883024619f * c[0] + 0.2817188376f * c[1] + 0.6299787005f * c[2];
  // cbrt keeps the sign of a negative value, so colours outside the sRGB gamut convert too, where
  // pow would give a value that is not a number.
  return lms_prime_to_lab(std::cbrt(l), std::cbrt(m), std::cbrt(s));
}

// Cube-rooted LMS values; they must be cubed before the matrix to linear RGB applies.
struct LmsPrime {
  float l, m, s;
};
LmsPrime oklab_lms_prime(const Lab3& lab) noexcept {
  return {lab[0] + 0.3963377774f * lab[1] + 0.2158037573f * lab[2],
          lab[0] - 0.1055613458f * lab[1] - 0.0638541728f * lab[2],
          lab[0] - 0.0894841775f * lab[1] - 1.2914855480f * lab[2]};
}

Rgb3 oklab_to_linear(const Lab3& lab) noexcept {
  // Undoes linear_to_oklab step by step: matrix to the cube roots, cubing, matrix to RGB. The
  // result is not clamped, so a colour outside the gamut comes back with channels below 0 or above
  // 1 for the caller to handle.
  const LmsPrime p = oklab_lms_prime(lab);
  const float l = p.l * p.l * p.l, m = p.m * p.m * p.m, s = p.s * p.s * p.s;
  return {4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s,
          -1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s,
          -0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s};
}

// The luminance of an Oklab colour, from its LMS' values.
float oklab_luminance(const Lab3& lab) noexcept {
  const float l = lab[0] + 0.39633778f * lab[1] + 0.21580376f * lab[2];
  const float m = lab[0] - 0.10556135f * lab[1] - 0.06385417f * lab[2];
  const float s = lab[0] - 0.08948418f * lab[1] - 1.2914855f * lab[2];
  // The three weights sum to about 1, so a grey with a = b = 0 has luminance L cubed: L = 0.5
  // gives 0.125. The result is linear light and still has to be encoded to serve as a lightness.
  return -0.04057576f * l * l * l + 1.1122868f * m * m * m - 0.07171106f * s * s * s;
}

// The Oklab of a D65 grey of sRGB-encoded lightness; these coefficients (not the published
// XYZ-to-LMS matrix) are the ones this route uses.
Lab3 grey_to_oklab(float lightness) noexcept {
  // The lightness is decoded to luminance first and then scaled by the D65 white point into X and
  // Z, so lightness 1 gives l, m and s near 1 and an Oklab lightness near 1.
  const float y = decode(lightness);
  const float x = 0.95047f * y, z = 1.08883f * y;
  const float l = 0.8190224f * x + 0.36190626f * y - 0.12887378f * z;
  const float m = 0.03298367f * x + 0.92928684f * y + 0.036144666f * z;
  const float s = 0.0481772f * x + 0.26423952f * y + 0.63354784f * z;
  return lms_prime_to_lab(std::cbrt(l), std::cbrt(m), std::cbrt(s));
}

// Polar form of (a, b): chroma and hue in degrees.
std::pair<float, float> to_polar(float a, float b) noexcept {
  float chroma = std::hypot(a, b);
  // A chroma that is not a number fails the comparison and becomes 0.
  if (!(chroma >= 0.0f)) chroma = 0.0f;
  // atan2 of two zeros depends on their signs, so a colour without chroma is given hue 0 outright.
  if (a == 0.0f && b == 0.0f) return {chroma, 0.0f};
  // Negating both arguments turns the angle by half a circle and adding pi turns it back, which
  // moves the range from -180..180 to 0..360 without a branch. For a = 0, b = 1, atan2 gives -pi/2
  // and the hue is 90.
  const float hue = (std::atan2(-b, -a) + 3.14159265f) * 57.29578f;
  return {chroma, hue};
}
std::pair<float, float> from_polar(float chroma, float hue) noexcept {
  // A negative chroma would come out as a colour of the opposite hue, so it is set to 0.
  if (!(chroma >= 0.0f)) chroma = 0.0f;
  return {chroma * std::cos(hue * 0.017453292f), chroma * std::sin(hue * 0.017453292f)};
}

// Meant for Oklab and Oklch only: the components of another variant would be read as if they were
// L, a and b.
Lab3 oklab_of(const Color& c) noexcept {
  if (color_variant(c) == ColorVariant::Oklch) {
    const auto [a, b] = from_polar(c.components[1], c.components[2]);
    return {c.components[0], a, b};
  }
  return {c.components[0], c.components[1], c.components[2]};
}

// Takes the channels as stored, so the caller must know from the variant whether they are encoded
// or linear.
Rgb3 rgb_of(const Color& c) noexcept { return {c.components[0], c.components[1], c.components[2]}; }

// A variant other than Hsl is read as Hsv, so callers must have established that the colour is one
// of the two. The channels come back sRGB-encoded and unclamped.
Rgb3 hsx_to_rgb(const Color& c) noexcept {
  const float* v = c.components;
  return color_variant(c) == ColorVariant::Hsl ? hsl_to_rgb(v[0], v[1], v[2]) : hsv_to_rgb(v[0], v[1], v[2]);
}

// The third member is the lightness for Hsl and the value for Hsv, and saturation is measured
// differently in the two, so an Hsx means something only together with its HsxKind.
struct Hsx {
  float hue, saturation, third;
};
enum class HsxKind : std::uint8_t { Hsl, Hsv };

// RGB to HSL or HSV; negative channels and channels that are not numbers count as 0.
Hsx rgb_to_hsx(const Rgb3& in, HsxKind kind) noexcept {
  const float r = in[0] > 0.0f ? in[0] : 0.0f;
  const float g = in[1] > 0.0f ? in[1] : 0.0f;
  const float b = in[2] > 0.0f ? in[2] : 0.0f;
  const float max = std::max({r, g, b}), min = std::min({r, g, b});
  const float third = kind == HsxKind::Hsl ? (max + min) / 2.0f : max;
  // Equal channels have no hue and would divide by zero below, so greys, black included, leave
  // here with hue and saturation 0.
  if (max == min) return {0.0f, 0.0f, clamp01(third)};
  const float d = max - min;
  float hue;
  // Blue wins only when strictly largest. With red and blue tied, (1, 0, 1) takes the red branch
  // and gives 60 * (0 - 1) = -60, so the hue can be negative; hue_sector_rgb and normalize_hue
  // wrap it to 300.
  if (b > r && b > g) {
    hue = 60.0f * (4.0f + (r - g) / d);
  } else if (r > g) {
    hue = 60.0f * ((g - b) / d);
  } else {
    hue = 60.0f * (2.0f + (b - r) / d);
  }
  float saturation;
  if (kind == HsxKind::Hsl) {
    // The divisor changes at lightness one half: (0.8, 0.4, 0.4) has d = 0.4 and a sum of 1.2,
    // which gives 0.4 / 0.8 = 0.5.
    saturation = max + min <= 1.0f ? d / (max + min) : d / (2.0f - max - min);
  } else {
    // max exceeds min, which is at least 0, so the divisor is positive.
    saturation = d / max;
  }
  return {hue, clamp01(saturation), clamp01(third)};
}

Color hsx_color(HsxKind kind, const Hsx& h, float alpha) noexcept {
  return make_color(kind == HsxKind::Hsl ? ColorVariant::Hsl : ColorVariant::Hsv, h.hue, h.saturation, h.third,
                    alpha);
}

// The sRGB channels (unclamped) and alpha of a colour, for the routes that go through sRGB.
struct SrgbView {
  Rgb3 rgb;
  float alpha;
};
SrgbView srgb_unclamped(const Color& c) noexcept {
  const float* v = c.components;
  switch (color_variant(c)) {
    // Luma keeps its alpha in slot 1, unlike the variants below. Cmyk uses slot 3 for its key and
    // has no alpha, so it counts as opaque.
    case ColorVariant::Luma: return {{v[0], v[0], v[0]}, v[1]};
    case ColorVariant::Oklab:
    case ColorVariant::Oklch: return {encode3(oklab_to_linear(oklab_of(c))), v[3]};
    case ColorVariant::Rgb: return {rgb_of(c), v[3]};
    case ColorVariant::LinearRgb: return {encode3(rgb_of(c)), v[3]};
    case ColorVariant::Cmyk: return {cmyk_to_srgb(v[0], v[1], v[2], v[3]), 1.0f};
    case ColorVariant::Hsl:
    case ColorVariant::Hsv: return {hsx_to_rgb(c), v[3]};
  }
  // Reached only when the stored variant is none of those above.
  return {{0, 0, 0}, 1};
}

Color rgb_to_cmyk(const Rgb3& c) noexcept {
  // The key is what the brightest channel lacks to 1, and the other inks are measured against the
  // remainder: (0.8, 0.4, 0.2) gives k = 0.2 and inks 0, 0.5 and 0.75.
  const float k = 1.0f - std::max({c[0], c[1], c[2]});
  // Black would divide 0 by 0 below, so it becomes pure key.
  if (k == 1.0f) return make_color(ColorVariant::Cmyk, 0, 0, 0, 1);
  return make_color(ColorVariant::Cmyk, (1.0f - c[0] - k) / (1.0f - k), (1.0f - c[1] - k) / (1.0f - k),
                    (1.0f - c[2] - k) / (1.0f - k), k);
}

}  // namespace

Rgb3 hsl_to_rgb(float h, float s, float l) noexcept {
  // Chroma peaks at lightness 0.5 and falls to 0 at both ends, and the offset centres the channels
  // on l. For h = 120, s = 0.5, l = 0.5, c is 0.5 and m is 0.25, which gives (0.25, 0.75, 0.25).
  const float c = (1.0f - std::fabs(2.0f * l - 1.0f)) * s;
  return hue_sector_rgb(h, c, l - c / 2.0f);
}
Rgb3 hsv_to_rgb(float h, float s, float v) noexcept {
  const float c = v * s;
  return hue_sector_rgb(h, c, v - c);
}
Rgb3 hue_sector_rgb(float h, float c, float m) noexcept {
  // floor wraps negative angles correctly too: -60 becomes 300, so p = 5.
  const float p = (h - 360.0f * std::floor(h / 360.0f)) / 60.0f;
  // x is the middle channel: it rises from 0 to c across an even sector and falls back to 0 across
  // an odd one.
  const float x = c * (1.0f - std::fabs(p - 2.0f * std::floor(p / 2.0f) - 1.0f));
  Rgb3 rgb;
  if (p >= 0 && p < 1) {
    rgb = {c, x, 0};
  } else if (p >= 1 && p < 2) {
    rgb = {x, c, 0};
  } else if (p >= 2 && p < 3) {
    rgb = {0, c, x};
  } else if (p >= 3 && p < 4) {
    rgb = {0, x, c};
  } else if (p >= 4 && p < 5) {
    rgb = {x, 0, c};
  } else {
    // Takes sector 5 and also p = 6, which a tiny negative hue can round up to; x is then 0, the
    // same red as for p = 0.
    rgb = {c, 0, x};
  }
  return {rgb[0] + m, rgb[1] + m, rgb[2] + m};
}

// Must stay the inverse of space_of_variant, by which the colour methods find their way back to
// the original variant. Two pairs differ in name: Srgb with Rgb, and D65Gray with Luma.
ColorVariant variant_of_space(ColorSpace space) noexcept {
  switch (space) {
    case ColorSpace::Oklab: return ColorVariant::Oklab;
    case ColorSpace::Oklch: return ColorVariant::Oklch;
    case ColorSpace::Srgb: return ColorVariant::Rgb;
    case ColorSpace::D65Gray: return ColorVariant::Luma;
    case ColorSpace::LinearRgb: return ColorVariant::LinearRgb;
    case ColorSpace::Hsl: return ColorVariant::Hsl;
    case ColorSpace::Hsv: return ColorVariant::Hsv;
    case ColorSpace::Cmyk: return ColorVariant::Cmyk;
  }
  return ColorVariant::Oklab;
}

ColorSpace space_of_variant(ColorVariant variant) noexcept {
  switch (variant) {
    case ColorVariant::Luma: return ColorSpace::D65Gray;
    case ColorVariant::Oklab: return ColorSpace::Oklab;
    case ColorVariant::Oklch: return ColorSpace::Oklch;
    case ColorVariant::Rgb: return ColorSpace::Srgb;
    case ColorVariant::LinearRgb: return ColorSpace::LinearRgb;
    case ColorVariant::Cmyk: return ColorSpace::Cmyk;
    case ColorVariant::Hsl: return ColorSpace::Hsl;
    case ColorVariant::Hsv: return ColorSpace::Hsv;
  }
  return ColorSpace::Oklab;
}

// Stores the components as given, so the caller answers for their range and for the slot order of
// the variant.
Color make_color(ColorVariant variant, float c0, float c1, float c2, float c3) noexcept {
  Color c;
  // The field called space holds the number of a ColorVariant, not of a ColorSpace; the two enums
  // are separate and must go through the mapping functions above.
  c.space = static_cast<std::uint8_t>(variant);
  c.components[0] = c0;
  c.components[1] = c1;
  c.components[2] = c2;
  c.components[3] = c3;
  return c;
}
Color make_luma(float lightness, float alpha) noexcept {
  return make_color(ColorVariant::Luma, lightness, alpha, 0, 0);
}
Color make_rgb(float r, float g, float b, float alpha) noexcept { return make_color(ColorVariant::Rgb, r, g, b, alpha); }

// Rounds halves away from zero: 0.5 gives 127.5 and then 128.
std::uint8_t unit_to_byte(float x) noexcept {
  const float v = x * 255.0f;
  if (!(v > 0.0f)) return 0;  // also a value that is not a number
  // Tested before the cast, because converting a float too large for the byte is undefined
  // behaviour.
  if (v >= 255.0f) return 255;
  return static_cast<std::uint8_t>(std::round(v));
}

// Rgb and LinearRgb keep out-of-range channels and alpha, while the variants of the default branch
// have both clamped.
Color color_to_rgb(const Color& c) noexcept {
  switch (color_variant(c)) {
    case ColorVariant::Rgb: return c;
    case ColorVariant::LinearRgb: {
      const Rgb3 e = encode3(rgb_of(c));
      return make_rgb(e[0], e[1], e[2], c.components[3]);
    }
    case ColorVariant::Cmyk: {
      const Rgb3 s = srgb_unclamped(c).rgb;
      return make_rgb(s[0], s[1], s[2], 1.0f);
    }
    default: {
      const SrgbView s = srgb_unclamped(c);
      return make_rgb(clamp01(s.rgb[0]), clamp01(s.rgb[1]), clamp01(s.rgb[2]), clamp01(s.alpha));
    }
  }
}

Color color_to_linear_rgb(const Color& c) noexcept {
  const float* v = c.components;
  auto made = [](const Rgb3& lin, float alpha) {
    return make_color(ColorVariant::LinearRgb, clamp01(lin[0]), clamp01(lin[1]), clamp01(lin[2]), clamp01(alpha));
  };
  switch (color_variant(c)) {
    case ColorVariant::LinearRgb: return c;
    case ColorVariant::Luma: return made(decode3({v[0], v[0], v[0]}), v[1]);
    case ColorVariant::Oklab:
    case ColorVariant::Oklch: return made(oklab_to_linear(oklab_of(c)), v[3]);
    case ColorVariant::Rgb: return made(decode3(rgb_of(c)), v[3]);
    case ColorVariant::Cmyk: return made(decode3(srgb_unclamped(c).rgb), 1.0f);
    case ColorVariant::Hsl:
    case ColorVariant::Hsv: {
      const Rgb3 s = hsx_to_rgb(c);
      // The clamp comes before the decode on this route, so the decoded channels need none
      // afterwards.
      const Rgb3 lin = decode3({clamp01(s[0]), clamp01(s[1]), clamp01(s[2])});
      return make_color(ColorVariant::LinearRgb, lin[0], lin[1], lin[2], clamp01(v[3]));
    }
  }
  return c;
}

Color color_to_luma(const Color& c) noexcept {
  const float* v = c.components;
  auto made = [](float lightness, float alpha) { return make_luma(clamp01(lightness), clamp01(alpha)); };
  switch (color_variant(c)) {
    case ColorVariant::Luma: return c;
    case ColorVariant::Oklab:
    case ColorVariant::Oklch: return made(encode(oklab_luminance(oklab_of(c))), v[3]);
    case ColorVariant::LinearRgb: return made(encode(luminance(rgb_of(c))), v[3]);
    default: {
      const SrgbView s = srgb_unclamped(c);
      // Encoded channels must be decoded before they are weighted: pure red has a luminance of
      // 0.2127, which encodes to a lightness of about 0.5.
      return made(encode(luminance(decode3(s.rgb))), s.alpha);
    }
  }
}

Color color_to_oklab(const Color& c) noexcept {
  const float* v = c.components;
  auto made = [](const Lab3& lab, float alpha) {
    // Only lightness and alpha are clamped; a and b may be negative and keep their value.
    return make_color(ColorVariant::Oklab, clamp01(lab[0]), lab[1], lab[2], clamp01(alpha));
  };
  switch (color_variant(c)) {
    case ColorVariant::Oklab: return c;
    case ColorVariant::Luma: return made(grey_to_oklab(v[0]), v[1]);
    case ColorVariant::Oklch: return made(oklab_of(c), v[3]);
    case ColorVariant::LinearRgb: return made(linear_to_oklab(rgb_of(c)), v[3]);
    default: {
      const SrgbView s = srgb_unclamped(c);
      return made(linear_to_oklab(decode3(s.rgb)), s.alpha);
    }
  }
}

Color color_to_oklch(const Color& c) noexcept {
  if (color_variant(c) == ColorVariant::Oklch) return c;
  // Going through Oklab leaves lightness and alpha already clamped for the variants converted
  // there.
  const Color lab = color_to_oklab(c);
  const auto [chroma, hue] = to_polar(lab.components[1], lab.components[2]);
  return make_color(ColorVariant::Oklch, lab.components[0], chroma, hue, lab.components[3]);
}

namespace {

// The source variant must differ from the wanted kind: the hue branch assumes the other model
// without checking. color_to_hsl and color_to_hsv ensure this by returning early.
Color to_hsx(const Color& c, HsxKind kind) noexcept {
  const float* v = c.components;
  switch (color_variant(c)) {
    case ColorVariant::Luma: return hsx_color(kind, {0.0f, 0.0f, clamp01(v[0])}, clamp01(v[1]));
    case ColorVariant::Hsl:
    case ColorVariant::Hsv: {
      // Between the two hue models; the hue is kept.
      const float h = v[0], s = v[1], third = v[2];
      if (kind == HsxKind::Hsl) {
        // d is twice the HSL lightness. HSV saturation 0.5 and value 0.8 give d = 1.2, a divisor
        // of 0.8, saturation 0.5 and lightness 0.6.
        const float d = (2.0f - s) * third;
        const float divisor = d < 1.0f ? d : 2.0f - d;
        // isnormal rejects zero, subnormal, infinite and non-number operands, so black and white
        // get saturation 0 instead of a division by zero.
        const float sat = std::isnormal(third) && std::isnormal(divisor) ? s * third / divisor : 0.0f;
        return hsx_color(kind, {h, clamp01(sat), clamp01(d / 2.0f)}, clamp01(v[3]));
      }
      // t is how far the value lies above the lightness. Saturation 0.5 and lightness 0.6 give t =
      // 0.2, value 0.8 and saturation 0.4 / 0.8 = 0.5, which undoes the example above.
      const float t = s * (third < 0.5f ? third : 1.0f - third);
      const float value = third + t;
      const float sat = std::isnormal(value) ? 2.0f * t / value : 0.0f;
      return hsx_color(kind, {h, clamp01(sat), clamp01(value)}, clamp01(v[3]));
    }
    default: {
      const SrgbView s = srgb_unclamped(c);
      return hsx_color(kind, rgb_to_hsx(s.rgb, kind), clamp01(s.alpha));
    }
  }
}

}  // namespace

Color color_to_hsl(const Color& c) noexcept {
  if (color_variant(c) == ColorVariant::Hsl) return c;
  return to_hsx(c, HsxKind::Hsl);
}
Color color_to_hsv(const Color& c) noexcept {
  if (color_variant(c) == ColorVariant::Hsv) return c;
  return to_hsx(c, HsxKind::Hsv);
}

// Alpha is lost on the way, since the Cmyk form has no slot for it.
Color color_to_cmyk(const Color& c) noexcept {
  const float* v = c.components;
  Rgb3 rgb;
  switch (color_variant(c)) {
    case ColorVariant::Cmyk: return c;
    // A grey takes key ink only.
    case ColorVariant::Luma: return make_color(ColorVariant::Cmyk, 0, 0, 0, 1.0f - v[0]);
    // These two reach the ink formula with their channels unclamped; the default branch clamps
    // first.
    case ColorVariant::Rgb:
    case ColorVariant::LinearRgb: rgb = srgb_unclamped(c).rgb; break;
    default: {
      const Rgb3 s = srgb_unclamped(c).rgb;
      rgb = {clamp01(s[0]), clamp01(s[1]), clamp01(s[2])};
    }
  }
  return rgb_to_cmyk(rgb);
}

// Asking for the space a colour already has returns it unchanged, out-of-range components
// included, because the functions called here treat that case separately.
Color color_to_space(const Color& c, ColorSpace space) noexcept {
  switch (space) {
    case ColorSpace::Oklab: return color_to_oklab(c);
    case ColorSpace::Oklch: return color_to_oklch(c);
    case ColorSpace::Srgb: return color_to_rgb(c);
    case ColorSpace::D65Gray: return color_to_luma(c);
    case ColorSpace::LinearRgb: return color_to_linear_rgb(c);
    case ColorSpace::Hsl: return color_to_hsl(c);
    case ColorSpace::Hsv: return color_to_hsv(c);
    case ColorSpace::Cmyk: return color_to_cmyk(c);
  }
  return c;
}

float normalize_hue(float hue) noexcept {
  // Brings the hue into (-180, 180] first: 270 becomes -90, and the lines below turn that into 270
  // again. A tiny negative hue can still round up to 360 in the final cast.
  const float h1 = hue - 360.0f * std::ceil((hue + 180.0f) / 360.0f - 1.0f);
  double r = std::fmod(static_cast<double>(h1), 360.0);
  if (r < 0) r += 360.0;
  return static_cast<float>(r);
}

// Puts alpha in slot 3 for the variants that have one, so that mixing can treat the four slots
// alike; for Cmyk that slot is the key. Hues are wrapped here because stored ones may lie outside
// one turn.
Vec4 color_to_vec4(const Color& c) noexcept {
  const float* v = c.components;
  switch (color_variant(c)) {
    case ColorVariant::Luma: return {v[0], v[0], v[0], v[1]};
    case ColorVariant::Oklch: return {v[0], v[1], normalize_hue(v[2]), v[3]};
    case ColorVariant::Hsl:
    case ColorVariant::Hsv: return {normalize_hue(v[0]), v[1], v[2], v[3]};
    default: return {v[0], v[1], v[2], v[3]};
  }
}

}  // namespace zarvo
