/*
 * Estimates the memory an image takes once decoded and derives an id for the decoded result. The
 * floor functions read just the header of PNG, JPEG or GIF data and multiply its dimensions by the
 * bytes per pixel, giving 0 where the header can't be used. decoded_image_bytes answers the same
 * question for an image that is already loaded, and decoded_image_id combines a format byte with
 * the digest of the data.
 */
#include "zarvo/visualize/image_memory.h"

#include <algorithm>
#include <string_view>

#include "zarvo/visualize/image.h"

namespace zarvo {

namespace {

// Goes through unsigned char so that bytes from 0x80 up aren't sign-extended. Bounds aren't
// checked in these three readers: the caller must ensure that the bytes exist.
std::uint32_t be32(std::string_view s, std::size_t at) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data() + at);
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint32_t be16(std::string_view s, std::size_t at) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data() + at);
  return (std::uint32_t{p[0]} << 8) | p[1];
}
// Low byte first, so the bytes 2C 01 give 300.
std::uint32_t le16(std::string_view s, std::size_t at) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data() + at);
  return (std::uint32_t{p[1]} << 8) | p[0];
}

// IHDR: the samples after palettes are expanded to RGB (transparency can only add alpha).
std::uint64_t png_floor(std::string_view s) noexcept {
  // 29 bytes hold the 8-byte signature, the chunk's length and type, and the 13 bytes of IHDR
  // data.
  if (s.size() < 29 || s.substr(12, 4) != "IHDR") return 0;
  const std::uint64_t w = be32(s, 16), h = be32(s, 20);
  const unsigned depth = static_cast<unsigned char>(s[24]), color = static_cast<unsigned char>(s[25]);
  // Samples of fewer than 8 bits count as a whole byte. A 100 by 50 image in 16-bit RGBA gives 100
  // * 50 * 8 = 40000.
  const unsigned wide = depth == 16 ? 2 : 1;
  unsigned bpp = 1;
  switch (color) {
    case 0: bpp = wide; break;
    case 2: bpp = 3 * wide; break;
    case 3: bpp = 3; break;
    case 4: bpp = 2 * wide; break;
    case 6: bpp = 4 * wide; break;
    default: return 0;
  }
  return w * h * bpp;
}

// The first frame header (SOFn): grey, colour or four components, 8 bits each once decoded.
std::uint64_t jpeg_floor(std::string_view s) noexcept {
  std::size_t pos = 2;
  while (pos + 4 <= s.size()) {
    if (static_cast<unsigned char>(s[pos]) != 0xFF) return 0;
    const unsigned marker = static_cast<unsigned char>(s[pos + 1]);
    // Extra 0xFF bytes may pad the space before a marker, so step one byte and look again.
    if (marker == 0xFF) {
      ++pos;
      continue;
    }
    // These markers stand alone, with no length field to skip by.
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      pos += 2;
      continue;
    }
    const std::size_t len = be16(s, pos + 2);
    // C4, C8 and CC lie in the same range but don't start a frame.
    const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof) {
      if (pos + 10 > s.size()) return 0;
      // Height comes before width; the byte ahead of them is the sample precision.
      const std::uint64_t h = be16(s, pos + 5), w = be16(s, pos + 7);
      const unsigned components = static_cast<unsigned char>(s[pos + 9]);
      return w * h * (components >= 4 ? 4 : components >= 3 ? 3 : 1);
    }
    if (marker == 0xDA || marker == 0xD9 || len < 2) return 0;
    // The length counts its own two bytes but not the marker's: a length of 16 moves on by 18.
    pos += 2 + len;
  }
  return 0;
}

// The logical screen, in RGBA.
std::uint64_t gif_floor(std::string_view s) noexcept {
  if (s.size() < 10 || !s.starts_with("GIF")) return 0;
  return std::uint64_t{le16(s, 6)} * le16(s, 8) * 4;
}

}  // namespace

std::uint64_t decoded_bytes_floor(const Bytes& data, ImageFormat format) noexcept {
  const std::string_view s = data.view();
  switch (format) {
    case ImageFormat::Png: return png_floor(s);
    case ImageFormat::Jpg: return s.size() >= 2 && s.starts_with("\xFF\xD8") ? jpeg_floor(s) : 0;
    case ImageFormat::Gif: return gif_floor(s);
    case ImageFormat::Svg: break;
  }
  return 0;
}

std::uint64_t decoded_image_bytes(const Image& image) noexcept {
  if (image.kind() == ImageKind::Raster) return image.as_raster().byte_size();
  // The parsed tree, as the decoder's cache estimates it from the document's size: for a
  // compressed one, the size its gzip trailer states (which the decoder bounds).
  const std::string_view s = image.as_svg().data().view();
  std::uint64_t text = s.size();
  // 18 bytes is the least a gzip file can have, a 10-byte header and an 8-byte trailer.
  if (s.size() >= 18 && static_cast<unsigned char>(s[0]) == 0x1F && static_cast<unsigned char>(s[1]) == 0x8B) {
    const std::uint64_t stated = le16(s, s.size() - 4) | (std::uint64_t{le16(s, s.size() - 2)} << 16);
    // The stated size can raise the estimate up to the cap but never lower it below the real size.
    // A plain document of 1000 bytes gives 1000 * 4 + 4096 = 8096.
    text = std::max(text, std::min<std::uint64_t>(stated, kMaxSvgBytes));
  }
  return text * 4 + 4096;
}

Hash128 decoded_image_id(const Image& image) {
  if (image.kind() == ImageKind::Svg) return decoded_image_id(image.as_svg().data(), ImageFormat::Svg);
  const RasterImage& raster = image.as_raster();
  switch (raster.format()) {
    case RasterFormat::Png: return decoded_image_id(raster.data(), ImageFormat::Png);
    case RasterFormat::Jpg: return decoded_image_id(raster.data(), ImageFormat::Jpg);
    case RasterFormat::Gif: return decoded_image_id(raster.data(), ImageFormat::Gif);
    case RasterFormat::Webp: break;
  }
  Hasher h;
  // The ImageFormat cases used above don't include WebP, so a fixed tag takes the place of the
  // format byte.
  h.write_u8(0xfe);
  h.write_u128(raster.data().digest());
  return h.finish();
}

Hash128 decoded_image_id(const Bytes& data, ImageFormat format) {
  Hasher h;
  h.write_u8(static_cast<std::uint8_t>(format));
  h.write_u128(data.digest());
  return h.finish();
}

}  // namespace zarvo
