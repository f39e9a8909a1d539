#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Small pictures made in the tests themselves, so no binary fixtures are committed.
namespace folivra::test {

// 8-bit pixels, row after row; `channels` is 3 (RGB) or 4 (RGBA; CMYK for a JPEG), or 1 (grey).
struct Pixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int channels = 4;
  std::vector<std::uint8_t> data;
};

// A width x height picture with a colour gradient; with alpha, alpha runs from 0 to 255.
Pixels gradient(std::uint32_t width, std::uint32_t height, int channels);

std::string encode_png(const Pixels& pixels, int bit_depth = 8);
// Grey, RGB or CMYK by the number of channels.
enum class JpegScans { Baseline, Progressive };
std::string encode_jpeg(const Pixels& pixels, JpegScans scans = JpegScans::Baseline);
std::string encode_webp_lossless(const Pixels& pixels);

// A 64-byte lossless WebP that declares 7686 x 8961 pixels (69 megapixels) with alpha (a fuzz
// find): 263 MiB once decoded. `variant` changes its last byte, which its header does not read.
inline std::string small_webp_of_a_huge_picture(unsigned char variant = 0x31) {
  const unsigned char file[] = {
      0x52, 0x49, 0x46, 0x46, 0x38, 0x00, 0x00, 0x00, 0x57, 0x45, 0x42, 0x50, 0x56, 0x50, 0x38, 0x4c,
      0x2c, 0x00, 0x00, 0x00, 0x2f, 0x05, 0x1e, 0xc0, 0x18, 0x99, 0x8c, 0xe8, 0x7f, 0x68, 0x22, 0xa2,
      0xff, 0xa1, 0x30, 0x6c, 0xb6, 0x4d, 0x05, 0xdd, 0xbf, 0xc7, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
      0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x5a, 0x64, 0xd2, 0x4d, 0x31, 0x31, 0xf6, 0x66, 0xa2, 0x31};
  std::string bytes(reinterpret_cast<const char*>(file), sizeof file);
  bytes.back() = static_cast<char>(variant);
  return bytes;
}

// Decodes a PNG or WebP to its pixels (channels as stored: 3 or 4). Empty on failure.
Pixels decode_png(const std::string& bytes);
Pixels decode_webp(const std::string& bytes);

}  // namespace folivra::test
