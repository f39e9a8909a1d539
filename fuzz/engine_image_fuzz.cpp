// The engine's image decoders on arbitrary bytes: every raster codec (chosen by the first
// byte, then fed the rest) and the SVG parser. A decode either fails with a message or gives
// pixels whose buffer matches the stated size and layout.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "zarvo/visualize/image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zarvo;
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const Bytes input = Bytes::copy_of(bytes);
  switch (data[0] % 5) {
    case 4: {
      auto svg = decode_svg_image(input, {});
      if (!svg) {
        FUZZ_CHECK(!svg.error().view().empty());
        return 0;
      }
      FUZZ_CHECK((*svg)->width() > 0 && (*svg)->height() > 0);
      return 0;
    }
    default: break;
  }
  const auto format = static_cast<RasterFormat>(data[0] % 4);
  auto img = decode_raster_image(input, format);
  if (!img) {
    FUZZ_CHECK(!img.error().view().empty());
    return 0;
  }
  const RasterPixels& px = (*img)->pixels();
  FUZZ_CHECK(static_cast<std::uint64_t>(px.width) * px.height <= kMaxImagePixels);
  FUZZ_CHECK(px.samples.size() ==
             std::size_t{px.width} * px.height * pixel_channels(px.format) * (pixel_bits(px.format) / 8));
  if (auto dpi = (*img)->dpi()) FUZZ_CHECK(*dpi > 0);
  return 0;
}
