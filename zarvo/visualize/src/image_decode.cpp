// Decoding entry points: the raster decoder with its budget, metadata and byte-bounded cache,
// and the construction of images from data.

#include <algorithm>
#include <string>

#include "raster/raster_codecs.h"
#include "zarvo/utils/memo.h"
#include "zarvo/utils/work_account.h"

namespace zarvo {

namespace raster {

bool within_budget(std::uint64_t width, std::uint64_t height, std::uint64_t bytes_per_pixel) noexcept {
  if (width == 0 || height == 0) return false;
  if (width > kMaxImagePixels || height > kMaxImagePixels) return false;
  const std::uint64_t pixels = width * height;
  return pixels <= kMaxImagePixels && pixels * bytes_per_pixel <= kMaxImageBytes;
}

bool room_for_pixels(std::uint64_t width, std::uint64_t height, std::uint64_t bytes_per_pixel) noexcept {
  WorkAccount* account = current_work_account();
  // The pixels, and as much again: what the PDF writer makes of them (colour and alpha apart,
  // then compressed) is made after the compilation, outside its account.
  return !account || account->has_room_or_spend(2 * width * height * bytes_per_pixel);
}

Str decode_error(std::string_view error) { return Str("failed to decode image (" + std::string(error) + ")"); }

namespace {
// The most decoded bytes reserved at once for each byte of the file; well-compressed pictures
// grow past it by doubling.
constexpr std::size_t kFirstBytesPerDataByte = 256;
}  // namespace

GrowingRows::GrowingRows(std::vector<unsigned char>& out, std::size_t stated, std::size_t data_bytes)
    : out_(&out), stated_(stated) {
  const std::size_t first = data_bytes > stated / kFirstBytesPerDataByte ? stated : data_bytes * kFirstBytesPerDataByte;
  out.reserve(std::max(first, out.size()));
}

unsigned char* GrowingRows::append(std::size_t stride) {
  std::vector<unsigned char>& v = *out_;
  const std::size_t at = v.size();
  if (v.capacity() - at < stride) {
    const std::size_t doubled = std::max(v.capacity() * 2, at + stride);
    v.reserve(std::max(std::min(doubled, stated_), at + stride));
  }
  v.resize(at + stride);
  return v.data() + at;
}

}  // namespace raster

namespace {

using RasterResult = StrResult<Rc<RasterImage>>;

// Decoded pixels are large: the cache keeps at most this many bytes of them.
constexpr std::size_t kRasterCacheBytes = std::size_t{768} << 20;

std::size_t raster_result_bytes(const RasterResult& r) { return r ? (*r)->byte_size() : 64; }

RasterResult decode_uncached(const Bytes& data, RasterFormat format) {
  const std::string_view bytes = data.view();
  raster::DecodeResult decoded = [&] {
    switch (format) {
      case RasterFormat::Png: return raster::decode_png(bytes);
      case RasterFormat::Jpg: return raster::decode_jpeg(bytes);
      case RasterFormat::Gif: return raster::decode_gif(bytes);
      case RasterFormat::Webp: break;
    }
    return raster::decode_webp(bytes);
  }();
  if (!decoded) return std::unexpected(std::move(decoded.error()));

  // GIF carries no EXIF; a broken EXIF block is the same as none.
  raster::ExifInfo exif;
  if (decoded->exif && format != RasterFormat::Gif) exif = raster::read_exif(*decoded->exif);
  if (exif.orientation && *exif.orientation >= 2 && *exif.orientation <= 8) {
    raster::apply_exif_orientation(decoded->pixels, *exif.orientation);
    // A turned image is no longer the file's own pixel order.
    decoded->jpeg.reset();
  }
  std::optional<double> dpi = exif.dpi;
  if (!dpi && format == RasterFormat::Jpg) dpi = raster::jfif_dpi(bytes);
  if (!dpi && format == RasterFormat::Png) dpi = raster::png_phys_dpi(bytes);

  return Rc<RasterImage>::make(std::move(decoded->pixels), dpi, std::move(decoded->icc), data, format, decoded->jpeg);
}

}  // namespace

StrResult<Rc<RasterImage>> decode_raster_image(const Bytes& data, RasterFormat format) {
  static Memo<RasterResult> cache("decode_raster_image", kRasterCacheBytes, &raster_result_bytes);
  Hasher h;
  h.write_u128(data.digest());
  h.write_u8(static_cast<std::uint8_t>(format));
  return raster::decode_unless_stopped(cache, h.finish(), [&] { return decode_uncached(data, format); });
}

StrResult<Image> image_from_data(const Bytes& data, ImageFormat format, std::optional<Str> alt,
                                 std::span<const Str> families, const SvgFontSource* fonts) {
  if (format == ImageFormat::Svg) {
    auto svg = decode_svg_image(data, families, fonts);
    if (!svg) return std::unexpected(std::move(svg.error()));
    return Image::svg(std::move(*svg), std::move(alt));
  }
  auto raster = decode_raster_image(data, *raster_format_of(format));
  if (!raster) return std::unexpected(std::move(raster.error()));
  return Image::raster(std::move(*raster), std::move(alt));
}

}  // namespace zarvo
