#include <cstddef>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "commands/image_store.h"
#include "commands/jpeg_check.h"

namespace folivra {
namespace {

// Decoding may use at most this much memory for pixels; larger pictures are refused.
constexpr std::uint64_t kDecodeCeiling = 536'870'912;

struct Rgba {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool has_alpha = false;
  std::vector<std::uint8_t> pixels;  // 8-bit RGBA, only filled when has_alpha (or asked for)
};

// Whether a decoded picture keeps its pixels when it has no transparency to flatten.
enum class Pixels : std::uint8_t { WhenTransparent, Always };

// Rows are decoded and encoded in bands of this many, the deadline looked at between them: a
// picture of a hundred million pixels takes seconds.
constexpr std::uint32_t kRowsBetweenChecks = 64;
constexpr const char* kStoppedText = "stopped at the export's time limit";

bool stop_now(const PictureDeadline& deadline) {
  return deadline && std::chrono::steady_clock::now() >= *deadline;
}

// libpng reports errors by longjmp; this keeps the message for the caller.
struct PngErrorState {
  std::jmp_buf jump;
  char message[256] = "unknown error";
};

void png_error_to_state(png_structp png, png_const_charp text) {
  auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", text ? text : "unknown error");
  std::longjmp(state->jump, 1);
}

void png_ignore_warning(png_structp, png_const_charp) {}

struct PngInput {
  std::string_view bytes;
  std::size_t offset = 0;
};

void png_read_from_memory(png_structp png, png_bytep out, png_size_t length) {
  auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
  if (input->bytes.size() - input->offset < length) png_error(png, "unexpected end of data");
  std::memcpy(out, input->bytes.data() + input->offset, length);
  input->offset += length;
}

void png_write_to_string(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void png_flush_nothing(png_structp) {}

struct PngReadDeleter {
  png_structp png;
  png_infop info;
  ~PngReadDeleter() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

struct PngWriteDeleter {
  png_structp png;
  png_infop info;
  ~PngWriteDeleter() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

// libpng leaves a failing call by longjmp. Everything that changes after setjmp lives on
// the heap behind pointers that are set before it, so no automatic object is left in an
// indeterminate state and no destructor is skipped.
struct PngDecodeWork {
  PngErrorState state;
  PngInput input;
  Rgba image;
  std::vector<png_bytep> rows;
};

std::expected<Rgba, std::string> decode_png(std::string_view bytes, Pixels keep = Pixels::WhenTransparent,
                                           const PictureDeadline& deadline = std::nullopt) {
  const auto work = std::make_unique<PngDecodeWork>();
  work->input.bytes = bytes;
  PngReadDeleter guard{png_create_read_struct(PNG_LIBPNG_VER_STRING, &work->state, png_error_to_state,
                                              png_ignore_warning),
                       nullptr};
  if (guard.png == nullptr) return std::unexpected(std::string("out of memory"));
  guard.info = png_create_info_struct(guard.png);
  if (guard.info == nullptr) return std::unexpected(std::string("out of memory"));
  if (setjmp(work->state.jump) != 0) return std::unexpected(std::string(work->state.message));

  png_structp png = guard.png;
  png_infop info = guard.info;
  Rgba& image = work->image;
  png_set_read_fn(png, &work->input, png_read_from_memory);
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
  png_set_chunk_malloc_max(png, kDecodeCeiling);
  png_read_info(png, info);

  image.width = png_get_image_width(png, info);
  image.height = png_get_image_height(png, info);
  const int color_type = png_get_color_type(png, info);
  image.has_alpha =
      (color_type & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;

  png_set_expand(png);  // palette to RGB, tRNS to alpha, low-depth grey to 8 bits
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  if (!image.has_alpha) png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);

  const std::uint64_t row_bytes = png_get_rowbytes(png, info);
  if (row_bytes != std::uint64_t{image.width} * 4 || row_bytes * image.height > kDecodeCeiling) {
    png_error(png, "picture needs more than 512 MiB to decode");
  }
  image.pixels.resize(row_bytes * image.height);
  work->rows.resize(image.height);
  for (png_uint_32 y = 0; y < image.height; ++y) work->rows[y] = image.pixels.data() + y * row_bytes;
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < image.height; ++y) {
      if (y % kRowsBetweenChecks == 0 && stop_now(deadline)) png_error(png, kStoppedText);
      png_read_row(png, work->rows[y], nullptr);
    }
  }
  png_read_end(png, nullptr);
  if (!image.has_alpha && keep == Pixels::WhenTransparent) image.pixels.clear();
  return std::move(image);
}

struct PngEncodeWork {
  PngErrorState state;
  std::string out;
  std::vector<png_bytep> rows;
};

std::expected<std::string, std::string> encode_png(std::vector<std::uint8_t>& rgb, std::uint32_t width,
                                                   std::uint32_t height, std::size_t capacity, int channels = 3,
                                                   const PictureDeadline& deadline = std::nullopt) {
  const auto work = std::make_unique<PngEncodeWork>();
  work->out.reserve(capacity);
  work->rows.resize(height);
  for (std::uint32_t y = 0; y < height; ++y) work->rows[y] = rgb.data() + std::size_t{y} * width * channels;
  PngWriteDeleter guard{png_create_write_struct(PNG_LIBPNG_VER_STRING, &work->state, png_error_to_state,
                                                png_ignore_warning),
                        nullptr};
  if (guard.png == nullptr) return std::unexpected(std::string("out of memory"));
  guard.info = png_create_info_struct(guard.png);
  if (guard.info == nullptr) return std::unexpected(std::string("out of memory"));
  if (setjmp(work->state.jump) != 0) return std::unexpected(std::string(work->state.message));
  png_set_write_fn(guard.png, &work->out, png_write_to_string, png_flush_nothing);
  png_set_IHDR(guard.png, guard.info, width, height, 8, channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(guard.png, guard.info);
  for (std::uint32_t y = 0; y < height; ++y) {
    if (y % kRowsBetweenChecks == 0 && stop_now(deadline)) png_error(guard.png, kStoppedText);
    png_write_row(guard.png, work->rows[y]);
  }
  png_write_end(guard.png, nullptr);
  return std::move(work->out);
}

std::string_view webp_status_text(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
    case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR: return "bitstream error";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported feature";
    case VP8_STATUS_SUSPENDED: return "suspended";
    case VP8_STATUS_USER_ABORT: return "user abort";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "not enough data";
    default: return "unknown error";
  }
}

std::expected<Rgba, std::string> decode_webp(std::string_view bytes, Pixels keep = Pixels::WhenTransparent) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  WebPBitstreamFeatures features{};
  const VP8StatusCode status = WebPGetFeatures(data, bytes.size(), &features);
  if (status != VP8_STATUS_OK) return std::unexpected(std::string(webp_status_text(status)));
  const std::uint64_t size = std::uint64_t(features.width) * std::uint64_t(features.height) * 4;
  if (size > kDecodeCeiling) return std::unexpected(std::string("picture needs more than 512 MiB to decode"));
  Rgba image;
  image.width = static_cast<std::uint32_t>(features.width);
  image.height = static_cast<std::uint32_t>(features.height);
  image.has_alpha = features.has_alpha != 0;
  image.pixels.resize(size);
  if (WebPDecodeRGBAInto(data, bytes.size(), image.pixels.data(), image.pixels.size(), features.width * 4) ==
      nullptr) {
    return std::unexpected(std::string("bitstream error"));
  }
  if (!image.has_alpha && keep == Pixels::WhenTransparent) image.pixels.clear();
  return image;
}

// Lossless at the fastest level: the best compression takes many seconds for a picture of
// some tens of megapixels, which a WebP file of a few bytes can declare, and the picture is
// re-encoded for the print file only, where a fifth more bytes matter little.
std::expected<std::string, std::string> encode_webp(std::vector<std::uint8_t>& rgb, std::uint32_t width,
                                                    std::uint32_t height, std::size_t capacity) {
  WebPConfig config;
  if (!WebPConfigInit(&config) || !WebPConfigLosslessPreset(&config, 0)) {
    return std::unexpected(std::string("lossless WebP encoding failed"));
  }
  struct OwnedPicture {
    WebPPicture picture{};
    OwnedPicture() { WebPPictureInit(&picture); }
    ~OwnedPicture() { WebPPictureFree(&picture); }
    OwnedPicture(const OwnedPicture&) = delete;
    OwnedPicture& operator=(const OwnedPicture&) = delete;
  } owned;
  WebPPicture& picture = owned.picture;
  picture.use_argb = 1;
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  if (!WebPPictureImportRGB(&picture, rgb.data(), static_cast<int>(width * 3))) {
    return std::unexpected(std::string("lossless WebP encoding failed (out of memory)"));
  }
  std::vector<std::uint8_t>().swap(rgb);  // the picture holds its own copy now
  std::string out;
  out.reserve(capacity);
  picture.custom_ptr = &out;
  picture.writer = [](const std::uint8_t* data, std::size_t size, const WebPPicture* p) -> int {
    static_cast<std::string*>(p->custom_ptr)->append(reinterpret_cast<const char*>(data), size);
    return 1;
  };
  if (!WebPEncode(&config, &picture)) return std::unexpected(std::string("lossless WebP encoding failed"));
  return out;
}

// Over white: out = (c*a + 255*(255-a) + 127) / 255, rounded to the nearest value. One step
// per pixel: a picture may have some hundred million of them. The RGB pixels take the place of
// the RGBA ones (each is written no later than it is read), so a large picture is not held
// twice.
void composite_over_white_in_place(std::vector<std::uint8_t>& pixels) {
  const std::size_t count = pixels.size() / 4;
  const std::uint8_t* in = pixels.data();
  const std::uint8_t* const end = in + count * 4;
  std::uint8_t* out = pixels.data();
  for (; in != end; in += 4, out += 3) {
    const std::uint32_t a = in[3];
    const std::uint32_t white = 255 * (255 - a) + 127;
    const std::uint8_t r = in[0], g = in[1], b = in[2];
    out[0] = static_cast<std::uint8_t>((r * a + white) / 255);
    out[1] = static_cast<std::uint8_t>((g * a + white) / 255);
    out[2] = static_cast<std::uint8_t>((b * a + white) / 255);
  }
  pixels.resize(count * 3);
}

// The grey of each pixel (Rec. 709 luma of the sRGB values), over white where transparent. A
// transparent picture is flattened in place on the way (its pixels become RGB), so its pixels
// are never held twice.
std::vector<std::uint8_t> greys_of(Rgba& image) {
  if (image.has_alpha) composite_over_white_in_place(image.pixels);
  const std::size_t stride = image.has_alpha ? 3 : 4;
  const std::size_t count = std::size_t{image.width} * image.height;
  std::vector<std::uint8_t> grey(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = &image.pixels[i * stride];
    grey[i] = static_cast<std::uint8_t>((2126 * p[0] + 7152 * p[1] + 722 * p[2] + 5000) / 10000);
  }
  return grey;
}

// libjpeg reports errors through this, by longjmp, keeping the message.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = "unknown error";
};

void jpeg_error_to_state(j_common_ptr cinfo) {
  auto* error = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, error->message);
  std::longjmp(error->jump, 1);
}

// As for libpng: what changes after setjmp lives on the heap, behind pointers set before it.
struct JpegGreyWork {
  JpegError error;
  jpeg_decompress_struct in{};
  jpeg_compress_struct out{};
  bool in_made = false, out_made = false;
  std::vector<std::uint8_t> pixels;
  unsigned char* encoded = nullptr;
  unsigned long encoded_size = 0;
  ~JpegGreyWork() {
    if (in_made) jpeg_destroy_decompress(&in);
    if (out_made) jpeg_destroy_compress(&out);
    std::free(encoded);
  }
};

// A JPEG decoded straight to grey and written again as a one-channel JPEG.
std::expected<std::string, std::string> jpeg_to_grey(std::string_view bytes, const PictureDeadline& deadline) {
  constexpr int kQuality = 92;
  const auto work = std::make_unique<JpegGreyWork>();
  work->in.err = jpeg_std_error(&work->error.manager);
  work->error.manager.error_exit = jpeg_error_to_state;
  if (setjmp(work->error.jump) != 0) return std::unexpected(std::string(work->error.message));
  jpeg_create_decompress(&work->in);
  work->in_made = true;
  jpeg_mem_src(&work->in, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  // The EXIF block says how the picture stands and how large it prints: it is kept.
  jpeg_save_markers(&work->in, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&work->in, TRUE);
  work->in.out_color_space = JCS_GRAYSCALE;
  jpeg_calc_output_dimensions(&work->in);
  if (std::uint64_t{work->in.output_width} * work->in.output_height > kDecodeCeiling)
    return std::unexpected(std::string("picture needs more than 512 MiB to decode"));
  jpeg_start_decompress(&work->in);
  const std::size_t width = work->in.output_width, height = work->in.output_height;
  work->pixels.resize(width * height);
  while (work->in.output_scanline < height) {
    if (work->in.output_scanline % kRowsBetweenChecks == 0 && stop_now(deadline)) return std::unexpected(std::string(kStoppedText));
    unsigned char* row = work->pixels.data() + std::size_t{work->in.output_scanline} * width;
    jpeg_read_scanlines(&work->in, &row, 1);
  }

  work->out.err = &work->error.manager;
  jpeg_create_compress(&work->out);
  work->out_made = true;
  jpeg_mem_dest(&work->out, &work->encoded, &work->encoded_size);
  work->out.image_width = static_cast<JDIMENSION>(width);
  work->out.image_height = static_cast<JDIMENSION>(height);
  work->out.input_components = 1;
  work->out.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&work->out);
  jpeg_set_quality(&work->out, kQuality, TRUE);
  work->out.density_unit = work->in.density_unit;
  work->out.X_density = work->in.X_density;
  work->out.Y_density = work->in.Y_density;
  jpeg_start_compress(&work->out, TRUE);
  for (jpeg_saved_marker_ptr m = work->in.marker_list; m != nullptr; m = m->next)
    jpeg_write_marker(&work->out, m->marker, m->data, m->data_length);
  while (work->out.next_scanline < height) {
    if (work->out.next_scanline % kRowsBetweenChecks == 0 && stop_now(deadline)) return std::unexpected(std::string(kStoppedText));
    unsigned char* row = work->pixels.data() + std::size_t{work->out.next_scanline} * width;
    jpeg_write_scanlines(&work->out, &row, 1);
  }
  jpeg_finish_compress(&work->out);
  // Only now: finishing the reading frees the saved markers.
  jpeg_finish_decompress(&work->in);
  return std::string(reinterpret_cast<const char*>(work->encoded), work->encoded_size);
}

}  // namespace

std::expected<std::string, std::string> image_to_grey(std::string_view bytes, std::string_view mime,
                                                      const PictureDeadline& deadline) {
  if (mime == "image/jpeg") return jpeg_to_grey(bytes, deadline);
  const bool png = mime == "image/png";
  if (!png && mime != "image/webp") return std::unexpected("image_to_grey: unsupported mime " + std::string(mime));
  auto decoded = png ? decode_png(bytes, Pixels::Always, deadline) : decode_webp(bytes, Pixels::Always);
  if (!decoded) return std::unexpected("image_to_grey: decode failed (" + decoded.error() + ")");
  std::vector<std::uint8_t> grey = greys_of(*decoded);
  if (png) return encode_png(grey, decoded->width, decoded->height, bytes.size(), 1, deadline);
  // WebP has no grey form: the same grey in all three channels.
  std::vector<std::uint8_t> rgb(grey.size() * 3);
  for (std::size_t i = 0; i < grey.size(); ++i) rgb[i * 3] = rgb[i * 3 + 1] = rgb[i * 3 + 2] = grey[i];
  return encode_webp(rgb, decoded->width, decoded->height, bytes.size());
}

namespace {

std::expected<std::string, std::string> flatten_by(std::string_view bytes, std::string_view mime,
                                                   const PictureDeadline& deadline) {
  const bool png = mime == "image/png";
  const bool webp = mime == "image/webp";
  if (mime == "image/jpeg") {
    // Passed on as it is, once it is known to decode as the typesetter decodes it: a damaged
    // one is left out like any other picture that cannot be read.
    if (auto checked = check_jpeg(bytes, JpegWarnings::Tolerated); !checked) {
      return std::unexpected("image_flatten: decode failed (" + checked.error() + ")");
    }
    return std::string(bytes);
  }
  if (!png && !webp) {
    return std::unexpected("image_flatten: unsupported mime " + std::string(mime) +
                           " - expected image/png, image/jpeg, or image/webp");
  }
  auto decoded = png ? decode_png(bytes, Pixels::WhenTransparent, deadline) : decode_webp(bytes);
  if (!decoded) return std::unexpected("image_flatten: decode failed (" + decoded.error() + ")");
  if (!decoded->has_alpha) return std::string(bytes);
  if (stop_now(deadline)) return std::unexpected(std::string(kStoppedText));
  composite_over_white_in_place(decoded->pixels);
  auto encoded = png ? encode_png(decoded->pixels, decoded->width, decoded->height, bytes.size(), 3, deadline)
                     : encode_webp(decoded->pixels, decoded->width, decoded->height, bytes.size());
  if (!encoded) return std::unexpected("image_flatten: encode failed (" + encoded.error() + ")");
  return std::move(*encoded);
}

}  // namespace

std::expected<std::string, std::string> image_flatten(std::string_view bytes, std::string_view mime) {
  return flatten_by(bytes, mime, std::nullopt);
}

std::uint64_t decoded_picture_bytes(std::string_view bytes, std::string_view mime) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  if (mime == "image/webp") {
    int width = 0, height = 0;
    if (!WebPGetInfo(data, bytes.size(), &width, &height)) return 0;
    return std::uint64_t(width) * std::uint64_t(height) * 4;
  }
  if (mime == "image/png") {
    // The signature, then the IHDR chunk: its length, its name, the width and the height.
    if (bytes.size() < 24 || bytes.substr(12, 4) != "IHDR") return 0;
    const auto be32 = [&](std::size_t at) {
      return (std::uint32_t{data[at]} << 24) | (std::uint32_t{data[at + 1]} << 16) | (std::uint32_t{data[at + 2]} << 8) |
             data[at + 3];
    };
    return std::uint64_t{be32(16)} * be32(20) * 4;
  }
  if (mime == "image/jpeg") {
    const auto work = std::make_unique<JpegGreyWork>();
    work->in.err = jpeg_std_error(&work->error.manager);
    work->error.manager.error_exit = jpeg_error_to_state;
    if (setjmp(work->error.jump) != 0) return 0;
    jpeg_create_decompress(&work->in);
    work->in_made = true;
    jpeg_mem_src(&work->in, data, static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&work->in, TRUE);
    return std::uint64_t{work->in.image_width} * work->in.image_height * static_cast<unsigned>(work->in.num_components);
  }
  return 0;
}

std::expected<std::string, std::string> print_picture(std::string_view bytes, std::string_view mime,
                                                      const PictureDeadline& deadline) {
  if (mime != "image/webp") return flatten_by(bytes, mime, deadline);
  // Decoded straight to RGB (RGBA when it has transparency, flattened in place) and written as
  // PNG once: the picture's pixels are held once, never as another encoding.
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto unreadable = [](std::string_view why) {
    return std::unexpected("the WebP picture cannot be read (" + std::string(why) + ")");
  };
  WebPBitstreamFeatures features{};
  if (const VP8StatusCode status = WebPGetFeatures(data, bytes.size(), &features); status != VP8_STATUS_OK)
    return unreadable(webp_status_text(status));
  const std::uint64_t count = std::uint64_t(features.width) * std::uint64_t(features.height);
  if (count * 4 > kDecodeCeiling) return unreadable("picture needs more than 512 MiB to decode");
  const bool alpha = features.has_alpha != 0;
  std::vector<std::uint8_t> pixels(count * (alpha ? 4 : 3));
  const int stride = features.width * (alpha ? 4 : 3);
  const std::uint8_t* decoded = alpha ? WebPDecodeRGBAInto(data, bytes.size(), pixels.data(), pixels.size(), stride)
                                      : WebPDecodeRGBInto(data, bytes.size(), pixels.data(), pixels.size(), stride);
  if (decoded == nullptr) return unreadable("bitstream error");
  if (stop_now(deadline)) return std::unexpected(std::string(kStoppedText));
  if (alpha) composite_over_white_in_place(pixels);
  auto encoded = encode_png(pixels, static_cast<std::uint32_t>(features.width), static_cast<std::uint32_t>(features.height),
                            bytes.size(), 3, deadline);
  if (!encoded) return std::unexpected("image_flatten: encode failed (" + encoded.error() + ")");
  return encoded;
}

}  // namespace folivra
