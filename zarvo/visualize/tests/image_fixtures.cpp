/*
 * Builds complete image files in memory as strings for decoding tests: PNG, JPEG, GIF and WebP
 * through their encoder libraries, and byte by byte where exact control over the container is
 * needed. Outside the four-component JPEG and the GIF, samples follow position, with the first
 * channel from fixture_red(x) and the second, if it is a colour, from fixture_green(y), so a test
 * can compute the value it expects at a pixel. exif_block makes a payload that a caller hands to
 * the PNG or JPEG builder through its options. The builders share no state, and within each one
 * the library calls must keep their order, because headers and metadata are written ahead of the
 * rows.
 */
#include "image_fixtures.h"

#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>
#include <gif_lib.h>
#include <webp/encode.h>

namespace zarvo::test {

namespace {

void put16(std::string& s, std::uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}
// Low half first, so with put16 the whole value is little-endian: 0x01020304 becomes 04 03 02 01.
void put32(std::string& s, std::uint32_t v) {
  put16(s, static_cast<std::uint16_t>(v & 0xFFFF));
  put16(s, static_cast<std::uint16_t>(v >> 16));
}

// libpng hands back the pointer given to png_set_write_fn, so the string it names must outlive the
// last write.
void png_append(png_structp png, png_bytep data, png_size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}
// Passing a null flush callback would make libpng use its stdio default, which treats the io
// pointer as a FILE*; here that pointer is a string.
void png_flush_nothing(png_structp) {}

}  // namespace

// Builds a little-endian TIFF block with one directory, holding entries just for the arguments
// that are given. Entries are pushed in ascending tag order, as TIFF requires.
std::string exif_block(std::optional<std::uint16_t> orientation, std::optional<std::uint32_t> x_res,
                       std::optional<std::uint32_t> y_res, std::optional<std::uint16_t> unit) {
  struct Entry {
    std::uint16_t tag, type;
    std::uint32_t value;
  };
  std::vector<Entry> entries;
  std::vector<std::uint32_t> rationals;  // numerators (denominator 1)
  if (orientation) entries.push_back({0x0112, 3, *orientation});
  if (x_res) entries.push_back({0x011A, 5, 0}), rationals.push_back(*x_res);
  if (y_res) entries.push_back({0x011B, 5, 0}), rationals.push_back(*y_res);
  if (unit) entries.push_back({0x0128, 3, *unit});
  // The explicit length keeps the trailing NUL, which would otherwise end the literal one byte
  // early.
  std::string s = std::string("II*\0", 4);
  put32(s, 8);
  put16(s, static_cast<std::uint16_t>(entries.size()));
  // The rationals start after the 8-byte header, the 2-byte entry count, 12 bytes per entry and
  // the 4-byte next-directory offset. With orientation and both resolutions that is 8 + 2 + 36 + 4
  // = 50, so x lies at 50 and y at 58.
  std::uint32_t data_at = 8 + 2 + static_cast<std::uint32_t>(entries.size()) * 12 + 4;
  std::size_t r = 0;
  for (const Entry& e : entries) {
    put16(s, e.tag);
    put16(s, e.type);
    put32(s, 1);
    if (e.type == 5) {
      // A rational takes 8 bytes and does not fit in the entry, so its offset is stored instead. r
      // advances only for these entries, which keeps it in step with the order of rationals.
      put32(s, data_at + static_cast<std::uint32_t>(r++) * 8);
    } else {
      // A 16-bit value belongs in the first two bytes of the 4-byte field; writing it as a
      // little-endian 32-bit number puts it there.
      put32(s, e.value);
    }
  }
  // A zero offset ends the chain of directories.
  put32(s, 0);
  for (std::uint32_t num : rationals) {
    put32(s, num);
    put32(s, 1);
  }
  return s;
}

std::string make_png(std::uint32_t width, std::uint32_t height, const PngOptions& o) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, &png_append, &png_flush_nothing);
  int type = PNG_COLOR_TYPE_RGB;
  int channels = 3;
  switch (o.color) {
    case PngOptions::Color::Grey: type = PNG_COLOR_TYPE_GRAY, channels = 1; break;
    case PngOptions::Color::GreyAlpha: type = PNG_COLOR_TYPE_GRAY_ALPHA, channels = 2; break;
    case PngOptions::Color::Rgb: break;
    case PngOptions::Color::Rgba: type = PNG_COLOR_TYPE_RGB_ALPHA, channels = 4; break;
    case PngOptions::Color::Palette: type = PNG_COLOR_TYPE_PALETTE, channels = 1; break;
  }
  png_set_IHDR(png, info, width, height, o.depth, type, o.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (o.color == PngOptions::Color::Palette) {
    png_color palette[256];
    for (int i = 0; i < 256; ++i) palette[i] = {static_cast<png_byte>(i), static_cast<png_byte>(255 - i), 7};
    png_set_PLTE(png, info, palette, 1 << o.depth);
    // A transparency table shorter than the palette leaves the remaining entries opaque, so only
    // index 0 is transparent.
    png_byte alpha[1] = {0};
    png_set_tRNS(png, info, alpha, 1, nullptr);
  }
  if (o.icc)
    png_set_iCCP(png, info, "profile", 0, reinterpret_cast<png_const_bytep>(o.icc->data()),
                 static_cast<png_uint_32>(o.icc->size()));
  // Metadata has to be set before png_write_info, which emits the chunks that precede the image
  // data. The late variant is spliced in by hand at the end.
  if (o.phys_per_metre && !o.phys_after_idat) png_set_pHYs(png, info, *o.phys_per_metre, *o.phys_per_metre, o.phys_unit);
  if (o.exif) png_set_eXIf_1(png, info, static_cast<png_uint_32>(o.exif->size()), reinterpret_cast<png_bytep>(const_cast<char*>(o.exif->data())));
  png_write_info(png, info);
  const int bytes = o.depth == 16 ? 2 : 1;
  // Below 8 bits the samples are packed and the row is rounded up to whole bytes: 7 pixels at
  // depth 4 need (28 + 7) / 8 = 4 bytes. This counts one channel, since PNG allows such depths
  // only for grey and palette images.
  const std::size_t stride = o.depth < 8 ? (width * static_cast<std::uint32_t>(o.depth) + 7) / 8
                                         : width * static_cast<std::size_t>(channels * bytes);
  std::vector<png_byte> row(stride);
  if (o.interlace) png_set_interlace_handling(png);
  const int passes = o.interlace ? 7 : 1;
  // For Adam7, libpng expects every full row again in each of the seven passes and picks out the
  // pixels belonging to that pass.
  for (int pass = 0; pass < passes; ++pass) {
    for (std::uint32_t y = 0; y < height; ++y) {
      std::fill(row.begin(), row.end(), 0);
      // Depths below 8 skip this loop, so their rows stay zero.
      for (std::uint32_t x = 0; x < width && o.depth >= 8; ++x) {
        const std::uint8_t vals[4] = {fixture_red(x), fixture_green(y), 9, 200};
        for (int c = 0; c < channels; ++c) {
          // In grey-alpha the second channel is alpha, so it takes 200 instead of the green
          // sample.
          const std::uint8_t v = (o.color == PngOptions::Color::GreyAlpha && c == 1) ? 200 : vals[c];
          row[(x * static_cast<std::uint32_t>(channels) + static_cast<std::uint32_t>(c)) * static_cast<std::uint32_t>(bytes)] = v;
          // PNG stores 16-bit samples high byte first: a fixture value of 5 becomes 0x0580.
          if (bytes == 2) row[(x * static_cast<std::uint32_t>(channels) + static_cast<std::uint32_t>(c)) * 2 + 1] = 0x80;
        }
      }
      png_write_row(png, row.data());
    }
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  if (o.phys_per_metre && o.phys_after_idat) {
    // A pHYs chunk just before IEND (after the image data), with a correct CRC.
    std::string chunk = "pHYs";
    auto be = [](std::string& s, std::uint32_t v) {
      for (int i = 3; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    be(chunk, *o.phys_per_metre);
    be(chunk, *o.phys_per_metre);
    chunk += static_cast<char>(o.phys_unit);
    std::string full;
    // The length counts only the data, 4 + 4 + 1 bytes, while the CRC below also covers the chunk
    // type.
    be(full, 9);
    full += chunk;
    be(full, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(chunk.size()))));
    // IEND has no data and takes 12 bytes (length, type, CRC), so this position is directly before
    // it. It holds only once png_write_end has run.
    out.insert(out.size() - 12, full);
  }
  return out;
}

// The header can state any size while the data stays equally tiny, which lets tests claim huge
// images without building them.
std::string png_header_only(std::uint32_t width, std::uint32_t height) {
  std::string s = "\x89PNG\r\n\x1a\n";
  auto be = [](std::string& t, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) t += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  std::string ihdr = "IHDR";
  be(ihdr, width);
  be(ihdr, height);
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);
  be(s, 13);
  s += ihdr;
  be(s, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(ihdr.data()), static_cast<uInt>(ihdr.size()))));
  // A tiny IDAT and IEND.
  const std::string idat = std::string("IDAT\x78\x9c\x03\x00\x00\x00\x00\x01", 12);
  be(s, 8);
  s += idat;
  be(s, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(idat.data()), static_cast<uInt>(idat.size()))));
  be(s, 0);
  s += "IEND";
  be(s, 0xAE426082);
  return s;
}

std::string make_jpeg(std::uint32_t width, std::uint32_t height, const JpegOptions& o) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = width;
  c.image_height = height;
  c.input_components = o.components;
  c.in_color_space = o.components == 1 ? JCS_GRAYSCALE : o.components == 4 ? JCS_CMYK : JCS_RGB;
  // Defaults are derived from the input colour space, so that must be set first. Quality,
  // progression and density come afterwards because this call would overwrite them.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  if (o.progressive) jpeg_simple_progression(&c);
  c.density_unit = static_cast<UINT8>(o.density_unit);
  c.X_density = static_cast<UINT16>(o.x_density);
  c.Y_density = static_cast<UINT16>(o.y_density);
  jpeg_start_compress(&c, TRUE);
  // libjpeg accepts extra markers only between jpeg_start_compress and the first scanline.
  if (o.exif) {
    const std::string body = std::string("Exif\0\0", 6) + *o.exif;
    jpeg_write_marker(&c, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(body.data()), static_cast<unsigned>(body.size()));
  }
  if (o.icc) jpeg_write_icc_profile(&c, reinterpret_cast<const JOCTET*>(o.icc->data()), static_cast<unsigned>(o.icc->size()));
  std::vector<JSAMPLE> row(width * static_cast<std::uint32_t>(o.components));
  while (c.next_scanline < height) {
    // jpeg_write_scanlines advances next_scanline, so the row number is read before the write and
    // the loop needs no counter.
    const std::uint32_t y = c.next_scanline;
    for (std::uint32_t x = 0; x < width; ++x) {
      if (o.components == 1) {
        row[x] = fixture_red(x);
      } else if (o.components == 3) {
        row[x * 3] = fixture_red(x), row[x * 3 + 1] = fixture_green(y), row[x * 3 + 2] = 9;
      } else {
        row[x * 4] = 0, row[x * 4 + 1] = 255, row[x * 4 + 2] = 255, row[x * 4 + 3] = 255;  // cyan, stored inverted
      }
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::string out(reinterpret_cast<const char*>(buffer), size);
  jpeg_destroy_compress(&c);
  // jpeg_mem_dest allocates the buffer with malloc and leaves it to the caller, so it is released
  // here after the copy.
  std::free(buffer);
  return out;
}

namespace {
// giflib takes a returned count other than n as a failed write.
int gif_write(GifFileType* gif, const GifByteType* data, int n) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(n));
  return n;
}
}  // namespace

std::string make_gif(std::uint32_t width, std::uint32_t height, bool interlace, bool transparent_first) {
  std::string out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out, &gif_write, &err);
  GifColorType colors[256];
  for (int i = 0; i < 256; ++i) colors[i] = {static_cast<GifByteType>(i), static_cast<GifByteType>(255 - i), 7};
  ColorMapObject* map = GifMakeMapObject(256, colors);
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, static_cast<int>(width), static_cast<int>(height), 8, 0, map);
  if (transparent_first) {
    GifByteType gce[4] = {1, 0, 0, 0};  // transparent index 0
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce);
  }
  EGifPutImageDesc(gif, 0, 0, static_cast<int>(width), static_cast<int>(height), interlace, nullptr);
  std::vector<GifPixelType> line(width);
  // Rows in the order the file stores them: interlaced files in their four passes.
  std::vector<std::uint32_t> order;
  // giflib writes lines in the order they are given, so the interlaced order is worked out here.
  // For height 11 it is 0, 8, then 4, then 2, 6, 10, then 1, 3, 5, 7, 9.
  if (interlace) {
    const std::uint32_t start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    for (int p = 0; p < 4; ++p)
      for (std::uint32_t y = start[p]; y < height; y += step[p]) order.push_back(y);
  } else {
    for (std::uint32_t y = 0; y < height; ++y) order.push_back(y);
  }
  for (std::uint32_t y : order) {
    // The index uses the row's place in the picture, not in the file, so both storage orders
    // decode to the same image. It wraps at 256: x = 200, y = 100 gives 44.
    for (std::uint32_t x = 0; x < width; ++x) line[x] = static_cast<GifPixelType>((x + y) & 0xFF);
    EGifPutLine(gif, line.data(), static_cast<int>(width));
  }
  // Closing writes the GIF trailer, so out is complete only after this call. The colour map is
  // freed separately because giflib works from its own copy.
  EGifCloseFile(gif, &err);
  GifFreeMapObject(map);
  return out;
}

std::string make_webp(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> rgba(width * height * 4);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = &rgba[(y * width + x) * 4];
      p[0] = fixture_red(x), p[1] = fixture_green(y), p[2] = 9, p[3] = 255;
    }
  std::uint8_t* out = nullptr;
  // Lossless encoding with opaque alpha lets tests compare samples exactly. The library allocates
  // the output, which WebPFree must release once it is copied.
  const std::size_t n = WebPEncodeLosslessRGBA(rgba.data(), static_cast<int>(width), static_cast<int>(height),
                                               static_cast<int>(width * 4), &out);
  std::string s(reinterpret_cast<const char*>(out), n);
  WebPFree(out);
  return s;
}

}  // namespace zarvo::test
