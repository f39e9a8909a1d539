/*
 * Checks the size, position and clipping that image layout gives to pictures made in memory. A
 * helper lays out one picture and reduces the resulting frame to a few plain values, looking
 * through the group that a clipped picture is wrapped in. The tests compare those values with a
 * small tolerance.
 */
#include <gtest/gtest.h>

#include "tests/image_fixtures.h"
#include "zarvo/visualize/engine/image_layout.h"
#include "zarvo/visualize/shape.h"

namespace zarvo::test {
namespace {

// The result is dereferenced without a check, so the dimensions must make a decodable PNG. Leaving
// out the last argument passes on no resolution.
Image png_image(std::uint32_t w, std::uint32_t h, std::optional<std::uint32_t> per_metre = {}) {
  return *image_from_data(Bytes::copy_of(make_png(w, h, {.phys_per_metre = per_metre})), ImageFormat::Png, {}, {});
}

struct Placed {
  Size frame;
  Point pos;
  Size fitted;
  bool clipped;
};

// Clipping is inferred from the first item being a group, not read from a flag. In that case the
// position is the picture's inside the group's frame. The frame must hold at least one item.
Placed place(const Image& img, ImageLayoutInput in) {
  auto frame = image_frame(img, in);
  // The function returns a value, and the ASSERT macros of GoogleTest work only in functions
  // returning void.
  EXPECT_TRUE(frame);
  const FrameEntry& e = frame->items()[0];
  if (e.item.kind() == FrameItemKind::Group) {
    const FrameEntry& inner = e.item.as_group().frame.items()[0];
    return {frame->size(), inner.pos, inner.item.size(), true};
  }
  return {frame->size(), e.pos, e.item.size(), false};
}

// The tolerance is needed for resolutions: 11811 pixels per metre is 299.9994 dpi, so 600 pixels
// come to slightly more than 144 points.
void near(Size a, Size b) {
  EXPECT_NEAR(a.x.pt.get(), b.x.pt.get(), 0.01);
  EXPECT_NEAR(a.y.pt.get(), b.y.pt.get(), 0.01);
}

TEST(ImageLayout, AutoSizeFromPixelsAndResolution) {
  const Image img = png_image(600, 400);
  const Placed p = place(img, {.base = Size::of(300, 700)});
  near(p.frame, Size::of(300, 200));
  near(p.fitted, Size::of(300, 200));
  EXPECT_FALSE(p.clipped);
  // 300 dpi is 11811 pixels per metre.
  const Placed dpi = place(png_image(600, 400, 11811), {.base = Size::of(300, 700)});
  // In points this is 600 / 300 * 72 = 144 by 400 / 300 * 72 = 96, which fits the region and is
  // not scaled up to its width.
  near(dpi.frame, Size::of(144, 96));
  // Relative width: expand horizontally.
  const Placed wide = place(img, {.base = Size::of(300, 700), .given = {Abs::points(300), std::nullopt}});
  near(wide.frame, Size::of(300, 200));
  // Regions that expand both ways are filled whatever the image.
  const Placed full = place(img, {.base = Size::of(300, 700), .regions_expand = {true, true}, .fit = ImageFit::Stretch});
  near(full.frame, Size::of(300, 700));
}

TEST(ImageLayout, Fits) {
  const Image img = png_image(600, 400);
  const ImageLayoutInput box{.base = Size::of(300, 700), .given = {Abs::points(100), Abs::points(100)}};
  struct Case {
    ImageFit fit;
    Size fitted;
    Point pos;
    bool clipped;
  };
  // With a ratio of 1.5 in a box of 100 by 100, cover needs a width of 150 and hangs over by 25 on
  // each side, hence x = -25. Contain is 66.67 high and leaves 33.33, half of it above the
  // picture.
  const Case cases[] = {
      {ImageFit::Cover, Size::of(150, 100), Point::of(-25, 0), true},
      {ImageFit::Contain, Size::of(100, 100 / 1.5), Point::of(0, (100 - 100 / 1.5) / 2), false},
      {ImageFit::Stretch, Size::of(100, 100), Point::of(0, 0), false},
  };
  for (const Case& c : cases) {
    ImageLayoutInput in = box;
    in.fit = c.fit;
    const Placed p = place(img, in);
    near(p.frame, Size::of(100, 100));
    near(p.fitted, c.fitted);
    // The points are rewrapped as sizes so that the same tolerance check serves for positions.
    near(Size{{p.pos.x, p.pos.y}}, Size{{c.pos.x, c.pos.y}});
    EXPECT_EQ(p.clipped, c.clipped);
  }
}

TEST(ImageLayout, SvgAndUnboundedRegions) {
  auto svg = image_from_data(Bytes::copy_of(R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100"/>)"),
                             ImageFormat::Svg, {}, {});
  ASSERT_TRUE(svg);
  // Smaller than the region in both directions, the drawing keeps its own size.
  near(place(*svg, {.base = Size::of(1000, 1000)}).frame, Size::of(200, 100));
  // A width relative to an infinite region cannot be drawn.
  auto inf = image_frame(png_image(6, 4), {.base = Size{{abs_inf(), abs_inf()}}, .given = {abs_inf(), std::nullopt}});
  ASSERT_FALSE(inf);
}

}  // namespace
}  // namespace zarvo::test
