// Writes the ICC profiles the engine carries as a C++ source of byte tables: the standard sRGB
// profile, a D65 grey with the sRGB transfer curve, and a CMYK input profile whose lookup
// table is the exact inverse of the engine's own RGB-to-CMYK arithmetic
// (red = (1 - cyan)(1 - key), and likewise for green and blue). Every profile is written as
// version 2.1, which every PDF reader accepts.
//
// Usage: zarvo_gen_icc_profiles OUT.cpp

#include <lcms2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "gen_icc_profiles: %s\n", what);
  std::exit(1);
}

std::vector<unsigned char> save(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  if (!cmsSaveProfileToMem(profile, nullptr, &size)) die("cannot measure a profile");
  std::vector<unsigned char> bytes(size);
  if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) die("cannot write a profile");
  bytes.resize(size);
  // The header's creation date is the moment of writing: a fixed one instead, so that every
  // build carries the same profiles and gives the same PDFs to the byte.
  constexpr std::size_t kDateAt = 24;
  constexpr unsigned char kDate[12] = {0x07, 0xE8, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};  // 2024-01-01 00:00:00
  if (bytes.size() < kDateAt + sizeof kDate) die("a profile is shorter than its header");
  std::copy(std::begin(kDate), std::end(kDate), bytes.begin() + kDateAt);
  return bytes;
}

void set_text(cmsHPROFILE profile, cmsTagSignature tag, const char* text) {
  cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(mlu, "en", "US", text);
  if (!cmsWriteTag(profile, tag, mlu)) die("cannot write a text tag");
  cmsMLUfree(mlu);
}

cmsToneCurve* srgb_curve() {
  const cmsFloat64Number params[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
  cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, params);
  if (!curve) die("cannot build the sRGB curve");
  return curve;
}

// Version 2.1 with a description and a copyright text, written out and closed.
std::vector<unsigned char> finish(cmsHPROFILE p, const char* description) {
  cmsSetProfileVersion(p, 2.1);
  set_text(p, cmsSigProfileDescriptionTag, description);
  set_text(p, cmsSigCopyrightTag, "No copyright, use freely");
  auto bytes = save(p);
  cmsCloseProfile(p);
  return bytes;
}

std::vector<unsigned char> srgb_profile() {
  cmsHPROFILE p = cmsCreate_sRGBProfile();
  if (!p) die("cannot build the sRGB profile");
  return finish(p, "sRGB");
}

std::vector<unsigned char> gray_profile() {
  cmsToneCurve* curve = srgb_curve();
  const cmsCIExyY d65{0.3127, 0.3290, 1.0};
  cmsHPROFILE p = cmsCreateGrayProfile(&d65, curve);
  cmsFreeToneCurve(curve);
  if (!p) die("cannot build the grey profile");
  return finish(p, "Gray D65");
}

// One grid point of the CMYK table: the inks to sRGB by the inverse formula, to Lab (D50), in
// the version 2 encoding of 16-bit lookup tables.
int cmyk_sampler(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  auto* to_lab = static_cast<cmsHTRANSFORM*>(cargo);
  const double c = in[0] / 65535.0, m = in[1] / 65535.0, y = in[2] / 65535.0, k = in[3] / 65535.0;
  const double rgb[3] = {(1 - c) * (1 - k), (1 - m) * (1 - k), (1 - y) * (1 - k)};
  cmsCIELab lab;
  cmsDoTransform(*to_lab, rgb, &lab, 1);
  cmsFloat2LabEncodedV2(out, &lab);
  return 1;
}

std::vector<unsigned char> cmyk_profile() {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  cmsHTRANSFORM to_lab = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                            cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
  if (!to_lab) die("cannot build the sRGB-to-Lab transform");

  cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(p, 2.1);
  cmsSetDeviceClass(p, cmsSigInputClass);
  cmsSetColorSpace(p, cmsSigCmykData);
  cmsSetPCS(p, cmsSigLabData);
  cmsSetHeaderRenderingIntent(p, INTENT_PERCEPTUAL);
  cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ());

  cmsPipeline* lut = cmsPipelineAlloc(nullptr, 4, 3);
  cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 6, 4, 3, nullptr);
  if (!lut || !clut) die("cannot allocate the lookup table");
  if (!cmsStageSampleCLut16bit(clut, cmyk_sampler, &to_lab, 0)) die("cannot fill the lookup table");
  cmsPipelineInsertStage(lut, cmsAT_END, clut);
  if (!cmsWriteTag(p, cmsSigAToB0Tag, lut)) die("cannot write the lookup table");
  cmsPipelineFree(lut);

  auto bytes = finish(p, "uCMY");
  cmsDeleteTransform(to_lab);
  cmsCloseProfile(lab);
  cmsCloseProfile(srgb);
  return bytes;
}

void write_table(std::string& out, const char* name, const std::vector<unsigned char>& bytes) {
  out += "constexpr unsigned char " + std::string(name) + "[" + std::to_string(bytes.size()) + "] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 24 == 0) out += "\n ";
    out += " " + std::to_string(bytes[i]) + ",";
  }
  out += "\n};\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) die("usage: zarvo_gen_icc_profiles OUT.cpp");
  std::string out =
      "// Generated by zarvo_gen_icc_profiles; do not edit.\n"
      "#include \"zarvo/visualize/icc_profiles.h\"\n\n"
      "namespace zarvo {\nnamespace {\n";
  write_table(out, "kSrgb", srgb_profile());
  write_table(out, "kGray", gray_profile());
  write_table(out, "kCmyk", cmyk_profile());
  out +=
      "template <std::size_t N>\n"
      "std::string_view view(const unsigned char (&bytes)[N]) {\n"
      "  return {reinterpret_cast<const char*>(bytes), N};\n}\n"
      "}  // namespace\n\n"
      "std::string_view srgb_icc_profile() noexcept { return view(kSrgb); }\n"
      "std::string_view gray_icc_profile() noexcept { return view(kGray); }\n"
      "std::string_view cmyk_icc_profile() noexcept { return view(kCmyk); }\n\n"
      "}  // namespace zarvo\n";
  const std::string tmp = std::string(argv[1]) + ".tmp";
  {
    std::ofstream file(tmp, std::ios::binary);
    file << out;
    if (!file) die("cannot write the output");
  }
  if (std::rename(tmp.c_str(), argv[1]) != 0) die("cannot rename the output");
  return 0;
}
