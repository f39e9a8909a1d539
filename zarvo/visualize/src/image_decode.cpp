// Decoding entry points: the memoised raster decoder and image construction.

#include "zarvo/visualize/image.h"

namespace zarvo {

StrResult<Rc<RasterImage>> decode_raster_image(const Bytes&, RasterFormat) {
  return std::unexpected(Str("failed to decode image (no decoder)"));
}

StrResult<Image> image_from_data(const Bytes& data, ImageFormat format, std::optional<Str> alt,
                                 std::span<const Str> families) {
  if (format == ImageFormat::Svg) {
    auto svg = decode_svg_image(data, families);
    if (!svg) return std::unexpected(std::move(svg.error()));
    return Image::svg(std::move(*svg), std::move(alt));
  }
  auto raster = decode_raster_image(data, *raster_format_of(format));
  if (!raster) return std::unexpected(std::move(raster.error()));
  return Image::raster(std::move(*raster), std::move(alt));
}

}  // namespace zarvo
