/*
 * Builds gradient pictures, encodes them as PNG, JPEG or lossless WebP, and decodes PNG and WebP
 * back, with Pixels as the common form on both sides. Rows are packed without padding. The PNG and
 * WebP encoders throw when their library reports an error, while the decoders return an empty
 * Pixels of width and height 0.
 */
#include "test_images.h"

#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace folivra::test {

Pixels gradient(std::uint32_t width, std::uint32_t height, int channels) {
  Pixels p{width, height, channels, {}};
  p.data.resize(std::size_t{width} * height * channels);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* px = &p.data[(std::size_t{y} * width + x) * channels];
      // Dividing by width - 1 lets the last column reach 255: width 5 gives 0, 63, 127, 191, 255.
      // A single column would divide by zero, so it divides by 1 and stays 0.
      px[0] = static_cast<std::uint8_t>(x * 255 / (width > 1 ? width - 1 : 1));
      if (channels < 3) continue;
      px[1] = static_cast<std::uint8_t>(y * 255 / (height > 1 ? height - 1 : 1));
      px[2] = 90;
      // Alpha climbs in reading order over the whole picture: 2 x 2 pixels have last = 3 and get
      // 0, 85, 170, 255.
      const std::size_t last = std::size_t{width} * height > 1 ? std::size_t{width} * height - 1 : 1;
      if (channels == 4) px[3] = static_cast<std::uint8_t>((x + std::size_t{y} * width) * 255 / last);
    }
  }
  return p;
}

std::string encode_png(const Pixels& pixels, int bit_depth) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = pixels.width;
  image.height = pixels.height;
  image.format = pixels.channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  std::vector<std::uint16_t> wide;
  const void* buffer = pixels.data.data();
  if (bit_depth == 16) {
    // The simplified writer takes 16-bit samples as linear values.
    image.format |= PNG_FORMAT_FLAG_LINEAR;
    wide.resize(pixels.data.size());
    // The factor 257 spreads 8 bits over the full 16-bit range: 0 stays 0, 128 becomes 32896 and
    // 255 becomes 65535.
    for (std::size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<std::uint16_t>(pixels.data[i] * 257);
    buffer = wide.data();
  }
  // With no memory given, the first call only reports the size needed; the second fills the string
  // and sets size to the bytes written.
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, buffer, 0, nullptr)) {
    throw std::runtime_error(image.message);
  }
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, buffer, 0, nullptr)) {
    throw std::runtime_error(image.message);
  }
  out.resize(size);
  return out;
}

std::string encode_jpeg(const Pixels& pixels, JpegScans scans) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Starting from a null buffer makes libjpeg allocate it and grow it as needed. The pointer and
  // size are final only after jpeg_finish_compress, and freeing the buffer is left to this
  // function.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = pixels.width;
  cinfo.image_height = pixels.height;
  cinfo.input_components = pixels.channels;
  cinfo.in_color_space = pixels.channels == 4 ? JCS_CMYK : pixels.channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on in_color_space, so that is set first; they would also overwrite the
  // quality and scan settings, so those follow.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 85, TRUE);
  if (scans == JpegScans::Progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  const std::size_t stride = std::size_t{pixels.width} * static_cast<std::size_t>(pixels.channels);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&pixels.data[std::size_t{cinfo.next_scanline} * stride]);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string out(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return out;
}

std::string encode_webp_lossless(const Pixels& pixels) {
  std::uint8_t* out = nullptr;
  const int w = static_cast<int>(pixels.width), h = static_cast<int>(pixels.height);
  const std::size_t size = pixels.channels == 4
                               ? WebPEncodeLosslessRGBA(pixels.data.data(), w, h, w * 4, &out)
                               : WebPEncodeLosslessRGB(pixels.data.data(), w, h, w * 3, &out);
  if (size == 0) throw std::runtime_error("WebP encoding failed");
  std::string bytes(reinterpret_cast<const char*>(out), size);
  WebPFree(out);
  return bytes;
}

Pixels decode_png(const std::string& bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {};
  const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  // Grey, palette and 16-bit files come out as 8-bit RGB or RGBA too. The format must be set
  // before PNG_IMAGE_SIZE, which computes from it.
  image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  Pixels p{image.width, image.height, alpha ? 4 : 3, {}};
  p.data.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, p.data.data(), 0, nullptr)) return {};
  return p;
}

Pixels decode_webp(const std::string& bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  WebPBitstreamFeatures features{};
  // This reads only the header, so the buffer below is sized from the declared dimensions before
  // any pixel is decoded.
  if (WebPGetFeatures(data, bytes.size(), &features) != VP8_STATUS_OK) return {};
  const int channels = features.has_alpha ? 4 : 3;
  Pixels p{static_cast<std::uint32_t>(features.width), static_cast<std::uint32_t>(features.height), channels, {}};
  p.data.resize(std::size_t{p.width} * p.height * channels);
  const int stride = features.width * channels;
  const bool ok = channels == 4 ? WebPDecodeRGBAInto(data, bytes.size(), p.data.data(), p.data.size(), stride) != nullptr
                                : WebPDecodeRGBInto(data, bytes.size(), p.data.data(), p.data.size(), stride) != nullptr;
  if (!ok) return {};
  return p;
}

}  // namespace folivra::test
