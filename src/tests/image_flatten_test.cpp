#include <gtest/gtest.h>
#include <chrono>
#include <webp/decode.h>

#include "commands/image_store.h"
#include "test_images.h"

namespace folivra {
namespace {

using test::Pixels;

// A 3x1 RGBA picture: opaque red, fully transparent green, black at alpha 128.
Pixels three_pixels() { return Pixels{3, 1, 4, {255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 0, 128}}; }

TEST(ImageFlatten, PngWithAlphaIsCompositedOverWhite) {
  for (int depth : {8, 16}) {
    const auto flattened = image_flatten(test::encode_png(three_pixels(), depth), "image/png");
    ASSERT_TRUE(flattened.has_value()) << flattened.error();
    const Pixels out = test::decode_png(*flattened);
    ASSERT_EQ(out.channels, 3) << depth;
    ASSERT_EQ(out.width, 3u);
    ASSERT_EQ(out.height, 1u);
    if (depth == 8) {
      EXPECT_EQ(out.data, (std::vector<std::uint8_t>{255, 0, 0, 255, 255, 255, 127, 127, 127}));
    } else {
      EXPECT_EQ(std::vector<std::uint8_t>(out.data.begin(), out.data.begin() + 6),
                (std::vector<std::uint8_t>{255, 0, 0, 255, 255, 255}));
    }
  }
}

TEST(ImageFlatten, WebpWithAlphaBecomesLosslessOpaqueWebp) {
  const auto flattened = image_flatten(test::encode_webp_lossless(three_pixels()), "image/webp");
  ASSERT_TRUE(flattened.has_value()) << flattened.error();
  EXPECT_EQ(sniff_image_mime(*flattened), "image/webp");
  const Pixels out = test::decode_webp(*flattened);
  ASSERT_EQ(out.channels, 3);
  EXPECT_EQ(out.data, (std::vector<std::uint8_t>{255, 0, 0, 255, 255, 255, 127, 127, 127}));
}

// The 64-byte WebP of a huge transparent picture: it is re-encoded at the encoder's fastest
// level, where the best compression took many seconds, and comes out opaque at its full size.
TEST(ImageFlatten, SmallWebpOfAHugeTransparentPicture) {
  const auto flattened = image_flatten(test::small_webp_of_a_huge_picture(), "image/webp");
  ASSERT_TRUE(flattened.has_value()) << flattened.error();
  WebPBitstreamFeatures features{};
  ASSERT_EQ(WebPGetFeatures(reinterpret_cast<const std::uint8_t*>(flattened->data()), flattened->size(), &features),
            VP8_STATUS_OK);
  EXPECT_EQ(features.width, 7686);
  EXPECT_EQ(features.height, 8961);
  EXPECT_EQ(features.has_alpha, 0);
}

// For print a WebP becomes a PNG, flattened over white like any other picture.
TEST(PrintPicture, WebpBecomesAFlattenedPng) {
  const auto transparent = print_picture(test::encode_webp_lossless(three_pixels()), "image/webp", std::nullopt);
  ASSERT_TRUE(transparent) << transparent.error();
  EXPECT_EQ(sniff_image_mime(*transparent), "image/png");
  const Pixels out = test::decode_png(*transparent);
  ASSERT_EQ(out.channels, 3);
  EXPECT_EQ(out.data, (std::vector<std::uint8_t>{255, 0, 0, 255, 255, 255, 127, 127, 127}));
  const Pixels opaque = test::gradient(5, 4, 3);
  const auto kept = print_picture(test::encode_webp_lossless(opaque), "image/webp", std::nullopt);
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_EQ(test::decode_png(*kept).data, opaque.data);
  EXPECT_TRUE(print_picture("RIFF0000WEBPjunk", "image/webp", std::nullopt).error().starts_with("the WebP picture cannot be read ("));
  const std::string png = test::encode_png(test::gradient(4, 3, 3));
  EXPECT_EQ(print_picture(png, "image/png", std::nullopt).value(), png) << "an opaque PNG is kept as it is";
}

// The work on a picture ends at the export's deadline, wherever it is: decoding, flattening,
// encoding, or turning it to greys.
TEST(PrintPicture, StopsAtTheDeadline) {
  const auto passed = PictureDeadline(std::chrono::steady_clock::now() - std::chrono::seconds(1));
  const std::string stopped = "stopped at the export's time limit";
  const std::string transparent_png = test::encode_png(test::gradient(300, 200, 4));
  const std::string jpeg = test::encode_jpeg(test::gradient(300, 200, 3));
  const std::expected<std::string, std::string> results[] = {
      print_picture(test::small_webp_of_a_huge_picture(), "image/webp", passed),
      print_picture(transparent_png, "image/png", passed),
      image_to_grey(transparent_png, "image/png", passed),
      image_to_grey(jpeg, "image/jpeg", passed),
  };
  for (const auto& result : results) {
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find(stopped), std::string::npos) << result.error();
  }
  const auto later = PictureDeadline(std::chrono::steady_clock::now() + std::chrono::hours(1));
  EXPECT_TRUE(print_picture(transparent_png, "image/png", later));
  EXPECT_TRUE(image_to_grey(jpeg, "image/jpeg", later));
}

// What a picture will hold once decoded is read from its header, before any pixel is.
TEST(PrintPicture, DecodedBytesFromTheHeader) {
  struct Case {
    std::string bytes;
    const char* mime;
    std::uint64_t want;
  } cases[] = {
      {test::small_webp_of_a_huge_picture(), "image/webp", std::uint64_t{7686} * 8961 * 4},
      {test::encode_png(test::gradient(30, 20, 3)), "image/png", 30 * 20 * 4},
      {test::encode_jpeg(test::gradient(30, 20, 3)), "image/jpeg", 30 * 20 * 3},
      {test::encode_jpeg(test::gradient(30, 20, 1)), "image/jpeg", 30 * 20},
      {"not a picture", "image/png", 0},
      {"not a picture", "image/jpeg", 0},
      {"RIFF", "image/webp", 0},
      {"GIF89a", "image/gif", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(decoded_picture_bytes(c.bytes, c.mime), c.want) << c.mime;
}

// The channels of a JPEG's frame (its SOF marker), or 0.
int jpeg_components(const std::string& jpeg) {
  for (std::size_t at = 2; at + 9 < jpeg.size(); ++at)
    if (static_cast<unsigned char>(jpeg[at]) == 0xFF && (static_cast<unsigned char>(jpeg[at + 1]) & 0xF0) == 0xC0 &&
        static_cast<unsigned char>(jpeg[at + 1]) != 0xC4)
      return static_cast<unsigned char>(jpeg[at + 9]);
  return 0;
}

TEST(ImageFlatten, GreysForBlackInk) {
  // PNG: one channel, the luma of each pixel over white.
  const auto png = image_to_grey(test::encode_png(three_pixels()), "image/png");
  ASSERT_TRUE(png) << png.error();
  const Pixels grey = test::decode_png(*png);
  ASSERT_EQ(grey.width, 3u);
  std::vector<std::uint8_t> firsts;
  for (std::size_t i = 0; i < grey.data.size(); i += grey.channels) firsts.push_back(grey.data[i]);
  EXPECT_EQ(firsts, (std::vector<std::uint8_t>{54, 255, 127}));
  // WebP: the same grey in each channel.
  const auto webp = image_to_grey(test::encode_webp_lossless(three_pixels()), "image/webp");
  ASSERT_TRUE(webp) << webp.error();
  EXPECT_EQ(test::decode_webp(*webp).data, (std::vector<std::uint8_t>{54, 54, 54, 255, 255, 255, 127, 127, 127}));
  // JPEG: a one-channel frame that keeps the EXIF block (how the picture stands).
  std::string jpeg = test::encode_jpeg(test::gradient(8, 8, 3));
  const std::string exif = std::string("\xFF\xE1\x00\x0A", 4) + std::string("Exif\0\0\0\0", 8);
  jpeg.insert(2, exif);
  const auto grey_jpeg = image_to_grey(jpeg, "image/jpeg");
  ASSERT_TRUE(grey_jpeg) << grey_jpeg.error();
  EXPECT_EQ(jpeg_components(jpeg), 3);
  EXPECT_EQ(jpeg_components(*grey_jpeg), 1);
  EXPECT_NE(grey_jpeg->find(std::string("Exif\0\0", 6)), std::string::npos);
  // What cannot be read is an error, not a picture.
  EXPECT_FALSE(image_to_grey("not a jpeg", "image/jpeg"));
  EXPECT_FALSE(image_to_grey("GIF89a", "image/gif"));
}

TEST(ImageFlatten, OpaquePicturesAndJpegAreCopied) {
  const std::string png = test::encode_png(test::gradient(4, 3, 3));
  EXPECT_EQ(image_flatten(png, "image/png").value(), png);
  const std::string webp = test::encode_webp_lossless(test::gradient(4, 3, 3));
  EXPECT_EQ(image_flatten(webp, "image/webp").value(), webp);
  const std::string jpeg = test::encode_jpeg(test::gradient(40, 30, 3));
  EXPECT_EQ(image_flatten(jpeg, "image/jpeg").value(), jpeg);
}

TEST(ImageFlatten, ReportsFailures) {
  const std::string png = test::encode_png(three_pixels());
  const std::string jpeg = test::encode_jpeg(test::gradient(40, 30, 3));
  // The quantisation table's segment says it is 1 byte long (less than its own length field).
  std::string bogus_marker_length = jpeg;
  const std::size_t table = bogus_marker_length.find("\xff\xdb");
  ASSERT_NE(table, std::string::npos);
  bogus_marker_length[table + 2] = 0;
  bogus_marker_length[table + 3] = 1;
  struct Case {
    std::string bytes;
    std::string mime;
    std::string prefix;
  };
  const Case cases[] = {
      {png, "image/gif", "image_flatten: unsupported mime image/gif - expected image/png, image/jpeg, or image/webp"},
      {png, "IMAGE/PNG", "image_flatten: unsupported mime IMAGE/PNG - expected image/png, image/jpeg, or image/webp"},
      {png, "image/webp", "image_flatten: decode failed ("},
      {png.substr(0, png.size() / 2), "image/png", "image_flatten: decode failed ("},
      {"", "image/png", "image_flatten: decode failed ("},
      // A JPEG is passed on unchanged, but only one that decodes.
      {"not a jpeg at all", "image/jpeg", "image_flatten: decode failed (Not a JPEG file"},
      {"", "image/jpeg", "image_flatten: decode failed ("},
      {bogus_marker_length, "image/jpeg", "image_flatten: decode failed (Bogus marker length)"},
      {jpeg.substr(0, jpeg.size() / 2), "image/jpeg", "image_flatten: decode failed (Premature end of JPEG file)"},
  };
  for (const Case& c : cases) {
    const auto result = image_flatten(c.bytes, c.mime);
    ASSERT_FALSE(result.has_value()) << c.mime;
    EXPECT_TRUE(result.error().starts_with(c.prefix)) << result.error();
  }
}

// A progressive file that repeats its last scan: each scan may walk every block, so a small
// file could take the decoder minutes. It is refused as the typesetter would refuse it.
TEST(ImageFlatten, RefusesJpegsOfTooManyScans) {
  const std::string file = test::encode_jpeg(test::gradient(256, 256, 1), test::JpegScans::Progressive);
  const std::size_t last_scan = file.rfind("\xFF\xDA");
  ASSERT_NE(last_scan, std::string::npos);
  const std::string scan = file.substr(last_scan, file.size() - 2 - last_scan);
  const auto with_scans = [&](int repeats) {
    std::string out = file.substr(0, file.size() - 2);
    for (int i = 0; i < repeats; ++i) out += scan;
    return out + "\xFF\xD9";
  };
  EXPECT_TRUE(image_flatten(with_scans(10), "image/jpeg").has_value());
  EXPECT_EQ(image_flatten(with_scans(1000), "image/jpeg").error(), "image_flatten: decode failed (too many scans)");
}

TEST(ImageFlatten, RefusesPicturesBeyondTheDecodeCeiling) {
  // A valid PNG header for 20000 x 20000 RGBA (1.6 GB of pixels) with no image data.
  Pixels tiny{1, 1, 4, {0, 0, 0, 0}};
  std::string png = test::encode_png(tiny);
  // Patch width and height in IHDR and fix its CRC.
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) png[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xff);
  };
  put32(16, 20000);
  put32(20, 20000);
  std::uint32_t crc = 0xffffffffu;
  for (std::size_t i = 12; i < 29; ++i) {
    crc ^= static_cast<unsigned char>(png[i]);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
  }
  put32(29, ~crc);
  const auto result = image_flatten(png, "image/png");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "image_flatten: decode failed (picture needs more than 512 MiB to decode)");
}

}  // namespace
}  // namespace folivra
