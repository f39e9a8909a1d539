/*
 * Builds image elements from call arguments and lays them out against a handful of files made in
 * memory. The reader function is installed first, since the element gets its bytes through it, and
 * is taken away at the end of a test. A helper chains construction and layout, so a failure of
 * either stage reaches the test as the same kind of result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "tests/image_fixtures.h"
#include "tests/test_util.h"
#include "zarvo/foundations/styles.h"
#include "zarvo/utils/work_account.h"
#include "zarvo/layout/regions.h"
#include "zarvo/visualize/elements/image_elem.h"
#include "zarvo/visualize/engine/image_layout.h"

namespace zarvo::test {
namespace {

// Paths are matched whole, and an unlisted one yields the reader's own error, which the
// missing-file case relies on.
StrResult<Bytes> serve(Engine*, Span, std::string_view path) {
  if (path == "/img/pic.png") return Bytes::copy_of(make_png(600, 400));
  if (path == "/img/pic.webp") return Bytes::copy_of(make_webp(6, 4));
  if (path == "/img/broken.jpg") return Bytes::copy_of("\xFF\xD8\xFF junk");
  if (path == "/img/late.svg") return Bytes::copy_of("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30\" height=\"20\"/>");
  if (path == "/img/late.png") return Bytes::copy_of(make_png(60, 40));
  return std::unexpected(Str("file not found (searched at " + std::string(path) + ")"));
}

// Construction runs without an engine. Its error is returned as it stands, so a test that expects
// failure does not tell which of the two stages refused. The region does not expand, which leaves
// the frame's size to the picture.
SourceResult<Frame> lay_out(std::vector<Arg> args, Size region = Size::of(300, 700)) {
  Arguments a = args_of(std::move(args));
  auto made = ImageElem::construct(nullptr, a);
  if (!made) return std::unexpected(made.error());
  return layout_image_elem(*content_to<ImageElem>(*made), StyleChain{}, Regions::one(region, {false, false}),
                           Abs::points(11), {}, Span::detached());
}

TEST(ImageElem, ConstructAndLayOut) {
  install_image_file_reader(&serve);
  auto frame = lay_out({Arg(Value::str(Str("/img/pic.png")))});
  ASSERT_TRUE(frame) << frame.error()[0].message.view();
  // The ratio is 600 / 400 = 1.5, so at the region's width of 300 the height is 300 / 1.5 = 200.
  EXPECT_EQ(frame->size(), Size::of(300, 200));
  ASSERT_NE(frame_item_image(frame->items()[0].item), nullptr);
  EXPECT_EQ(frame_item_image(frame->items()[0].item)->file(), "/img/pic.png");  // for the PDF's messages

  auto sized = lay_out({Arg(Value::str(Str("/img/pic.png"))), Arg("width", Value::length(Length::points(100))),
                        Arg("height", Value::length(Length::points(100))), Arg("fit", Value::str(Str("contain")))});
  ASSERT_TRUE(sized);
  // The frame keeps the box asked for, although a contained picture of ratio 1.5 covers only part
  // of its height.
  EXPECT_EQ(sized->size(), Size::of(100, 100));

  struct Case {
    std::string_view path;
    std::string_view message;
  };
  const Case failures[] = {
      {"/img/pic.webp", "unknown image format"},
      {"/img/broken.jpg", "failed to decode image ("},
      {"/img/missing.png", "file not found"},
  };
  // Only the start of each message is compared, because details such as the searched path follow
  // it.
  for (const Case& c : failures) {
    auto r = lay_out({Arg(Value::str(Str(c.path)))});
    ASSERT_FALSE(r) << c.path;
    EXPECT_TRUE(r.error()[0].message.view().starts_with(c.message)) << r.error()[0].message.view();
  }
  auto bad_fit = lay_out({Arg(Value::str(Str("/img/pic.png"))), Arg("fit", Value::str(Str("fill")))});
  ASSERT_FALSE(bad_fit);
  EXPECT_EQ(bad_fit.error()[0].message.view(), "expected \"cover\", \"contain\", or \"stretch\"");
  install_image_file_reader(nullptr);
}

// A picture whose loading the work's time limit stopped (in a decoder that checks it, or in a
// parser that does not) ends the layout with the time error, naming the picture.
TEST(ImageElem, LoadsPastTheDeadlineNameTheirFile) {
  install_image_file_reader(&serve);
  for (const std::string_view path : {"/img/late.svg", "/img/late.png"}) {
    SCOPED_TRACE(path);
    // The deadline already lies one second in the past when layout begins, so the test need not
    // wait for it.
    WorkAccount late(std::uint64_t{1} << 30, std::chrono::steady_clock::now() - std::chrono::seconds(1));
    // The scope has to be alive while lay_out runs; declared after the account, it is also
    // destroyed before it.
    const WorkAccountScope scope(&late);
    auto r = lay_out({Arg(Value::str(Str(path)))});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error()[0].message.view(), "layout took too long");
    const auto& hints = r.error()[0].hints;
    // The hint is searched for among the others, so its position in the list does not matter.
    EXPECT_TRUE(std::any_of(hints.begin(), hints.end(), [&](const Str& h) {
      return h.view() == "it was reached while loading the picture \"" + std::string(path) + "\"";
    }));
  }
  install_image_file_reader(nullptr);
}

}  // namespace
}  // namespace zarvo::test
