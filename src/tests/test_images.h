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

// Decodes a PNG or WebP to its pixels (channels as stored: 3 or 4). Empty on failure.
Pixels decode_png(const std::string& bytes);
Pixels decode_webp(const std::string& bytes);

}  // namespace folivra::test
