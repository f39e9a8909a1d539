#pragma once

// Pieces of the colour arithmetic shared by the colour sources of this module.

#include <array>
#include <cstdint>

namespace zarvo {

using Rgb3 = std::array<float, 3>;
using Lab3 = std::array<float, 3>;

// Hue in degrees (any real), no clamping.
Rgb3 hsl_to_rgb(float hue, float saturation, float lightness) noexcept;
Rgb3 hsv_to_rgb(float hue, float saturation, float value) noexcept;
// The six hue sectors: chroma c and offset m placed by the hue.
Rgb3 hue_sector_rgb(float hue, float c, float m) noexcept;

// Four inks through the CMYK profile's transform (built once, on first use) to sRGB.
Rgb3 cmyk_to_srgb(float cyan, float magenta, float yellow, float key) noexcept;

}  // namespace zarvo
