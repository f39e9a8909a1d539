#include <gtest/gtest.h>

#include <chrono>

#include "image_fixtures.h"
#include "zarvo/visualize/icc_profiles.h"
#include "zarvo/visualize/image.h"
#include "zarvo/utils/work_account.h"

namespace zarvo::test {
namespace {

StrResult<Rc<RasterImage>> decode(const std::string& file, RasterFormat format) {
  return decode_raster_image(Bytes::copy_of(file), format);
}

// The red and green samples of pixel (x, y), whatever the layout.
std::pair<int, int> red_green(const RasterImage& img, std::uint32_t x, std::uint32_t y) {
  const RasterPixels& px = img.pixels();
  const unsigned ch = pixel_channels(px.format), bytes = pixel_bits(px.format) / 8;
  const std::uint8_t* p = px.samples.data() + (static_cast<std::size_t>(y) * px.width + x) * ch * bytes;
  if (ch <= 2) return {p[0], -1};
  return {p[0], p[bytes]};
}

TEST(ImageDecode, PngLayouts) {
  using C = PngOptions::Color;
  struct Case {
    PngOptions options;
    PixelFormat format;
  };
  const Case cases[] = {
      {{.color = C::Grey}, PixelFormat::Luma8},
      {{.color = C::GreyAlpha}, PixelFormat::LumaA8},
      {{.color = C::Rgb}, PixelFormat::Rgb8},
      {{.color = C::Rgba}, PixelFormat::Rgba8},
      {{.color = C::Rgb, .depth = 16}, PixelFormat::Rgb16},
      {{.color = C::Grey, .depth = 16}, PixelFormat::Luma16},
      {{.color = C::Palette}, PixelFormat::Rgba8},  // the palette has a transparent entry
      {{.color = C::Rgb, .interlace = true}, PixelFormat::Rgb8},
  };
  for (const Case& c : cases) {
    auto img = decode(make_png(7, 5, c.options), RasterFormat::Png);
    ASSERT_TRUE(img) << img.error().view();
    EXPECT_EQ((*img)->width(), 7u);
    EXPECT_EQ((*img)->height(), 5u);
    EXPECT_EQ((*img)->pixels().format, c.format);
    EXPECT_EQ((*img)->pixels().samples.size(), 7u * 5u * pixel_channels(c.format) * pixel_bits(c.format) / 8);
    if (c.options.color == C::Rgb) {
      EXPECT_EQ(red_green(**img, 3, 4), std::pair(int(fixture_red(3)), int(fixture_green(4))));
    }
    EXPECT_FALSE((*img)->dpi());
  }
  // 16-bit samples stay big-endian: the high byte first.
  auto wide = decode(make_png(2, 1, {.color = C::Grey, .depth = 16}), RasterFormat::Png);
  ASSERT_TRUE(wide);
  EXPECT_EQ((*wide)->pixels().samples[2], fixture_red(1));
  EXPECT_EQ((*wide)->pixels().samples[3], 0x80);
}

TEST(ImageDecode, PngMetadata) {
  const std::string icc(srgb_icc_profile());
  auto with_icc = decode(make_png(3, 3, {.icc = icc}), RasterFormat::Png);
  ASSERT_TRUE(with_icc);
  ASSERT_TRUE((*with_icc)->icc());
  EXPECT_EQ(*(*with_icc)->icc(), icc);

  auto phys = decode(make_png(3, 3, {.phys_per_metre = 5906}), RasterFormat::Png);
  ASSERT_TRUE(phys && (*phys)->dpi());
  EXPECT_NEAR(*(*phys)->dpi(), 150.0124, 1e-4);
  auto unit0 = decode(make_png(3, 3, {.phys_per_metre = 5906, .phys_unit = 0}), RasterFormat::Png);
  EXPECT_FALSE((*unit0)->dpi());
  auto late = decode(make_png(3, 3, {.phys_per_metre = 5906, .phys_after_idat = true}), RasterFormat::Png);
  ASSERT_TRUE(late) << late.error().view();
  EXPECT_FALSE((*late)->dpi());
  auto zero = decode(make_png(3, 3, {.phys_per_metre = 0}), RasterFormat::Png);
  EXPECT_FALSE((*zero)->dpi());

  // EXIF in a PNG turns it and gives its resolution.
  auto exif = decode(make_png(4, 2, {.exif = exif_block(6, 300, 200)}), RasterFormat::Png);
  ASSERT_TRUE(exif);
  EXPECT_EQ((*exif)->width(), 2u);
  EXPECT_EQ((*exif)->height(), 4u);
  EXPECT_EQ((*exif)->dpi(), 300.0);
}

TEST(ImageDecode, JpegKinds) {
  struct Case {
    JpegOptions options;
    PixelFormat format;
  };
  const Case cases[] = {
      {{.components = 1}, PixelFormat::Luma8},
      {{.components = 3}, PixelFormat::Rgb8},
      {{.components = 3, .progressive = true}, PixelFormat::Rgb8},
      {{.components = 4}, PixelFormat::Rgb8},
  };
  for (const Case& c : cases) {
    auto img = decode(make_jpeg(16, 8, c.options), RasterFormat::Jpg);
    ASSERT_TRUE(img) << img.error().view();
    EXPECT_EQ((*img)->pixels().format, c.format);
    EXPECT_EQ((*img)->width(), 16u);
    ASSERT_TRUE((*img)->jpeg());
    EXPECT_EQ((*img)->jpeg()->components, c.options.components);
  }
  // CMYK pure cyan comes out as RGB cyan.
  auto cmyk = decode(make_jpeg(8, 8, {.components = 4}), RasterFormat::Jpg);
  const auto& s = (*cmyk)->pixels().samples;
  EXPECT_LT(s[0], 30);
  EXPECT_GT(s[1], 225);
  EXPECT_GT(s[2], 225);
}

TEST(ImageDecode, JpegOrientationAndResolution) {
  // Stored 40 x 30; each orientation's upright size, and where stored pixel (0, 0) lands.
  struct Case {
    std::uint16_t orientation;
    std::uint32_t w, h;
  };
  const Case cases[] = {{1, 40, 30}, {2, 40, 30}, {3, 40, 30}, {4, 40, 30},
                        {5, 30, 40}, {6, 30, 40}, {7, 30, 40}, {8, 30, 40}, {9, 40, 30}};
  for (const Case& c : cases) {
    auto img = decode(make_jpeg(40, 30, {.exif = exif_block(c.orientation)}), RasterFormat::Jpg);
    ASSERT_TRUE(img);
    EXPECT_EQ((*img)->width(), c.w) << c.orientation;
    EXPECT_EQ((*img)->height(), c.h) << c.orientation;
    // Only the file's own orientation may be embedded unchanged.
    EXPECT_EQ((*img)->jpeg().has_value(), c.orientation == 1 || c.orientation == 9);
  }
  // Rotating 90 degrees clockwise: the stored left column becomes the top row.
  auto turned = decode(make_jpeg(40, 30, {.components = 3, .exif = exif_block(6)}), RasterFormat::Jpg);
  auto [r, g] = red_green(**turned, 29, 0);  // stored (0, 0)
  EXPECT_NEAR(r, fixture_red(0), 12);
  EXPECT_NEAR(g, fixture_green(0), 12);

  auto jfif = decode(make_jpeg(8, 8, {.density_unit = 2, .x_density = 118, .y_density = 100}), RasterFormat::Jpg);
  EXPECT_NEAR(*(*jfif)->dpi(), 299.72, 1e-9);
  auto exif = decode(make_jpeg(8, 8, {.exif = exif_block(1, 300, 300), .density_unit = 1, .x_density = 72, .y_density = 72}),
                     RasterFormat::Jpg);
  EXPECT_EQ((*exif)->dpi(), 300.0);
  // EXIF in centimetres, and values that are not positive.
  auto cm = decode(make_jpeg(8, 8, {.exif = exif_block(1, 100, 100, 3)}), RasterFormat::Jpg);
  EXPECT_NEAR(*(*cm)->dpi(), 254.0, 1e-9);
  auto bad = decode(make_jpeg(8, 8, {.exif = exif_block(1, 0, 0)}), RasterFormat::Jpg);
  EXPECT_FALSE((*bad)->dpi());
}

TEST(ImageDecode, GifAndWebp) {
  for (bool interlace : {false, true}) {
    auto gif = decode(make_gif(9, 11, interlace, true), RasterFormat::Gif);
    ASSERT_TRUE(gif) << gif.error().view();
    EXPECT_EQ((*gif)->width(), 9u);
    EXPECT_EQ((*gif)->height(), 11u);
    const auto& s = (*gif)->pixels().samples;
    EXPECT_EQ(s[3], 0);  // index 0 is transparent
    // Pixel (2, 5) has index 7: red 7, green 248.
    const std::uint8_t* p = &s[(5 * 9 + 2) * 4];
    EXPECT_EQ(p[0], 7);
    EXPECT_EQ(p[1], 248);
    EXPECT_EQ(p[3], 255);
    EXPECT_FALSE((*gif)->dpi());
  }
  auto webp = decode(make_webp(6, 4), RasterFormat::Webp);
  ASSERT_TRUE(webp) << webp.error().view();
  EXPECT_EQ((*webp)->width(), 6u);
  EXPECT_EQ(red_green(**webp, 5, 3), std::pair(int(fixture_red(5)), int(fixture_green(3))));
}

TEST(ImageDecode, BombsAndBrokenFiles) {
  // Stated sizes beyond the budget are refused before any pixel is allocated.
  for (auto [w, h] : {std::pair(100000u, 100000u), std::pair(20000u, 20000u), std::pair(1u, 300000000u)}) {
    auto png = decode(png_header_only(w, h), RasterFormat::Png);
    ASSERT_FALSE(png);
    EXPECT_EQ(png.error().view(), "file is too large") << w << "x" << h;
  }
  std::string big_jpeg = make_jpeg(8, 8);
  // The frame header: FF C0, length, precision, height, width.
  const std::size_t sof = big_jpeg.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  big_jpeg[sof + 5] = '\xFF', big_jpeg[sof + 6] = '\x00', big_jpeg[sof + 7] = '\xFF', big_jpeg[sof + 8] = '\x00';
  auto jpeg = decode(big_jpeg, RasterFormat::Jpg);
  ASSERT_FALSE(jpeg);
  EXPECT_EQ(jpeg.error().view(), "file is too large");
  std::string big_gif = make_gif(4, 4);
  big_gif[6] = big_gif[7] = big_gif[8] = big_gif[9] = '\xFF';
  auto gif = decode(big_gif, RasterFormat::Gif);
  ASSERT_FALSE(gif);
  EXPECT_EQ(gif.error().view(), "file is too large");

  // Truncated and garbled files fail with the decoder's message, never with pixels.
  struct Case {
    std::string file;
    RasterFormat format;
  };
  const std::string png = make_png(20, 20), jpg = make_jpeg(64, 64), gif_file = make_gif(20, 20), webp = make_webp(20, 20);
  const Case broken[] = {
      {png.substr(0, png.size() / 2), RasterFormat::Png},   {png.substr(0, 20), RasterFormat::Png},
      {jpg.substr(0, jpg.size() / 2), RasterFormat::Jpg},   {jpg.substr(0, 3), RasterFormat::Jpg},
      {gif_file.substr(0, 20), RasterFormat::Gif},         {webp.substr(0, webp.size() / 2), RasterFormat::Webp},
      {"not an image", RasterFormat::Png},                 {"", RasterFormat::Jpg},
  };
  for (const Case& c : broken) {
    auto r = decode(c.file, c.format);
    ASSERT_FALSE(r) << c.file.size();
    EXPECT_TRUE(r.error().view().starts_with("failed to decode image (")) << r.error().view();
  }
}

// Files whose headers state far more pixels than their data holds: each fails as a broken file
// rather than as one too large for the work's memory (which a claim taken at its word would
// spend), and a PNG fails before its rows take any memory.
TEST(ImageDecode, ClaimsBeyondTheData) {
  const auto le16 = [](std::string& s, std::size_t at, std::uint16_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
  };
  std::string jpeg = make_jpeg(64, 64);
  const std::size_t sof = jpeg.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  jpeg[sof + 5] = '\x1F', jpeg[sof + 6] = '\x40', jpeg[sof + 7] = '\x1F', jpeg[sof + 8] = '\x40';  // 8000 x 8000
  std::string gif = make_gif(20, 20);
  ASSERT_EQ(gif[781], '\x2C');  // the image descriptor, after the screen's 256 colours
  for (std::size_t at : {std::size_t{6}, std::size_t{8}, std::size_t{786}, std::size_t{788}}) le16(gif, at, 8000);
  std::string webp = make_webp(2000, 2000);
  webp.resize(webp.size() / 3);
  struct Case {
    std::string file;
    RasterFormat format;
    std::string_view error;
  };
  const Case cases[] = {
      {png_header_only(16384, 16384), RasterFormat::Png, "failed to decode image (Not enough image data)"},
      {jpeg, RasterFormat::Jpg, ""},
      {gif, RasterFormat::Gif, ""},
      {webp, RasterFormat::Webp, "failed to decode image (not enough data)"},
  };
  for (const Case& c : cases) {
    WorkAccount account(std::uint64_t{2} << 30);
    const WorkAccountScope scope(&account);
    auto r = decode(c.file, c.format);
    ASSERT_FALSE(r) << static_cast<int>(c.format);
    if (c.error.empty()) {
      EXPECT_TRUE(r.error().view().starts_with("failed to decode image (")) << r.error().view();
    } else {
      EXPECT_EQ(r.error().view(), c.error);
    }
    EXPECT_FALSE(account.spent()) << static_cast<int>(c.format);
  }
}

// A WebP whose last chunk has an odd length and no padding byte after it: the chunk walk that
// reads EXIF and ICC profiles ends at the file's end instead of reading past it (a fuzz find).
TEST(ImageDecode, WebpChunkWalkEndsAtTheFilesEnd) {
  const std::string file(
      "\x52\x49\x46\x46\x38\x00\x00\x00\x57\x45\x42\x50\x56\x50\x38\x4c\x2c\x00\x00\x00\x2f\x05\xc0\x00"
      "\x10\x99\x8c\xe8\x7f\x6c\x22\xa2\xff\xa1\x30\x90\xb6\x4d\x85\xdd\xbf\xc7\xec\x83\x32\x5a\x64\xd2"
      "\xb6\x31\xf6\x66\xa2\xb6\x88\xb4\x6a\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
      "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x29\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
      "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
      "\x00\x00\xe1\x1c\xc5\x8e\x1b\xfb\x31",
      129);
  EXPECT_NO_THROW((void)decode(file, RasterFormat::Webp));
}

// A progressive file that repeats one scan many times: each scan may walk every block, so the
// scans are bounded by the samples they walk together. A decode that the work's limits stop
// says so and is not kept.
TEST(ImageDecode, ProgressiveScanBombs) {
  const std::string file = make_jpeg(2048, 2048, {.components = 1, .progressive = true});
  const std::size_t last_scan = file.rfind("\xFF\xDA");
  ASSERT_NE(last_scan, std::string::npos);
  const std::string scan = file.substr(last_scan, file.size() - 2 - last_scan);
  std::string bomb = file.substr(0, file.size() - 2);
  for (int i = 0; i < 600; ++i) bomb += scan;
  bomb += "\xFF\xD9";
  auto refused = decode(bomb, RasterFormat::Jpg);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().view(), "failed to decode image (too many scans)");
  EXPECT_TRUE(decode(file, RasterFormat::Jpg));

  const std::string small = make_jpeg(64, 64, {.progressive = true});
  {
    WorkAccount late(std::uint64_t{1} << 30, std::chrono::steady_clock::now() - std::chrono::seconds(1));
    const WorkAccountScope scope(&late);
    auto stopped = decode(small, RasterFormat::Jpg);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().view(), "decoding stopped at the compilation's time or memory limit");
  }
  EXPECT_TRUE(decode(small, RasterFormat::Jpg));
}

TEST(ImageDecode, CacheAndImages) {
  const Bytes data = Bytes::copy_of(make_png(5, 5));
  auto a = decode_raster_image(data, RasterFormat::Png);
  auto b = decode_raster_image(Bytes::copy_of(std::string(data.view())), RasterFormat::Png);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->get(), b->get());  // equal bytes share one decoded image
  // Failures are cached too and stay failures.
  EXPECT_FALSE(decode_raster_image(Bytes::copy_of("xx"), RasterFormat::Png));
  EXPECT_FALSE(decode_raster_image(Bytes::copy_of("xx"), RasterFormat::Png));

  auto i1 = image_from_data(data, ImageFormat::Png, Str("a cat"), {});
  auto i2 = image_from_data(data, ImageFormat::Png, Str("a dog"), {});
  auto i3 = image_from_data(data, ImageFormat::Png, Str("a cat"), {});
  ASSERT_TRUE(i1 && i2 && i3);
  EXPECT_FALSE(*i1 == *i2);
  EXPECT_TRUE(*i1 == *i3);
  EXPECT_EQ(&i1->as_raster(), &i2->as_raster());
  EXPECT_EQ(i1->width(), 5.0);
}

TEST(ImageDecode, FormatChoice) {
  const Bytes png = Bytes::copy_of(make_png(2, 2));
  const Bytes webp = Bytes::copy_of(make_webp(2, 2));
  struct Case {
    std::string_view path;
    const Bytes& data;
    std::optional<ImageFormat> format;
  };
  const Bytes none;
  const Case cases[] = {
      {"a/photo.JPEG", none, ImageFormat::Jpg}, {"x.jpg", none, ImageFormat::Jpg}, {"x.svgz", none, ImageFormat::Svg},
      {"x.gif", none, ImageFormat::Gif},        {"noext", png, ImageFormat::Png},  {"x.bmp", png, ImageFormat::Png},
      {"x.webp", webp, std::nullopt},           {"noext", webp, std::nullopt},     {".png", none, std::nullopt},
      {"x.bmp", none, std::nullopt},
  };
  for (const Case& c : cases) {
    auto f = choose_image_format(c.path, c.data, ImageDataKind::Bytes);
    if (c.format) {
      ASSERT_TRUE(f) << c.path;
      EXPECT_EQ(*f, *c.format) << c.path;
    } else {
      ASSERT_FALSE(f) << c.path;
      EXPECT_EQ(f.error().view(), "unknown image format");
    }
  }
  EXPECT_EQ(*choose_image_format("", Bytes::copy_of("<svg/>"), ImageDataKind::Text), ImageFormat::Svg);
}

}  // namespace
}  // namespace zarvo::test
