/*
 * Tests pictures by decoding them and turns WebP pictures into PNG, giving failures back as text.
 * check_picture picks the test by media type: PNG goes row by row through libpng, JPEG goes to
 * check_jpeg, and GIF gets only a test of its length and last byte. In the PNG test, libpng's
 * callbacks share one PngReader, and an error jumps back to a single place that frees the decoder.
 * webp_to_png stands apart, holding the whole picture in memory between the two formats.
 */
#include "epub/picture_check.h"

#include "commands/jpeg_check.h"

#include <png.h>
#include <webp/decode.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace folivra::epub {
namespace {

// Neither side of a cover may exceed this; KDP asks for at most 10,000 pixels.
constexpr unsigned kMaxSide = 20000;

// State shared by the libpng callbacks: png_read moves through the bytes and png_fail leaves its
// message here. It must outlive the png_struct, which holds a plain pointer to it.
struct PngReader {
  std::string_view bytes;
  std::size_t at = 8;  // the signature is read by the caller's check
  std::string error;
};

// The position must never pass the end, or the unsigned subtraction would wrap; as it starts at 8,
// the data must hold at least the signature. With 100 bytes and position 90, a request for 12
// fails because 10 remain. png_error does not return, so the copy runs only when the data
// suffices.
void png_read(png_structp png, png_bytep out, png_size_t length) {
  auto* r = static_cast<PngReader*>(png_get_io_ptr(png));
  if (r->bytes.size() - r->at < length) png_error(png, "the data ends too early");
  std::copy_n(r->bytes.data() + r->at, length, reinterpret_cast<char*>(out));
  r->at += length;
}

// libpng requires that an error handler never returns. The message is copied first, because the
// jump abandons the frames below check_png.
void png_fail(png_structp png, png_const_charp message) {
  static_cast<PngReader*>(png_get_error_ptr(png))->error = message;
  png_longjmp(png, 1);
}

void png_warn(png_structp, png_const_charp) {}

std::expected<void, std::string> check_png(std::string_view bytes) {
  PngReader reader;
  reader.bytes = bytes;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, png_fail, png_warn);
  if (!png) return std::unexpected(std::string("out of memory"));
  png_infop info = png_create_info_struct(png);
  // Declared before setjmp so that a jump back does not skip its destructor, which would be
  // undefined behaviour.
  std::vector<png_byte> row;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return std::unexpected(reader.error.empty() ? std::string("damaged PNG data") : reader.error);
  }
  png_set_read_fn(png, &reader, png_read);
  // Must agree with PngReader's starting position of 8: libpng then expects the first chunk next,
  // not the signature.
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  // Tested before the row buffer is sized. A side of 20000 passes and 20001 fails; png_error sends
  // the failure through the same cleanup as damaged data.
  if (width > kMaxSide || height > kMaxSide) png_error(png, "the picture is too large");
  // Gives 7 passes for an interlaced picture and 1 otherwise. It must come before
  // png_read_update_info, which settles the row size used below.
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  row.resize(png_get_rowbytes(png, info));
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, row.data(), nullptr);
  // Reads on to the end chunk, so data cut off after the last row is found too.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return {};
}

// A GIF ends with its trailer byte after the header and the logical screen descriptor.
std::expected<void, std::string> check_gif(std::string_view bytes) {
  // The least length is 6 bytes of header, 7 of screen descriptor and 1 of trailer. The frames are
  // not decoded.
  if (bytes.size() < 14 || static_cast<unsigned char>(bytes.back()) != 0x3B)
    return std::unexpected(std::string("the GIF data is incomplete"));
  return {};
}

}  // namespace

std::expected<std::string, std::string> webp_to_png(std::string_view bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  int width = 0, height = 0;
  // Reads only the header, so the sides are checked before memory for the pixels is taken.
  if (!WebPGetInfo(data, bytes.size(), &width, &height))
    return std::unexpected(std::string("damaged WebP data"));
  if (width <= 0 || height <= 0 || static_cast<unsigned>(width) > kMaxSide ||
      static_cast<unsigned>(height) > kMaxSide)
    return std::unexpected(std::string("the picture is too large"));
  std::unique_ptr<std::uint8_t, void (*)(void*)> pixels(
      WebPDecodeRGBA(data, bytes.size(), &width, &height), WebPFree);
  if (!pixels) return std::unexpected(std::string("damaged WebP data"));
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // The first call, without a buffer, only works out the size; the second writes. A row stride of
  // 0 means that the rows lie close together, as WebPDecodeRGBA leaves them.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.get(), 0, nullptr))
    return std::unexpected(std::string(image.message));
  std::string png(size, '\0');
  if (!png_image_write_to_memory(&image, png.data(), &size, 0, pixels.get(), 0, nullptr))
    return std::unexpected(std::string(image.message));
  png.resize(size);
  return png;
}

// WebP is not accepted here and ends in the last return, so such a picture has to go through
// webp_to_png first.
std::expected<void, std::string> check_picture(std::string_view media_type, std::string_view bytes) {
  if (media_type == "image/png") return check_png(bytes);
  // Corrupt-data warnings count as faults: the picture would not show as sent.
  if (media_type == "image/jpeg") return check_jpeg(bytes, JpegWarnings::Fault);
  if (media_type == "image/gif") return check_gif(bytes);
  return std::unexpected(std::string("unsupported picture type"));
}

}  // namespace folivra::epub
