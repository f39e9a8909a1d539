// Font files from outside: reading the faces of any bytes gives fonts or errors, never a read
// outside the buffer, and every font that loads answers its metrics, glyph lookups, advances,
// bounds and outlines.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "zarvo/text/font.h"

namespace {

struct CountingSink final : zarvo::OutlineSink {
  std::size_t n = 0;
  void move_to(double, double) override { ++n; }
  void line_to(double, double) override { ++n; }
  void quad_to(double, double, double, double) override { ++n; }
  void cubic_to(double, double, double, double, double, double) override { ++n; }
  void close() override { ++n; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const zarvo::Bytes bytes = zarvo::Bytes::copy_of(input);
  const std::uint32_t faces = zarvo::font_face_count(input);
  for (std::uint32_t i = 0; i < faces && i < 4; ++i) {
    auto info = zarvo::font_info_of(input, i);
    auto font = zarvo::font_load(bytes, i);
    if (!font) {
      FUZZ_CHECK(!font.error().empty());
      continue;
    }
    FUZZ_CHECK(info.has_value());
    FUZZ_CHECK(font->units_per_em() >= 16);
    (void)font->find_name(6);
    for (char32_t c : {U'a', U'g', U' ', U'\u00A0', U'\u4E00'}) {
      if (auto g = font->glyph_of(c)) {
        (void)font->x_advance(*g);
        (void)font->glyph_bounds(*g);
        CountingSink sink;
        (void)font->glyph_outline(*g, sink);
      }
    }
    (void)font->x_advance(0);
  }
  return 0;
}
