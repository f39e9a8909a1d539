// Writes small pictures of every PNG colour type and bit depth (with and without tRNS,
// interlaced or not), WebP (lossless and lossy, with and without alpha) and JPEG, plus data
// URLs and chapter HTML made from them, as seed corpora. Generated rather than committed so
// the repository holds no binary fixtures.
//
//   make_image_seeds OUT_DIR     writes OUT_DIR/image_flatten, OUT_DIR/data_url, OUT_DIR/image_html
#include <cstdint>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "commands/image_store.h"

namespace {

namespace fs = std::filesystem;

// A failed open leaves the stream in a failed state, so the one check after the write covers both
// opening and writing. A failure ends the whole run with status 1, so callers need no error path.
void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "make_image_seeds: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

// The output callback of libpng. It may be called many times per picture, and each call appends
// its piece to the string that make_png registered as the I/O pointer.
void append_to_string(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// With a null flush callback libpng would fall back to its stdio flush, which takes the I/O
// pointer for a FILE*. Here that pointer is a std::string.
void flush_nothing(png_structp) {}

// Samples per pixel, used by make_png to size its rows. A palette pixel is one index, whatever the
// number of colours in its entry.
int channels_of(int color_type) {
  switch (color_type) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;  // palette indices
  }
}

// A width x height PNG with a pattern in every sample; `trns` adds a transparency chunk.
std::string make_png(std::uint32_t width, std::uint32_t height, int color_type, int depth, bool trns,
                     bool interlace) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back to this point, so a refused setting or a failed write
  // gives an empty string. The main function treats empty bytes as a picture that could not be
  // made.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, append_to_string, flush_nothing);
  png_set_IHDR(png, info, width, height, depth, color_type,
               interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  const int max_sample = (1 << depth) - 1;
  if (color_type == PNG_COLOR_TYPE_PALETTE) {
    // There are 2^depth entries, so whatever bits the pattern below puts into a row, each index
    // has a colour. The casts let the channel values wrap modulo 256: entry 7 has red 259, stored
    // as 3.
    std::vector<png_color> palette(std::size_t{1} << depth);
    for (std::size_t i = 0; i < palette.size(); ++i) {
      palette[i] = {static_cast<png_byte>(i * 37), static_cast<png_byte>(255 - i * 11), static_cast<png_byte>(i * 5)};
    }
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (trns) {
      std::vector<png_byte> alpha(palette.size());
      // An alpha ramp from fully transparent to nearly opaque: at depth 2 the four entries get 0,
      // 63, 127 and 191.
      for (std::size_t i = 0; i < alpha.size(); ++i) alpha[i] = static_cast<png_byte>(i * 255 / alpha.size());
      png_set_tRNS(png, info, alpha.data(), static_cast<int>(alpha.size()), nullptr);
    }
  } else if (trns) {
    png_color_16 key{};
    // For gray and RGB the chunk names one transparent colour. Filling the gray and the RGB fields
    // alike serves both types. Half the maximum stays in range at every depth: 0 at depth 1, 127
    // at 8, 32767 at 16.
    key.gray = key.red = key.green = key.blue = static_cast<png_uint_16>(max_sample / 2);
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  // This writes the chunks that go before the pixels, so the palette and transparency must already
  // be set.
  png_write_info(png, info);
  const int channels = channels_of(color_type);
  // Samples narrower than a byte are packed, and the row is rounded up to whole bytes: 5 gray
  // pixels at depth 2 are 10 bits, so 2 bytes.
  const std::size_t row_bytes = (std::size_t{width} * channels * depth + 7) / 8;
  std::vector<png_byte> pixels(row_bytes * height);
  std::vector<png_bytep> rows(height);
  for (std::uint32_t y = 0; y < height; ++y) {
    // The row pointers point into `pixels`, which must not be resized until the image is written.
    rows[y] = pixels.data() + y * row_bytes;
    for (std::size_t i = 0; i < row_bytes; ++i) rows[y][i] = static_cast<png_byte>((i * 29 + y * 71) ^ (i << 3));
  }
  // Takes all rows at once because libpng runs the seven Adam7 passes over them itself when the
  // picture is interlaced.
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Tightly packed RGB or RGBA rows, shared by the WebP and JPEG makers. Red and green wrap modulo
// 256 (x = 7 gives 280, stored as 24). Alpha rises in reading order, from 0 to 244 in the last
// pixel of a 6 x 4 picture.
std::vector<std::uint8_t> rgba_pattern(int width, int height, bool alpha) {
  std::vector<std::uint8_t> p(std::size_t(width) * height * (alpha ? 4 : 3));
  const int channels = alpha ? 4 : 3;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* px = &p[(std::size_t(y) * width + x) * channels];
      px[0] = static_cast<std::uint8_t>(x * 40);
      px[1] = static_cast<std::uint8_t>(y * 60);
      px[2] = 90;
      if (alpha) px[3] = static_cast<std::uint8_t>((x + y * width) * 255 / (width * height));
    }
  }
  return p;
}

// The four encoder calls share one contract: they allocate the output, store its address in `raw`
// and return its size, or 0 on failure. A failure therefore comes out as an empty string.
std::string make_webp(int width, int height, bool alpha, bool lossless) {
  const auto p = rgba_pattern(width, height, alpha);
  std::uint8_t* raw = nullptr;
  std::size_t size = 0;
  const int stride = width * (alpha ? 4 : 3);
  if (lossless) {
    size = alpha ? WebPEncodeLosslessRGBA(p.data(), width, height, stride, &raw)
                 : WebPEncodeLosslessRGB(p.data(), width, height, stride, &raw);
  } else {
    size = alpha ? WebPEncodeRGBA(p.data(), width, height, stride, 80, &raw)
                 : WebPEncodeRGB(p.data(), width, height, stride, 80, &raw);
  }
  std::string out(reinterpret_cast<const char*>(raw), size);
  // The encoder owns the allocator, so its buffer goes back through WebPFree, after the bytes have
  // been copied.
  WebPFree(raw);
  return out;
}

// Unlike the other makers this one has no empty result for a library error: the standard libjpeg
// error handler prints a message and exits the process.
std::string make_jpeg(int width, int height) {
  const auto p = rgba_pattern(width, height, false);
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  // The error handler has to be in place before the compressor is created, since creation can
  // already report an error.
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Starting from a null buffer and size 0, libjpeg allocates the memory itself and grows it as
  // needed. The caller must free it.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that is set first, and the quality
  // afterwards so the defaults don't replace it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 75, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // libjpeg advances next_scanline on each write, which moves this row pointer and ends the
    // loop. The cast is there because JSAMPROW is not const; the compressor only reads the row.
    JSAMPROW row = const_cast<JSAMPROW>(&p[std::size_t(cinfo.next_scanline) * width * 3]);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  // Finishing flushes the last bytes and sets the final `buffer` and `size`, so the copy must come
  // after it.
  jpeg_finish_compress(&cinfo);
  std::string out(reinterpret_cast<const char*>(buffer), size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

}  // namespace

// Returns 2 for wrong usage and 1 when a picture could not be made. Pictures are collected in
// memory first, then written out once for each target that uses them.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_image_seeds OUT_DIR\n");
    return 2;
  }
  const fs::path out = argv[1];
  for (const char* dir : {"image_flatten", "data_url", "image_html", "compile_image", "engine_image"})
    fs::create_directories(out / dir);

  struct Named {
    std::string name;
    std::string bytes;
  };
  std::vector<Named> pictures;
  struct PngKind {
    const char* name;
    int color_type;
    std::vector<int> depths;
  };
  const PngKind kinds[] = {
      {"gray", PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}},
      {"gray_alpha", PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}},
      {"rgb", PNG_COLOR_TYPE_RGB, {8, 16}},
      {"rgba", PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}},
      {"palette", PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}},
  };
  for (const PngKind& kind : kinds) {
    for (int depth : kind.depths) {
      for (bool trns : {false, true}) {
        // PNG forbids a tRNS chunk on types that have an alpha channel, so gray_alpha and rgba get
        // no such variant.
        if (trns && (kind.color_type & PNG_COLOR_MASK_ALPHA)) continue;
        for (bool interlace : {false, true}) {
          const std::string name = std::string(kind.name) + std::to_string(depth) + (trns ? "_trns" : "") +
                                   (interlace ? "_adam7" : "") + ".png";
          // Adam7 pass 3 starts at row 4, so a 5 x 3 picture would leave it empty; 9 x 7 puts
          // pixels in all seven passes. Widths 5 and 9 also make rows of low depth end inside a
          // byte.
          pictures.push_back({name, make_png(interlace ? 9 : 5, interlace ? 7 : 3, kind.color_type, depth, trns, interlace)});
        }
      }
    }
  }
  pictures.push_back({"rgba8_1x1.png", make_png(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false)});
  for (bool alpha : {false, true}) {
    for (bool lossless : {false, true}) {
      pictures.push_back({std::string(alpha ? "rgba" : "rgb") + (lossless ? "_lossless" : "_lossy") + ".webp",
                          make_webp(6, 4, alpha, lossless)});
    }
  }
  pictures.push_back({"rgb.jpg", make_jpeg(8, 8)});

  // The engine's targets take a first byte of their own (the compile's way of placing the
  // picture; the decoder's format: 0 PNG, 1 JPEG, 2 GIF, 3 WebP, 4 SVG).
  const std::pair<const char*, std::string> svgs[] = {
      {"shapes.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\" viewBox=\"0 0 20 10\">"
                     "<rect x=\"1\" y=\"1\" width=\"8\" height=\"8\" fill=\"red\" stroke=\"blue\"/>"
                     "<circle cx=\"15\" cy=\"5\" r=\"4\" fill-opacity=\"0.5\"/>"
                     "<path d=\"M0 0 L20 10 Q10 0 0 10 Z\" fill=\"none\" stroke=\"#0a0\"/></svg>"},
      {"gradient.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><defs>"
                       "<linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"#fff\"/><stop offset=\"1\" "
                       "stop-color=\"#000\"/></linearGradient></defs><g transform=\"rotate(10)\">"
                       "<rect width=\"10\" height=\"10\" fill=\"url(#g)\"/></g>"
                       "<text x=\"1\" y=\"8\" font-size=\"5\">Ab</text></svg>"},
      {"text_fonts.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\"><defs>"
                         "<filter id=\"b\"><feGaussianBlur stdDeviation=\"1\"/></filter></defs>"
                         "<g font-family=\"'Noto Serif', serif\" font-weight=\"bold\">"
                         "<text x=\"1\" y=\"8\" font-size=\"6\" filter=\"url(#b)\">Ab"
                         "<tspan font-family=\"monospace\" font-style=\"italic\">cd</tspan></text></g>"
                         "<text x=\"1\" y=\"18\" style=\"font-family: sans-serif; font-stretch: condensed\">"
                         "\xce\xb1\xce\xb2</text></svg>"},
  };
  for (const auto& [name, text] : svgs) {
    // The count-and-character constructor is needed for the zero byte: a "\0" literal would
    // convert to an empty string and the prefix would be lost.
    write_file(out / "compile_image" / name, std::string(1, '\0') + text);
    write_file(out / "engine_image" / name, std::string(1, '\4') + text);
  }
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const Named& picture = pictures[i];
    // An empty picture is only skipped here; the next loop reports it and ends the run with status
    // 1.
    if (picture.bytes.empty()) continue;
    // The picture's index serves as the first byte, so each picture comes with a different value,
    // from 0 for gray1.png to 57 for rgb.jpg.
    write_file(out / "compile_image" / picture.name, std::string(1, static_cast<char>(i)) + picture.bytes);
    const char format = picture.name.ends_with(".jpg") ? 1 : picture.name.ends_with(".webp") ? 3 : 0;
    write_file(out / "engine_image" / picture.name, std::string(1, format) + picture.bytes);
  }

  std::string page = "<p>A chapter</p>";
  for (const Named& picture : pictures) {
    if (picture.bytes.empty()) {
      std::fprintf(stderr, "make_image_seeds: could not make %s\n", picture.name.c_str());
      return 1;
    }
    write_file(out / "image_flatten" / picture.name, picture.bytes);
    const auto mime = folivra::sniff_image_mime(picture.bytes);
    const std::string url = folivra::make_data_url(mime.value_or("image/png"), picture.bytes);
    write_file(out / "data_url" / (picture.name + ".txt"), url);
    // Only some pictures go into the page: the three 8-bit RGBA PNGs, the four WebP files and the
    // JPEG. That keeps the HTML seed small while covering each of the three formats.
    if (picture.name.starts_with("rgba8") || picture.name.ends_with(".webp") || picture.name.ends_with(".jpg")) {
      page += "<img alt=\"" + picture.name + "\" src=\"" + url + "\">";
    }
  }
  write_file(out / "image_html" / "pictures.html", page + "\n");
  return 0;
}
