#pragma once

// The ICC profiles compiled into the engine (version 2.1): the standard sRGB profile, a D65
// grey with the sRGB transfer curve, and the CMYK profile that turns inks into colours. The
// CMYK conversion of colours reads the same bytes that the PDF writer embeds.

#include <string_view>

namespace zarvo {

std::string_view srgb_icc_profile() noexcept;
std::string_view gray_icc_profile() noexcept;
std::string_view cmyk_icc_profile() noexcept;

}  // namespace zarvo
