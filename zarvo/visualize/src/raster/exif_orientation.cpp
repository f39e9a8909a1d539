// The EXIF fields that matter to layout (orientation and resolution of the primary image) and
// the transformation that turns decoded pixels upright.

#include <cmath>
#include <cstring>
#include <vector>

#include "raster/raster_codecs.h"

namespace zarvo::raster {

namespace {

// Bounds-checked reads from a TIFF structure in either byte order.
struct Tiff {
  std::string_view d;
  bool big = false;
  // Testing `at` against the size first keeps the subtraction from wrapping, and no sum is formed
  // that could overflow when a file states a huge offset. u16 and u32 do no checking themselves,
  // so a has() call must cover their bytes beforehand.
  bool has(std::size_t at, std::size_t n) const { return at <= d.size() && n <= d.size() - at; }
  std::uint32_t u16(std::size_t at) const {
    const auto* p = reinterpret_cast<const unsigned char*>(d.data() + at);
    return big ? (std::uint32_t{p[0]} << 8) | p[1] : (std::uint32_t{p[1]} << 8) | p[0];
  }
  std::uint32_t u32(std::size_t at) const {
    const auto* p = reinterpret_cast<const unsigned char*>(d.data() + at);
    return big ? (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3]
               : (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
  }
};

constexpr std::uint32_t kShort = 3, kLong = 4, kRational = 5;

}  // namespace

ExifInfo read_exif(std::string_view data) noexcept {
  ExifInfo info;
  Tiff t{data};
  if (data.starts_with("MM\0*")) {
    t.big = true;
  } else if (!data.starts_with(std::string_view("II*\0", 4))) {
    return info;
  }
  if (!t.has(4, 4)) return info;
  // Offsets in a TIFF structure count from its first byte, so they index `d` directly.
  const std::size_t ifd = t.u32(4);
  if (!t.has(ifd, 2)) return info;
  const std::size_t count = t.u16(ifd);
  std::optional<double> x_res, y_res;
  std::uint32_t unit = 2;  // inches unless stated
  for (std::size_t i = 0; i < count; ++i) {
    // The directory is a two-byte count followed by 12-byte entries: tag at +0, type at +2, value
    // count at +4, value or offset at +8. With ifd = 8, entry 1 starts at 22.
    const std::size_t e = ifd + 2 + i * 12;
    // A directory cut short ends the walk but keeps the fields already read.
    if (!t.has(e, 12)) break;
    const std::uint32_t tag = t.u16(e), type = t.u16(e + 2), n = t.u32(e + 4);
    if (n < 1) continue;
    auto short_value = [&]() -> std::optional<std::uint32_t> {
      // A short sits in the first two bytes of the four-byte value field in either byte order, so
      // it is read at e + 8 without a shift.
      if (type == kShort) return t.u16(e + 8);
      if (type == kLong) return t.u32(e + 8);
      return std::nullopt;
    };
    auto rational = [&]() -> std::optional<double> {
      if (type != kRational) return std::nullopt;
      // Eight bytes do not fit in the entry, so the field holds the offset of the numerator and
      // denominator, which needs its own bounds check.
      const std::size_t at = t.u32(e + 8);
      if (!t.has(at, 8)) return std::nullopt;
      const double num = t.u32(at), den = t.u32(at + 4);
      // A zero denominator gives infinity or NaN here instead of trapping, because both operands
      // are doubles; the isfinite test below drops it.
      return num / den;
    };
    switch (tag) {
      case 0x0112: info.orientation = short_value(); break;
      case 0x011A: x_res = rational(); break;
      case 0x011B: y_res = rational(); break;
      case 0x0128:
        if (auto u = short_value()) unit = *u;
        break;
      default: break;
    }
  }
  // Keep only finite, positive values; the larger of the two is the resolution.
  double best = 0;
  for (const auto& r : {x_res, y_res})
    if (r && std::isfinite(*r) && *r > 0) best = std::max(best, *r);
  // Unit 1 means no absolute unit, so no dpi is set. Unit 3 is per centimetre: 100 becomes 254
  // dpi.
  if (best > 0 && unit != 1) info.dpi = sane_dpi(unit == 3 ? best * 2.54 : best);
  return info;
}

void apply_exif_orientation(RasterPixels& px, std::uint32_t orientation) {
  // Orientation 1 is already upright, and values outside the defined range leave the pixels
  // untouched.
  if (orientation < 2 || orientation > 8) return;
  const std::size_t bpp = pixel_channels(px.format) * (pixel_bits(px.format) / 8);
  const std::size_t w = px.width, h = px.height;
  // Orientations 5 to 8 exchange rows and columns, so the output takes the source's height as its
  // width.
  const bool swap = orientation >= 5;
  const std::size_t ow = swap ? h : w, oh = swap ? w : h;
  std::vector<std::uint8_t> out(px.samples.size());
  for (std::size_t y = 0; y < h; ++y) {
    for (std::size_t x = 0; x < w; ++x) {
      std::size_t nx = x, ny = y;
      switch (orientation) {
        case 2: nx = w - 1 - x; break;                  // mirror left-right
        case 3: nx = w - 1 - x; ny = h - 1 - y; break;  // rotate 180
        case 4: ny = h - 1 - y; break;                  // mirror top-bottom
        case 5: nx = y; ny = x; break;                  // transpose
        case 6: nx = h - 1 - y; ny = x; break;          // rotate 90 clockwise
        case 7: nx = h - 1 - y; ny = w - 1 - x; break;  // transverse
        case 8: nx = y; ny = w - 1 - x; break;          // rotate 90 counter-clockwise
        default: break;
      }
      // The destination row length is `ow`, not `w`. For orientation 6 on a 3x2 picture, ow is 2
      // and source pixel (0, 0) goes to (1, 0), the top right corner.
      std::memcpy(out.data() + (ny * ow + nx) * bpp, px.samples.data() + (y * w + x) * bpp, bpp);
    }
  }
  px.samples = std::move(out);
  px.width = static_cast<std::uint32_t>(ow);
  px.height = static_cast<std::uint32_t>(oh);
}

}  // namespace zarvo::raster
