/*
 * Converts colours between component forms: HSV to RGB by hue sector, and gamma-encoded sRGB to
 * linear light one channel at a time.
 */
#include "zarvo/foundations/color_space.h"

#include <cmath>

namespace zarvo {

Rgb hsv_to_rgb(float hue, float saturation, float value) noexcept {
  const float c = saturation * value;
  // Wraps the hue into one turn, negatives included, and counts it in sixths: -60 becomes 300, so
  // p is 5 and the last branch gives {c, 0, x}.
  const float p = (hue - 360.0f * std::floor(hue / 360.0f)) / 60.0f;
  const float x = c * (1.0f - std::fabs(p - 2.0f * std::floor(p / 2.0f) - 1.0f));
  const float m = value - c;
  Rgb rgb;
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
    rgb = {c, 0, x};
  }
  return {rgb[0] + m, rgb[1] + m, rgb[2] + m};
}

Rgb srgb_to_linear(const Rgb& rgb) noexcept {
  auto decode = [](float u) {
    if (u <= 0.04045f) return u * 0.07739938f;
    return std::pow(u * 0.9478673f + 0.0521327f, 2.4f);
  };
  return {decode(rgb[0]), decode(rgb[1]), decode(rgb[2])};
}

}  // namespace zarvo
