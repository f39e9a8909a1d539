#pragma once

// The ICC profiles compiled into the engine: the standard sRGB profile, a D65 grey with the sRGB
// transfer curve, and the CMYK profile that turns inks into colours. The CMYK conversion of
// colours reads the same bytes that the PDF writer embeds. All are version 2.1, not version 4:
// every PDF version reads version 2 profiles, while version 4 needs PDF 1.5, which the PDF/X-1a
// files made from our PDFs are not.

#include <string_view>

namespace zarvo {

std::string_view srgb_icc_profile() noexcept;
std::string_view gray_icc_profile() noexcept;
std::string_view cmyk_icc_profile() noexcept;

}  // namespace zarvo
