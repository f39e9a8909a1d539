#pragma once

// Two conversions of the colour code: hue-saturation-value to RGB in the same encoding, and
// sRGB-encoded components to linear light. All in 32-bit floats.

#include <array>

namespace zarvo {

using Rgb = std::array<float, 3>;

// Hue in degrees (any real, taken modulo 360), saturation and value nominally in 0..1.
Rgb hsv_to_rgb(float hue, float saturation, float value) noexcept;
// The sRGB transfer function, component by component.
Rgb srgb_to_linear(const Rgb& rgb) noexcept;

}  // namespace zarvo
