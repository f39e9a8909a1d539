// The shared image handle, its content hash, format choice and the frame's image items.

#include "zarvo/visualize/image.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <string>

#include "zarvo/foundations/repr.h"

namespace zarvo {

// Wraps a decoded raster or SVG record in a shared image record and derives size, equality, hash
// and debug text from it. The two factories pair a kind with the matching data, and later
// accessors trust that kind when they cast. Hash and equality meet in image_record_hash, which
// digests the encoded bytes instead of the pixels and keeps its answer in the record. Format
// choice looks at path, declared data kind and leading bytes, and needs no decoding. Frames carry
// the handle in an item record that is recognised by the address of its ops table.
struct ImageRecord;
Hash128 image_record_hash(const ImageRecord& rec);

struct ImageRecord final : Record {
  ImageRecord(ImageKind kind, Rc<Record> data, std::optional<Str> alt, Str file = {});
  // Must name the concrete type behind data: the accessors and the hash cast on it without a
  // further check.
  ImageKind kind;
  Rc<Record> data;  // a RasterImage or an SvgImage
  std::optional<Str> alt;
  Str file;  // the path it was loaded from, for messages (no part of its identity)
  // Mutable so that a const record can store its hash on first request; kind, data and alt must
  // therefore stay unchanged once it has been hashed.
  mutable HashCell hash;
};

namespace {

void hash_image_record(const Record& r, HashSink& sink) {
  const auto& rec = static_cast<const ImageRecord&>(r);
  sink.write_u128(image_record_hash(rec));
}

constexpr RecordOps kImageOps{
    .kind = "zarvo::visualize::image",
    .destroy = &destroy_record<ImageRecord>,
    .hash = &hash_image_record,
};

void destroy_raster(Record* r) noexcept { delete static_cast<RasterImage*>(r); }
// The encoded bytes and the format determine the decoded pixels, so the much larger pixel buffer
// is never read here.
void hash_raster(const Record& r, HashSink& sink) {
  const auto& img = static_cast<const RasterImage&>(r);
  sink.write_u128(img.data().digest());
  sink.write_u8(static_cast<std::uint8_t>(img.format()));
}
constexpr RecordOps kRasterOps{.kind = "zarvo::visualize::raster_image", .destroy = &destroy_raster, .hash = &hash_raster};

void destroy_svg(Record* r) noexcept { delete static_cast<SvgImage*>(r); }
// The font hash is part of the identity because the same SVG bytes can come with different fonts.
void hash_svg(const Record& r, HashSink& sink) {
  const auto& img = static_cast<const SvgImage&>(r);
  sink.write_u128(img.data().digest());
  sink.write_u128(img.font_hash());
}
constexpr RecordOps kSvgOps{.kind = "zarvo::visualize::svg_image", .destroy = &destroy_svg, .hash = &hash_svg};

// The record a frame's image item holds: the image with nothing else.
struct ImageItemRecord final : Record {
  explicit ImageItemRecord(Image i);
  Image image;
};
void hash_image_item(const Record& r, HashSink& sink) { sink.write_u128(static_cast<const ImageItemRecord&>(r).image.hash()); }
bool equals_image_item(const Record& a, const Record& b) {
  return static_cast<const ImageItemRecord&>(a).image == static_cast<const ImageItemRecord&>(b).image;
}
Str repr_image_item(const Record& r) {
  const Image& img = static_cast<const ImageItemRecord&>(r).image;
  std::string out = img.kind() == ImageKind::Raster ? "Image(raster " : "Image(svg ";
  // The casts drop fractions, so an SVG of 12.9 by 7.5 prints as 12x7.
  out += std::to_string(static_cast<long long>(img.width())) + "x" + std::to_string(static_cast<long long>(img.height()));
  out += ')';
  return Str(out);
}
constexpr RecordOps kImageItemOps{
    .kind = "zarvo::visualize::image_item",
    .destroy = &destroy_record<ImageItemRecord>,
    .hash = &hash_image_item,
    .repr = &repr_image_item,
    .equals = &equals_image_item,
};
ImageItemRecord::ImageItemRecord(Image i) : Record(&kImageItemOps), image(std::move(i)) {}

// Only the last path component counts: "a.b/Photo.JPG" gives "jpg" and "a.b/photo" gives nothing.
// A leading dot starts a hidden name, not an extension, so ".png" also gives an empty string.
std::string lower_extension(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string ext(name.substr(dot + 1));
  // Taking unsigned char matters: std::tolower is undefined for negative values, which bytes above
  // 0x7F would be where char is signed.
  std::ranges::transform(ext, ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

}  // namespace

ImageRecord::ImageRecord(ImageKind k, Rc<Record> d, std::optional<Str> a, Str f)
    : Record(&kImageOps), kind(k), data(std::move(d)), alt(std::move(a)), file(std::move(f)) {}

// ---- pixels ---------------------------------------------------------------------------------

unsigned pixel_channels(PixelFormat f) noexcept {
  switch (f) {
    case PixelFormat::Luma8:
    case PixelFormat::Luma16: return 1;
    case PixelFormat::LumaA8:
    case PixelFormat::LumaA16: return 2;
    case PixelFormat::Rgb8:
    case PixelFormat::Rgb16: return 3;
    case PixelFormat::Rgba8:
    case PixelFormat::Rgba16: return 4;
  }
  return 4;
}

// Bits per channel, not per pixel: Rgba16 gives 16, and with its four channels a pixel takes 64
// bits.
unsigned pixel_bits(PixelFormat f) noexcept {
  switch (f) {
    case PixelFormat::Luma16:
    case PixelFormat::LumaA16:
    case PixelFormat::Rgb16:
    case PixelFormat::Rgba16: return 16;
    // A new 16-bit format has to be listed above, or it silently counts as 8-bit here.
    default: return 8;
  }
}

bool pixel_has_alpha(PixelFormat f) noexcept {
  return f == PixelFormat::LumaA8 || f == PixelFormat::LumaA16 || f == PixelFormat::Rgba8 || f == PixelFormat::Rgba16;
}

RasterImage::RasterImage(RasterPixels pixels, std::optional<double> dpi, std::optional<std::string> icc, Bytes data,
                         RasterFormat format, std::optional<JpegPassThrough> jpeg)
    : Record(&kRasterOps),
      pixels_(std::move(pixels)),
      dpi_(dpi),
      icc_(std::move(icc)),
      data_(std::move(data)),
      format_(format),
      jpeg_(jpeg) {}

// The decode cache weighs its entries with this figure. It covers the object, the samples and the
// ICC profile, but not the encoded bytes in data_.
std::size_t RasterImage::byte_size() const noexcept {
  return sizeof(*this) + pixels_.samples.size() + (icc_ ? icc_->size() : 0);
}

SvgImage::SvgImage(double width, double height, Hash128 font_hash, Bytes data, std::shared_ptr<SvgTree> tree)
    : Record(&kSvgOps), width_(width), height_(height), font_hash_(font_hash), data_(std::move(data)), tree_(std::move(tree)) {}

SvgImage::~SvgImage() = default;

std::optional<RasterFormat> raster_format_of(ImageFormat format) noexcept {
  switch (format) {
    case ImageFormat::Png: return RasterFormat::Png;
    case ImageFormat::Jpg: return RasterFormat::Jpg;
    case ImageFormat::Gif: return RasterFormat::Gif;
    // SVG has no raster counterpart and yields nullopt; image_from_data handles SVG before it
    // dereferences this result.
    case ImageFormat::Svg: break;
  }
  return std::nullopt;
}

// ---- the handle -----------------------------------------------------------------------------

Image Image::raster(Rc<RasterImage> raster, std::optional<Str> alt) {
  return Image(Rc<ImageRecord>::make(ImageKind::Raster, Rc<Record>(std::move(raster)), std::move(alt)));
}

Image Image::svg(Rc<SvgImage> svg, std::optional<Str> alt) {
  return Image(Rc<ImageRecord>::make(ImageKind::Svg, Rc<Record>(std::move(svg)), std::move(alt)));
}

ImageKind Image::kind() const noexcept { return rec_->kind; }
// Valid only when kind() is Raster; the cast is unchecked, as is its SVG counterpart below.
const RasterImage& Image::as_raster() const noexcept { return static_cast<const RasterImage&>(*rec_->data); }
const SvgImage& Image::as_svg() const noexcept { return static_cast<const SvgImage&>(*rec_->data); }
const std::optional<Str>& Image::alt() const noexcept { return rec_->alt; }
std::string_view Image::file() const noexcept { return rec_->file.view(); }

Image Image::from_file(Str path) const {
  if (rec_->file == path) return *this;
  // The new record shares the decoded data and starts with an empty hash cell. Its hash comes out
  // the same, so the copy still equals the original although file() differs.
  return Image(Rc<ImageRecord>::make(rec_->kind, rec_->data, rec_->alt, std::move(path)));
}

double Image::width() const noexcept {
  return kind() == ImageKind::Raster ? static_cast<double>(as_raster().width()) : as_svg().width();
}
double Image::height() const noexcept {
  return kind() == ImageKind::Raster ? static_cast<double>(as_raster().height()) : as_svg().height();
}

Hash128 Image::hash() const { return image_record_hash(*rec_); }

Hash128 image_record_hash(const ImageRecord& rec) {
  if (auto cached = rec.hash.get()) return *cached;
  Hasher h;
  HashSinkFor<Hasher> sink(h);
  sink.write_u8(static_cast<std::uint8_t>(rec.kind));
  if (rec.kind == ImageKind::Raster) {
    const auto& raster = static_cast<const RasterImage&>(*rec.data);
    sink.write_u128(raster.data().digest());
    sink.write_u8(static_cast<std::uint8_t>(raster.format()));
  } else {
    const auto& svg = static_cast<const SvgImage&>(*rec.data);
    sink.write_u128(svg.data().digest());
    sink.write_u128(svg.font_hash());
  }
  // The flag keeps a missing alt text apart from an empty one: the first writes false, the second
  // true and then an empty string.
  sink.write_bool(rec.alt.has_value());
  if (rec.alt) sink.write_str(rec.alt->view());
  const Hash128 computed = h.finish();
  rec.hash.set(computed);
  return computed;
}

// Handles to one record skip hashing. Otherwise equal 128-bit hashes count as equal images, with
// no byte comparison behind them.
bool operator==(const Image& a, const Image& b) { return Rc<ImageRecord>::ptr_eq(a.rec_, b.rec_) || a.hash() == b.hash(); }

// ---- format choice --------------------------------------------------------------------------

std::optional<RasterFormat> detect_raster_format(std::string_view d) noexcept {
  if (d.starts_with("\x89PNG\r\n\x1a\n")) return RasterFormat::Png;
  // Without the casts a signed char holding 0xFF would compare as -1 and never match. The size
  // test comes first so that short input is not read past its end.
  if (d.size() >= 3 && static_cast<unsigned char>(d[0]) == 0xFF && static_cast<unsigned char>(d[1]) == 0xD8 &&
      static_cast<unsigned char>(d[2]) == 0xFF)
    return RasterFormat::Jpg;
  if (d.starts_with("GIF87a") || d.starts_with("GIF89a")) return RasterFormat::Gif;
  // Bytes 4 to 7 hold the RIFF length and are skipped. The size test also keeps substr from
  // throwing, which would end the program in a noexcept function.
  if (d.size() >= 12 && d.starts_with("RIFF") && d.substr(8, 4) == "WEBP") return RasterFormat::Webp;
  return std::nullopt;
}

StrResult<ImageFormat> choose_image_format(std::string_view path, const Bytes& data, ImageDataKind kind) {
  // A known extension wins over the content: PNG bytes named "x.jpg" are reported as Jpg, and the
  // mismatch is left to the decoder.
  const std::string ext = lower_extension(path);
  if (ext == "png") return ImageFormat::Png;
  if (ext == "jpg" || ext == "jpeg") return ImageFormat::Jpg;
  if (ext == "gif") return ImageFormat::Gif;
  if (ext == "svg" || ext == "svgz") return ImageFormat::Svg;
  // Text without a known extension is taken as SVG unexamined; only other data reaches the
  // signature test.
  if (kind == ImageDataKind::Text) return ImageFormat::Svg;
  if (auto f = detect_raster_format(data.view())) {
    switch (*f) {
      case RasterFormat::Png: return ImageFormat::Png;
      case RasterFormat::Jpg: return ImageFormat::Jpg;
      case RasterFormat::Gif: return ImageFormat::Gif;
      case RasterFormat::Webp: break;  // decoded only when asked for by name
    }
  }
  // Recognised WebP bytes end here too, so "scan.webp" gives this error.
  return std::unexpected(Str("unknown image format"));
}

// ---- frame items ----------------------------------------------------------------------------

FrameItem image_item(Image image, Size size, Span span) {
  return FrameItem::image(Rc<ImageItemRecord>::make(std::move(image)), size, span);
}

const Image* frame_item_image(const FrameItem& item) noexcept {
  // The ops address proves the payload is an ImageItemRecord, which makes the cast below valid.
  // The returned pointer refers into that payload and must not outlive it.
  if (item.kind() != FrameItemKind::Image || item.payload().ops != &kImageItemOps) return nullptr;
  return &static_cast<const ImageItemRecord&>(item.payload()).image;
}

}  // namespace zarvo
