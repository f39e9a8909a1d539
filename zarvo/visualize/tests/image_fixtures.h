#pragma once

// Small image files made on the spot for the decoding tests: each encoder writes a file of the
// given size whose pixel (x, y) has a known colour, with the metadata the test asks for.

#include <cstdint>
#include <optional>
#include <string>

namespace zarvo::test {

// The colour the fixtures give pixel (x, y): red rises with x, green with y.
inline std::uint8_t fixture_red(std::uint32_t x) { return static_cast<std::uint8_t>((x * 37) & 0xFF); }
inline std::uint8_t fixture_green(std::uint32_t y) { return static_cast<std::uint8_t>((y * 53) & 0xFF); }

// A little-endian TIFF block with the orientation and the resolution fields.
std::string exif_block(std::optional<std::uint16_t> orientation, std::optional<std::uint32_t> x_res = {},
                       std::optional<std::uint32_t> y_res = {}, std::optional<std::uint16_t> unit = {});

struct PngOptions {
  enum class Color { Grey, GreyAlpha, Rgb, Rgba, Palette } color = Color::Rgb;
  int depth = 8;
  std::optional<std::string> icc{};
  std::optional<std::uint32_t> phys_per_metre{};  // both axes
  int phys_unit = 1;
  bool phys_after_idat = false;
  std::optional<std::string> exif{};
  bool interlace = false;
};
std::string make_png(std::uint32_t width, std::uint32_t height, const PngOptions& options = {});
// A PNG whose header states the size but whose data is a single tiny chunk.
std::string png_header_only(std::uint32_t width, std::uint32_t height);

struct JpegOptions {
  int components = 3;  // 1, 3 or 4 (CMYK, written inverted as the Adobe convention has it)
  bool progressive = false;
  std::optional<std::string> exif{};
  std::optional<std::string> icc{};
  int density_unit = 0;  // JFIF units
  int x_density = 1, y_density = 1;
};
std::string make_jpeg(std::uint32_t width, std::uint32_t height, const JpegOptions& options = {});

std::string make_gif(std::uint32_t width, std::uint32_t height, bool interlace = false, bool transparent_first = false);
std::string make_webp(std::uint32_t width, std::uint32_t height);

}  // namespace zarvo::test
