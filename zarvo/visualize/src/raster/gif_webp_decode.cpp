// GIF through giflib (the first frame, on its logical screen, transparent where it leaves
// pixels out) and WebP through libwebp; both give RGBA at 8 bits.

#include <gif_lib.h>
#include <webp/decode.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "raster/raster_codecs.h"

namespace zarvo::raster {

namespace {

// Decodes GIF and WebP data held in memory into 8-bit RGBA. The GIF path feeds giflib through a
// read callback over a cursor, walks the records to the first image, collects its colour indices
// and then paints them on a transparent screen. The WebP path reads the header, tests that the
// bitstream is complete, decodes in one call and then collects the ICC and EXIF chunks. Both check
// the stated size against the pixel budget and the room left before they allocate the output, and
// both report failures as an unexpected string.
struct GifSource {
  std::string_view data;
  std::size_t pos = 0;
};

int gif_read(GifFileType* gif, GifByteType* out, int n) {
  auto* src = static_cast<GifSource*>(gif->UserData);
  // Near the end this hands over fewer bytes than asked, which giflib takes as a failed read.
  // `pos` never passes the end, so the subtraction cannot wrap.
  const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(std::max(n, 0)), src->data.size() - src->pos);
  std::memcpy(out, src->data.data() + src->pos, take);
  src->pos += take;
  return static_cast<int>(take);
}

struct GifHandle {
  GifFileType* gif = nullptr;
  ~GifHandle() {
    // Closing here covers every early return in decode_gif once the file is open.
    if (gif) DGifCloseFile(gif, nullptr);
  }
};

Str gif_error(int code) {
  // GifErrorString returns null for codes it does not know, hence the fallback text.
  const char* text = GifErrorString(code);
  return decode_error(text ? text : "invalid GIF");
}

// The 32-bit little-endian number at a position.
std::uint32_t le32(std::string_view d, std::size_t at) {
  // Does no bounds check: the caller must know that four bytes exist at `at`. Going through
  // unsigned char keeps bytes above 127 from sign-extending.
  const auto* p = reinterpret_cast<const unsigned char*>(d.data() + at);
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

// Whether the bitstream the container announces is all there: a RIFF file as long as it says,
// its VP8 or VP8L chunk within it, and a lossy frame's first partition within its chunk. A file
// cut short fails here, before the pixels it states take their memory.
bool webp_data_complete(std::string_view data) {
  // Data without the RIFF container has no chunk lengths to test, so the verdict is left to
  // libwebp.
  if (data.size() < 12 || !data.starts_with("RIFF") || data.substr(8, 4) != "WEBP") return true;
  // The RIFF size leaves out the first 8 bytes, so a 100-byte file states 92. The sum is made in
  // 64 bits because a stated size near the 32-bit maximum would otherwise wrap and pass.
  if (std::uint64_t{le32(data, 4)} + 8 > data.size()) return false;
  for (std::size_t pos = 12; pos <= data.size() && data.size() - pos >= 8;) {
    const std::string_view tag = data.substr(pos, 4);
    const std::uint32_t len = le32(data, pos + 4);
    if (len > data.size() - pos - 8) return false;
    if (tag == "VP8L") return true;
    if (tag == "VP8 ") {
      // A lossy key frame opens with 10 bytes: a 3-byte tag, a 3-byte start code and 4 bytes of
      // dimensions. This test also keeps `len - 10` below from wrapping.
      if (len < 10) return false;
      const std::uint32_t frame_tag = le32(data, pos + 8) & 0xFFFFFF;
      // The partition's length is in the upper 19 bits of the 24-bit tag. A tag of 0x000130 gives
      // 304 >> 5 = 9, so the chunk must hold at least 19 bytes.
      const std::uint32_t first_partition = frame_tag >> 5;
      return first_partition <= len - 10;
    }
    // Chunks are padded to an even length that `len` does not count: a 5-byte body advances by 14.
    pos += 8 + std::size_t{len} + (len & 1);
  }
  return true;
}

}  // namespace

DecodeResult decode_gif(std::string_view data) {
  GifSource src{data};
  // Declared after `src` so that it is destroyed first, while the source that giflib points to
  // still exists.
  GifHandle h;
  int code = 0;
  h.gif = DGifOpen(&src, &gif_read, &code);
  if (!h.gif) return std::unexpected(gif_error(code));
  GifFileType* gif = h.gif;
  if (!within_budget(static_cast<std::uint32_t>(std::max(gif->SWidth, 0)), static_cast<std::uint32_t>(std::max(gif->SHeight, 0)), 4))
    return std::unexpected(Str(kTooLarge));
  if (!room_for_pixels(static_cast<std::uint32_t>(gif->SWidth), static_cast<std::uint32_t>(gif->SHeight), 4))
    return std::unexpected(Str(kDecodeStopped));

  const std::size_t sw = static_cast<std::size_t>(gif->SWidth), sh = static_cast<std::size_t>(gif->SHeight);

  // Indices run from 0 to 255, so -1 matches none and means that no colour is transparent.
  int transparent = -1;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return std::unexpected(gif_error(gif->Error));
    if (type == TERMINATE_RECORD_TYPE) return std::unexpected(decode_error("no image in GIF"));
    if (type == EXTENSION_RECORD_TYPE) {
      int ext_code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &ext_code, &ext) == GIF_ERROR) return std::unexpected(gif_error(gif->Error));
      // ext[0] is the block's length and the data follows it: the low bit of ext[1] says whether a
      // transparent colour is given, and ext[4] is its index.
      if (ext_code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4 && (ext[1] & 1)) transparent = ext[4];
      // The remaining sub-blocks must be read up to the terminator, where giflib sets `ext` to
      // null; otherwise the next record type would be read from the middle of the extension.
      while (ext) {
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return std::unexpected(gif_error(gif->Error));
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;

    if (DGifGetImageDesc(gif) == GIF_ERROR) return std::unexpected(gif_error(gif->Error));
    const GifImageDesc& desc = gif->Image;
    if (desc.Width <= 0 || desc.Height <= 0 || !within_budget(static_cast<std::uint32_t>(desc.Width), static_cast<std::uint32_t>(desc.Height), 4))
      return std::unexpected(Str(kTooLarge));
    // A frame's own colour table takes precedence over the one shared by the file.
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map) return std::unexpected(decode_error("GIF without colour table"));
    // Interlaced frames store rows in four passes.
    std::vector<int> order;
    order.reserve(static_cast<std::size_t>(desc.Height));
    if (desc.Interlace) {
      // A frame of 10 rows is stored in the order 0, 8, 4, 2, 6, 1, 3, 5, 7, 9. Each row occurs
      // once, so order.size() equals the frame's height.
      static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (int y = kStart[pass]; y < desc.Height; y += kStep[pass]) order.push_back(y);
    } else {
      for (int y = 0; y < desc.Height; ++y) order.push_back(y);
    }
    // The frame's colour indices first, in the order they are stored; the screen takes its memory
    // once they have all arrived.
    const auto frame_width = static_cast<std::size_t>(desc.Width);
    std::vector<GifPixelType> indices;
    GrowingRows lines(indices, frame_width * order.size(), data.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
      if (DGifGetLine(gif, lines.append(frame_width), desc.Width) == GIF_ERROR) return std::unexpected(gif_error(gif->Error));
    }
    Decoded out;
    out.pixels = RasterPixels{static_cast<std::uint32_t>(sw), static_cast<std::uint32_t>(sh), PixelFormat::Rgba8, {}};
    // Zero in all four bytes is transparent black, which remains wherever the frame paints
    // nothing.
    out.pixels.samples.assign(sw * sh * 4, 0);
    for (std::size_t k = 0; k < order.size(); ++k) {
      const GifPixelType* line = indices.data() + k * frame_width;
      const long long y = static_cast<long long>(desc.Top) + order[k];
      if (y < 0 || y >= static_cast<long long>(sh)) continue;
      for (int x = 0; x < desc.Width; ++x) {
        const long long sx = static_cast<long long>(desc.Left) + x;
        const int index = line[x];
        // Frames may reach past the screen, so columns are clipped like the rows above. An index
        // beyond the colour table is skipped too, leaving its pixel transparent.
        if (sx < 0 || sx >= static_cast<long long>(sw) || index == transparent || index >= map->ColorCount) continue;
        unsigned char* p = out.pixels.samples.data() + (static_cast<std::size_t>(y) * sw + static_cast<std::size_t>(sx)) * 4;
        const GifColorType& c = map->Colors[index];
        p[0] = c.Red;
        p[1] = c.Green;
        p[2] = c.Blue;
        p[3] = 255;
      }
    }
    // Returning inside the loop is what limits the result to the first image; later records are
    // not read.
    return out;
  }
}

DecodeResult decode_webp(std::string_view data) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  WebPBitstreamFeatures features;
  // This parses only the headers, so the size is known before any pixel memory is taken.
  if (WebPGetFeatures(bytes, data.size(), &features) != VP8_STATUS_OK)
    return std::unexpected(decode_error("invalid WebP"));
  if (!within_budget(static_cast<std::uint32_t>(std::max(features.width, 0)), static_cast<std::uint32_t>(std::max(features.height, 0)), 4))
    return std::unexpected(Str(kTooLarge));
  if (!webp_data_complete(data)) return std::unexpected(decode_error("not enough data"));
  if (!room_for_pixels(static_cast<std::uint32_t>(features.width), static_cast<std::uint32_t>(features.height), 4))
    return std::unexpected(Str(kDecodeStopped));

  Decoded out;
  const std::size_t w = static_cast<std::size_t>(features.width), h = static_cast<std::size_t>(features.height);
  out.pixels = RasterPixels{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), PixelFormat::Rgba8, {}};
  out.pixels.samples.resize(w * h * 4);
  // The last argument is the row stride in bytes; rows are packed without padding, 4 bytes per
  // pixel.
  if (!WebPDecodeRGBAInto(bytes, data.size(), out.pixels.samples.data(), out.pixels.samples.size(), static_cast<int>(w * 4)))
    return std::unexpected(decode_error("invalid WebP"));

  // The extended container's EXIF and ICCP chunks.
  if (data.size() >= 12 && data.starts_with("RIFF") && data.substr(8, 4) == "WEBP") {
    std::size_t pos = 12;
    // A last chunk of odd length may lack its padding byte, leaving pos one past the end.
    while (pos <= data.size() && data.size() - pos >= 8) {
      const std::string_view tag = data.substr(pos, 4);
      const std::uint32_t len = le32(data, pos + 4);
      // The pixels are already decoded, so a damaged chunk only ends the search for metadata and
      // does not fail the picture.
      if (len > data.size() - pos - 8) break;
      const std::string_view body = data.substr(pos + 8, len);
      if (tag == "ICCP") out.icc.emplace(body);
      // Some files put the JPEG-style 6-byte prefix before the TIFF structure. It is removed
      // because read_exif expects the byte-order mark at offset 0.
      if (tag == "EXIF") out.exif.emplace(body.starts_with(std::string_view("Exif\0\0", 6)) ? body.substr(6) : body);
      pos += 8 + std::size_t{len} + (len & 1);
    }
  }
  return out;
}

}  // namespace zarvo::raster
