#pragma once

// The engine's math font for the layout tests, at 10 pt in text size, with helpers to make
// glyphs and laid-out parts of given measures.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "zarvo/math/math_fragment.h"

namespace zarvo::math::test {

class MathFontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ifstream in(std::filesystem::path(FOLIVRA_TEST_SOURCE_DIR) / "resources" / "engine-fonts" / "NewCMMath-Regular.otf",
                     std::ios::binary);
    std::string data(std::istreambuf_iterator<char>(in), {});
    if (data.empty()) GTEST_SKIP() << "engine fonts not laid out (scripts/install-deps)";
    auto font = font_new(Bytes::adopt(std::move(data)), 0);
    ASSERT_TRUE(font);
    font_ = MathFont::make(*font);
    ASSERT_TRUE(font_);
    style_.font_size = Abs::points(10);
  }

  // A glyph fragment of the character in the style's size, or in another math size.
  GlyphFragment glyph(char32_t c) const {
    return glyph_fragment_new(*font_, style_, c, font_->glyph(c).value_or(0), Span::detached());
  }
  GlyphFragment glyph(char32_t c, MathSize size) const {
    GlyphStyle s = style_;
    s.math_size = size;
    return glyph_fragment_new(*font_, s, c, font_->glyph(c).value_or(0), Span::detached());
  }
  // An empty laid-out part of the given size with its baseline at `ascent`, as a frame and as a
  // frame fragment.
  static Frame part(double width, double height, double ascent) {
    Frame f = frame_new(Size::of(width, height), FrameKind::Soft);
    f.set_baseline(Abs::points(ascent));
    return f;
  }
  static MathFragment box(double width, double height, double ascent) {
    return FrameFragment{.frame = part(width, height, ascent), .base_ascent = Abs::points(ascent)};
  }
  // A MATH constant at the style's size.
  Abs constant(MathConstant c) const { return font_->scaled(font_->table().constant(c), style_.font_size); }

  std::optional<MathFont> font_;
  GlyphStyle style_;
};

}  // namespace zarvo::math::test
