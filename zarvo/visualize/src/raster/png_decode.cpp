// PNG through libpng: every bit depth and colour type into grey or RGB, with or without alpha,
// at 8 or 16 bits; the ICC profile and the eXIf chunk are kept.

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "raster/raster_codecs.h"

namespace zarvo::raster {

namespace {

struct PngReader {
  std::string_view data;
  std::size_t pos = 0;
  char message[200] = {0};
};

void png_read_memory(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<PngReader*>(png_get_io_ptr(png));
  if (r->data.size() - r->pos < n) png_error(png, "unexpected end of file");
  std::memcpy(out, r->data.data() + r->pos, n);
  r->pos += n;
}

void png_fail(png_structp png, png_const_charp msg) {
  auto* r = static_cast<PngReader*>(png_get_error_ptr(png));
  std::snprintf(r->message, sizeof r->message, "%s", msg ? msg : "error");
  png_longjmp(png, 1);
}

void png_warn(png_structp, png_const_charp) {}

struct PngHandles {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngHandles() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// Deflate writes at most 258 bytes for a code of two bits: no stream grows more than 1032-fold.
constexpr std::uint64_t kMaxInflation = 1032;

std::uint32_t be32_at(std::string_view data, std::size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(data.data() + at);
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Whether the image data present can hold the rows the header states: the compressed bytes of
// every IDAT chunk in the file, inflated as far as deflate allows, against the samples the rows
// carry. A file that states more pixels than it holds fails here, before their memory is taken.
bool data_can_hold_pixels(std::string_view data) {
  if (data.size() < 33 || data.substr(12, 4) != "IHDR") return true;  // (the codec's own error)
  const std::uint64_t width = be32_at(data, 16), height = be32_at(data, 20);
  const unsigned depth = static_cast<unsigned char>(data[24]);
  unsigned channels = 1;
  switch (static_cast<unsigned char>(data[25])) {
    case 2: channels = 3; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: break;
  }
  std::uint64_t compressed = 0;
  for (std::size_t pos = 8; data.size() - pos >= 12;) {
    const std::uint32_t len = be32_at(data, pos);
    if (data.substr(pos + 4, 4) == "IDAT") compressed += std::min<std::uint64_t>(len, data.size() - pos - 8);
    if (len > data.size() - pos - 12) break;
    pos += 12 + std::size_t{len};
  }
  const std::uint64_t sample_bytes = width * height * depth * channels / 8;  // (within the pixel budget)
  return sample_bytes <= compressed * kMaxInflation + 64;
}

}  // namespace

DecodeResult decode_png(std::string_view data) {
  // The stated size is checked before the codec sees the file: the header is always the first
  // chunk, width and height big-endian after its type.
  if (data.size() >= 24 && data.substr(12, 4) == "IHDR") {
    const std::uint32_t w = be32_at(data, 16), h = be32_at(data, 20);
    if (w > 0 && h > 0 && !within_budget(w, h, 1)) return std::unexpected(Str(kTooLarge));
    if (!data_can_hold_pixels(data)) return std::unexpected(decode_error("Not enough image data"));
  }
  PngReader reader{data};
  PngHandles h;
  Decoded out;
  std::vector<png_bytep> rows;
  volatile bool too_large = false;
  volatile bool stopped = false;

  h.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, &png_fail, &png_warn);
  if (!h.png) return std::unexpected(decode_error("out of memory"));
  h.info = png_create_info_struct(h.png);
  if (!h.info) return std::unexpected(decode_error("out of memory"));
  png_set_read_fn(h.png, &reader, &png_read_memory);
  // Ancillary chunks (profiles, text) are bounded separately from the pixels.
  png_set_chunk_malloc_max(h.png, 16u << 20);

  if (setjmp(png_jmpbuf(h.png))) {
    if (too_large) return std::unexpected(Str(kTooLarge));
    if (stopped) return std::unexpected(Str(kDecodeStopped));
    return std::unexpected(decode_error(reader.message[0] ? reader.message : "invalid PNG"));
  }

  png_read_info(h.png, h.info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, color = 0, interlace = 0;
  png_get_IHDR(h.png, h.info, &width, &height, &depth, &color, &interlace, nullptr, nullptr);

  // Transformations: palettes and low grey depths to 8 bits, transparency chunks to alpha.
  if (color == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(h.png);
  if (color == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(h.png);
  if (png_get_valid(h.png, h.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(h.png);
  if (interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(h.png);
  png_read_update_info(h.png, h.info);

  const int out_color = png_get_color_type(h.png, h.info);
  const int out_depth = png_get_bit_depth(h.png, h.info);
  const bool wide = out_depth == 16;
  PixelFormat format;
  switch (out_color) {
    case PNG_COLOR_TYPE_GRAY: format = wide ? PixelFormat::Luma16 : PixelFormat::Luma8; break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: format = wide ? PixelFormat::LumaA16 : PixelFormat::LumaA8; break;
    case PNG_COLOR_TYPE_RGB: format = wide ? PixelFormat::Rgb16 : PixelFormat::Rgb8; break;
    default: format = wide ? PixelFormat::Rgba16 : PixelFormat::Rgba8; break;
  }
  const std::uint64_t bpp = pixel_channels(format) * (wide ? 2u : 1u);
  if (!within_budget(width, height, bpp)) {
    too_large = true;
    png_error(h.png, "too large");
  }
  if (!room_for_pixels(width, height, bpp)) {
    stopped = true;
    png_error(h.png, "no memory left for the pixels");
  }
  const std::size_t stride = png_get_rowbytes(h.png, h.info);
  if (stride != width * bpp) png_error(h.png, "unexpected row size");

  out.pixels.width = width;
  out.pixels.height = height;
  out.pixels.format = format;
  out.pixels.samples.resize(stride * height);
  rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = out.pixels.samples.data() + y * stride;
  png_read_image(h.png, rows.data());

  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 profile_len = 0;
  if (png_get_iCCP(h.png, h.info, &name, &compression, &profile, &profile_len) && profile && profile_len > 0)
    out.icc.emplace(reinterpret_cast<const char*>(profile), profile_len);
#ifdef PNG_eXIf_SUPPORTED
  png_bytep exif = nullptr;
  png_uint_32 exif_len = 0;
  if (png_get_eXIf_1(h.png, h.info, &exif_len, &exif) && exif && exif_len > 0)
    out.exif.emplace(reinterpret_cast<const char*>(exif), exif_len);
#endif
  return out;
}

std::optional<double> png_phys_dpi(std::string_view data) noexcept {
  if (!data.starts_with("\x89PNG\r\n\x1a\n")) return std::nullopt;
  auto be32 = [&](std::size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.data() + at);
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
  };
  std::size_t pos = 8;
  while (data.size() - pos >= 12) {
    const std::uint32_t len = be32(pos);
    const std::string_view type = data.substr(pos + 4, 4);
    if (len > data.size() - pos - 12) return std::nullopt;
    if (type == "IDAT") return std::nullopt;
    if (type == "pHYs" && len >= 9) {
      const double x = be32(pos + 8), y = be32(pos + 12);
      const unsigned unit = static_cast<unsigned char>(data[pos + 16]);
      if (unit != 1) return std::nullopt;
      return sane_dpi(std::max(x, y) * 0.0254);
    }
    pos += 12 + std::size_t{len};
  }
  return std::nullopt;
}

}  // namespace zarvo::raster
