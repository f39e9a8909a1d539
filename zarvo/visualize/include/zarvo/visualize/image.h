#pragma once

// Decoded images: a raster image (pixels with their resolution and colour profile) or an SVG
// document, shared and immutable, with the alternative text in effect when it was loaded.
// Layout puts them into frame items; the PDF writer turns them into image objects.
//
// Everything here is safe on untrusted bytes: decoders check the stated dimensions against a
// pixel and memory budget before decoding ("file is too large") and report every other
// failure as a message, never by ending the process.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zarvo/foundations/diag.h"
#include "zarvo/foundations/enum_cast.h"  // ImageFormat
#include "zarvo/foundations/record.h"
#include "zarvo/foundations/value.h"
#include "zarvo/layout/frame.h"

namespace zarvo {

// The formats the decoders read. Documents name PNG, JPEG, GIF and SVG (`ImageFormat`, with
// its casts, is in enum_cast.h); WebP is decoded for callers that pass it explicitly.
enum class RasterFormat : std::uint8_t { Png = 0, Jpg = 1, Gif = 2, Webp = 3 };
enum class VectorFormat : std::uint8_t { Svg = 0 };
std::optional<RasterFormat> raster_format_of(ImageFormat format) noexcept;

enum class ImageFit : std::uint8_t { Cover = 0, Contain = 1, Stretch = 2 };

// Sample layouts of decoded pixels. 16-bit samples are stored big-endian (the order of PDF
// image streams); alpha, when present, is the last channel and not premultiplied.
enum class PixelFormat : std::uint8_t { Luma8, LumaA8, Rgb8, Rgba8, Luma16, LumaA16, Rgb16, Rgba16 };
unsigned pixel_channels(PixelFormat format) noexcept;
unsigned pixel_bits(PixelFormat format) noexcept;  // per channel: 8 or 16
bool pixel_has_alpha(PixelFormat format) noexcept;

struct RasterPixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PixelFormat format = PixelFormat::Rgba8;
  std::vector<std::uint8_t> samples;  // rows top to bottom, no padding
};

// What a PDF writer needs to embed a JPEG file unchanged (DCT) instead of its pixels: only
// offered when the decoded image is the file's own orientation.
struct JpegPassThrough {
  int components = 3;           // 1 grey, 3 YCbCr/RGB, 4 CMYK/YCCK
  bool adobe_inverted = false;  // CMYK written inverted by the Adobe convention
  int bits = 8;
};

class RasterImage final : public Record {
 public:
  RasterImage(RasterPixels pixels, std::optional<double> dpi, std::optional<std::string> icc, Bytes data,
              RasterFormat format, std::optional<JpegPassThrough> jpeg);

  std::uint32_t width() const noexcept { return pixels_.width; }
  std::uint32_t height() const noexcept { return pixels_.height; }
  const RasterPixels& pixels() const noexcept { return pixels_; }
  // Dots per inch from the file's metadata (EXIF, JFIF or pHYs); absent when none is stated.
  std::optional<double> dpi() const noexcept { return dpi_; }
  // The embedded ICC profile as the file carries it.
  const std::optional<std::string>& icc() const noexcept { return icc_; }
  // The undecoded file; its digest identifies the image.
  const Bytes& data() const noexcept { return data_; }
  RasterFormat format() const noexcept { return format_; }
  const std::optional<JpegPassThrough>& jpeg() const noexcept { return jpeg_; }
  // What the decoded form holds in memory.
  std::size_t byte_size() const noexcept;

 private:
  RasterPixels pixels_;
  std::optional<double> dpi_;
  std::optional<std::string> icc_;
  Bytes data_;
  RasterFormat format_;
  std::optional<JpegPassThrough> jpeg_;
};

struct SvgTree;  // what the SVG worker parses and draws the document with

class SvgImage final : public Record {
 public:
  SvgImage(double width, double height, Hash128 font_hash, Bytes data, std::shared_ptr<SvgTree> tree);
  ~SvgImage();

  // The document's size in its user units; one unit is one point.
  double width() const noexcept { return width_; }
  double height() const noexcept { return height_; }
  Hash128 font_hash() const noexcept { return font_hash_; }
  const Bytes& data() const noexcept { return data_; }
  const SvgTree& tree() const noexcept { return *tree_; }
  // Whether the picture is left out wherever it is placed: it could not be parsed within the
  // share it had (which a compilation with more room may not say).
  bool left_out() const noexcept;
  // The characters of its text that none of the compile's fonts has (ascending).
  std::span<const char32_t> uncovered_chars() const noexcept;

 private:
  double width_, height_;
  Hash128 font_hash_;
  Bytes data_;
  std::shared_ptr<SvgTree> tree_;
};

// Renders an SVG image as a one-page PDF document of its size, or smaller where its filters
// would take the renderer too long (vector drawing, text as outlines), for import into another
// PDF. The SVG worker draws it within the picture's share of the work's memory and time: a
// picture that does not fit fails with a message that says which share it outgrew; fails with
// kImageDecodeStopped when the work itself is out of time or memory.
StrResult<std::string> svg_render_pdf(const SvgImage& image);
// SVG images drawn as the pages of one PDF document, in order, each page as svg_render_pdf
// draws it: a font that several of them use is embedded once. A picture that could not be drawn
// leaves its page empty and its message at its place in `errors` (empty where it was drawn);
// where no picture could be drawn, there is no document.
struct SvgPdfPages {
  std::string pdf;
  std::vector<Str> errors;
};
// Fails with kImageDecodeStopped as svg_render_pdf, and with the renderer's message when the
// document fails.
StrResult<SvgPdfPages> svg_render_pdf_pages(std::span<const SvgImage* const> images);
// Whether an SVG message says that the picture did not fit its share of the work's memory or
// time, or the time the work had left (what another compilation, with more room, may draw).
bool svg_left_out_for_its_share(std::string_view message) noexcept;
// The scale at which svg_render_pdf draws the image: 1, or less where its filters would take
// the renderer too long at full size (the filtered parts are then rasterized more coarsely).
double svg_render_pdf_scale(const SvgImage& image);
// Renders an SVG image into RGBA pixels, `scale` pixels per point (bounded by the pixel budget).
StrResult<RasterPixels> svg_render_pixels(const SvgImage& image, double scale);

enum class ImageKind : std::uint8_t { Raster = 0, Svg = 1 };

struct ImageRecord;

// A shared, immutable decoded image. Equal when the same record or the content hashes agree.
class Image {
 public:
  static Image raster(Rc<RasterImage> raster, std::optional<Str> alt);
  static Image svg(Rc<SvgImage> svg, std::optional<Str> alt);

  ImageKind kind() const noexcept;
  const RasterImage& as_raster() const noexcept;
  const SvgImage& as_svg() const noexcept;
  const std::optional<Str>& alt() const noexcept;
  // The path the image was loaded from (empty when it came from data), for messages; it is
  // no part of the image's identity.
  std::string_view file() const noexcept;
  // The same image, known as loaded from `path`.
  Image from_file(Str path) const;
  // Intrinsic size: pixels for raster images, user units for SVG.
  double width() const noexcept;
  double height() const noexcept;
  // The content hash (kind, data digest, format or font hash, alternative text), computed once.
  Hash128 hash() const;

  friend bool operator==(const Image& a, const Image& b);
  const Rc<ImageRecord>& record() const noexcept { return rec_; }

 private:
  explicit Image(Rc<ImageRecord> rec) noexcept : rec_(std::move(rec)) {}
  Rc<ImageRecord> rec_;
};

// ---- decoding -------------------------------------------------------------------------------

// The budgets every decoder checks before it allocates pixels.
inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t{1} << 28;
inline constexpr std::uint64_t kMaxImageBytes = std::uint64_t{1} << 30;
// The largest decompressed SVG (svgz) and the largest image inside an SVG data URL.
inline constexpr std::size_t kMaxSvgBytes = std::size_t{64} << 20;

// The error of a decode that the work's time or memory limit stopped (no answer about the
// picture, so it is never kept).
inline constexpr std::string_view kImageDecodeStopped = "decoding stopped at the compilation's time or memory limit";

// Whether an element's data came as bytes or as a string (which can only be SVG).
enum class ImageDataKind : std::uint8_t { Bytes, Text };
// The format from a path's extension (lower-cased: png, jpg/jpeg, gif, svg/svgz), else from
// the magic bytes of byte data (PNG, JPEG, GIF only), else SVG for text; otherwise
// "unknown image format".
StrResult<ImageFormat> choose_image_format(std::string_view path, const Bytes& data, ImageDataKind kind);
// The raster formats' magic bytes; absent when none matches.
std::optional<RasterFormat> detect_raster_format(std::string_view data) noexcept;

// Decodes raster bytes (cached by content, with a byte bound): pixels upright by EXIF
// orientation, with resolution and ICC profile.
StrResult<Rc<RasterImage>> decode_raster_image(const Bytes& data, RasterFormat format);
// A run of an SVG's text in one style: the families written for it (in order, as written),
// its variant and its characters.
struct SvgTextSpan {
  std::vector<Str> families;
  std::uint8_t style = 0;  // 0 normal, 1 italic, 2 oblique
  std::uint16_t weight = 400;
  std::uint16_t stretch = 1000;  // thousandths of the normal width
  std::string text;
};

// The fonts SVG text is drawn with: the compile's own. `key` names the set (equal keys, equal
// fonts); `faces(context, families)` gives the data of the font files of those families
// (lower-case names; all files when none of them is known), read only for an SVG with text.
// `backups(context, spans, families)`, when given, lists the families that back up every family
// the SVG asks for, lower case and as the fonts name themselves: the document's `families` as
// the source knows them, then the families of the fonts chosen for spans whose text neither
// the span's own families nor the document's cover; and the characters that no font has.
struct SvgTextFonts {
  std::vector<Str> backups;
  std::vector<char32_t> uncovered;  // ascending, each once
};
struct SvgFontSource {
  Hash128 key{};
  std::vector<Bytes> (*faces)(const void* context, std::span<const Str> families) = nullptr;
  const void* context = nullptr;
  SvgTextFonts (*backups)(const void* context, std::span<const SvgTextSpan> spans, std::span<const Str> families) = nullptr;
};

// Parses an SVG document (plain or gzip-compressed) with the given font families for its
// text, seeing only the fonts of the source (no fonts at all without one: text then draws
// nothing). The SVG worker parses it within the picture's share of the work's memory and time;
// one that does not fit keeps the size its root states and is left out when it is drawn, with
// that share's message (such a result is not kept for another compilation).
StrResult<Rc<SvgImage>> decode_svg_image(const Bytes& data, std::span<const Str> families,
                                         const SvgFontSource* fonts = nullptr);
// The memoised constructor: decodes, then wraps the result with the alternative text.
StrResult<Image> image_from_data(const Bytes& data, ImageFormat format, std::optional<Str> alt,
                                 std::span<const Str> families, const SvgFontSource* fonts = nullptr);

// ---- frame items ----------------------------------------------------------------------------

FrameItem image_item(Image image, Size size, Span span);
// The image of an image item; null for any other item.
const Image* frame_item_image(const FrameItem& item) noexcept;

}  // namespace zarvo
