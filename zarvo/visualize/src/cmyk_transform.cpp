// The one CMYK-to-sRGB transform of the process: the compiled-in CMYK profile to the colour
// engine's own sRGB profile, perceptual intent, 8 bits per channel. Built on first use and
// read-only afterwards; without a pixel cache, so concurrent conversions are safe.

#include <lcms2.h>

#include <cstdio>
#include <cstdlib>

#include "src/color_internal.h"
#include "zarvo/visualize/color.h"
#include "zarvo/visualize/icc_profiles.h"

namespace zarvo {

namespace {

[[noreturn]] void fault(const char* what) {
  // The profile is fixed data: failing here is a fault of the build, not of any input.
  std::fprintf(stderr, "zarvo: %s\n", what);
  std::abort();
}

cmsHTRANSFORM build_transform() {
  const std::string_view bytes = cmyk_icc_profile();
  cmsHPROFILE cmyk = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
  if (!cmyk) fault("the CMYK profile does not parse");
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  if (!srgb) fault("the sRGB profile cannot be built");
  cmsHTRANSFORM t = cmsCreateTransform(cmyk, TYPE_CMYK_8, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
  if (!t) fault("the CMYK transform cannot be built");
  // The transform keeps what it needs of the profiles.
  cmsCloseProfile(cmyk);
  cmsCloseProfile(srgb);
  return t;
}

}  // namespace

Rgb3 cmyk_to_srgb(float cyan, float magenta, float yellow, float key) noexcept {
  static const cmsHTRANSFORM transform = build_transform();
  const unsigned char in[4] = {unit_to_byte(cyan), unit_to_byte(magenta), unit_to_byte(yellow), unit_to_byte(key)};
  unsigned char out[3] = {0, 0, 0};
  cmsDoTransform(transform, in, out, 1);
  return {out[0] / 255.0f, out[1] / 255.0f, out[2] / 255.0f};
}

}  // namespace zarvo
