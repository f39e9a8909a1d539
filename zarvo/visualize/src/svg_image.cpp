// SVG documents: parsing, fonts for their text, and rendering.

#include "zarvo/visualize/image.h"

namespace zarvo {

struct SvgTree {};

StrResult<Rc<SvgImage>> decode_svg_image(const Bytes&, std::span<const Str>) {
  return std::unexpected(Str("failed to parse SVG (no parser)"));
}

StrResult<std::string> svg_render_pdf(const SvgImage&) { return std::unexpected(Str("no SVG renderer")); }
StrResult<RasterPixels> svg_render_pixels(const SvgImage&, double) { return std::unexpected(Str("no SVG renderer")); }

void install_svg_font_directory(std::string) {}

}  // namespace zarvo
