/*
 * Checks how raster and SVG pictures end up in a written PDF: their colour data, masks, profiles
 * and fonts, how objects are shared, and which warnings or errors come back. Raster tests build
 * pixels and the bytes of a pretended or real file by hand, export them and read the image objects
 * back from the file. SVG tests decode a small picture first and then export it, because pictures
 * that cannot be drawn pass decoding and are refused only during writing. Tests of warnings place
 * a picture at a made-up span and expect that span back. One test also calls the SVG encoder from
 * several threads at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine_font_files.h"
#include "image.h"
#include "zarvo/utils/work_account.h"
#include "pdf_test_support.h"
#include "zarvo/visualize/icc_profiles.h"

namespace zarvo::pdf::testing {
namespace {

// Pairs decoded pixels with the bytes of the file they are said to come from. Nothing here checks
// that the two agree, so the data may be a short word, except where a JPEG is passed through and
// its bytes land in the PDF.
Image raster(RasterPixels px, RasterFormat format = RasterFormat::Png, std::optional<std::string> icc = {},
             std::string data = "png", std::optional<JpegPassThrough> jpeg = {}, std::optional<Str> alt = {}) {
  return Image::raster(Rc<RasterImage>::make(std::move(px), std::nullopt, std::move(icc), Bytes::adopt(std::move(data)),
                                             format, jpeg),
                       std::move(alt));
}

RasterPixels pixels(std::uint32_t w, std::uint32_t h, PixelFormat f, std::uint8_t value = 200) {
  RasterPixels px{w, h, f, {}};
  // Fills every byte, not every sample, with the value: a 2 by 2 Rgba8 picture gets 16 bytes of
  // 200. The cast comes first so that the product is not computed in 32 bits.
  px.samples.assign(static_cast<std::size_t>(w) * h * pixel_channels(f) * (pixel_bits(f) / 8), value);
  return px;
}

struct Written {
  std::string pdf;
  // The content stream of the first page, whatever the number of pages.
  std::string content;
  std::vector<int> images;  // image XObjects in the order written
};

// Puts all pictures of a page at the same spot, 10, 20 from the top left and 100 by 50 in size, so
// the content streams of different tests can be compared with fixed text.
Written write_images_on_pages(const std::vector<std::vector<Image>>& pages) {
  std::vector<Frame> frames;
  for (const auto& imgs : pages) {
    Frame f = frame_new(Size::of(200, 100), FrameKind::Hard);
    for (const Image& img : imgs) frame_push(f, Point::of(10, 20), image_item(img, Size::of(100, 50), Span::detached()));
    frames.push_back(std::move(f));
  }
  PdfDocument doc;
  // The pages take pointers into frames, so this waits until the vector has stopped growing.
  for (std::size_t i = 0; i < frames.size(); ++i) doc.pages.push_back(PdfPage{&frames[i], nullptr, i + 1});
  auto out = pdf_export(doc);
  EXPECT_TRUE(out.has_value());
  Written w;
  w.pdf = out->bytes;
  // Object 1 is the page tree, and the first page follows it as object 2.
  const std::string page = object_text(w.pdf, 2);
  w.content = stream_data(w.pdf, std::stoi(page.substr(page.find("/Contents ") + 10)));
  // Going up by object number gives the order of writing. Only numbers below 200 are looked at, so
  // a test with more objects than that needs a higher bound.
  for (int n = 1; n < 200; ++n) {
    const std::string t = object_text(w.pdf, n);
    // Soft masks are image objects too. They are told apart by their plain DeviceGray colour
    // space, while the pictures use a profile, and are left out of the list.
    if (t.find("/Subtype /Image") != std::string::npos && t.find("/DeviceGray\n  /BitsPerComponent") == std::string::npos) {
      w.images.push_back(n);
    }
  }
  return w;
}

// A document of one page for each picture, placed at its span.
SourceResult<PdfOutput> export_pictures(const std::vector<std::pair<Image, Span>>& pictures, WorkAccount* account = nullptr) {
  // Hands back the raw result instead of checking it, so that callers can look at warnings and
  // errors. The frames live here and need to last only until the export returns.
  std::vector<Frame> frames;
  for (const auto& [image, span] : pictures) {
    Frame f = frame_new(Size::of(200, 100), FrameKind::Hard);
    frame_push(f, Point::of(10, 20), image_item(image, Size::of(100, 50), span));
    frames.push_back(std::move(f));
  }
  PdfDocument doc;
  for (std::size_t i = 0; i < frames.size(); ++i) doc.pages.push_back(PdfPage{&frames[i], nullptr, i + 1});
  PdfOptions options;
  // A null account leaves the writing without the limits of memory and time that some tests set.
  options.memory_account = account;
  return pdf_export(doc, options);
}

TEST(PdfImage, AlphaBecomesASoftMask) {
  RasterPixels px = pixels(2, 2, PixelFormat::Rgba8);
  const Written w = write_images_on_pages({{raster(px, RasterFormat::Png, {}, "rgba")}});
  expect_readers_accept(w.pdf);
  // The image is a unit square with y pointing up, so it is scaled to 100 by 50 and turned over.
  // Its origin is the lower left corner, at y = 20 + 50 = 70.
  EXPECT_EQ(w.content, "1 0 0 -1 0 100 cm\nq\n100 0 0 -50 10 70 cm\n/Im0 Do\nQ");
  ASSERT_EQ(w.images.size(), 1u);
  const std::string img = object_text(w.pdf, w.images[0]);
  EXPECT_NE(img.find("/Filter /FlateDecode"), std::string::npos);
  EXPECT_NE(img.find("/ColorSpace [/ICCBased"), std::string::npos) << img;
  EXPECT_NE(img.find("/SMask"), std::string::npos);
  // Four pixels of three colour bytes make 12, and the four alpha bytes go to the mask. 0xC8 is
  // the 200 that pixels() fills in.
  EXPECT_EQ(stream_data(w.pdf, w.images[0]), std::string(12, '\xC8'));
  const int mask = std::stoi(img.substr(img.find("/SMask ") + 7));
  EXPECT_EQ(stream_data(w.pdf, mask), std::string(4, '\xC8'));
}

TEST(PdfImage, SixteenBitGreyBecomesEightBit) {
  RasterPixels px = pixels(3, 1, PixelFormat::Luma16);
  // The high byte of a sample comes first. 0x1234 becomes 0x12, 0xABCD becomes 0xAB and 0xFF00
  // becomes 0xFF: the low byte is dropped.
  px.samples = {0x12, 0x34, 0xAB, 0xCD, 0xFF, 0x00};
  // (Images are told apart by their file's bytes, so each test image gets its own.)
  const Written w = write_images_on_pages({{raster(px, RasterFormat::Png, {}, "grey16")}});
  expect_readers_accept(w.pdf);
  EXPECT_EQ(stream_data(w.pdf, w.images[0]), "\x12\xAB\xFF");
  EXPECT_EQ(object_text(w.pdf, w.images[0]).find("/SMask"), std::string::npos);
}

TEST(PdfImage, JpegPassesThroughWhenItCan) {
  const RasterPixels grey = pixels(16, 16, PixelFormat::Luma8, 90);
  const std::string jpeg = encode_jpeg(grey.samples.data(), 16, 16, 1, 80);
  const Image kept = raster(grey, RasterFormat::Jpg, {}, jpeg, JpegPassThrough{1, false, 8});
  // Turned upright by its orientation: the decoder offers no pass-through, so it is encoded
  // again, at high quality.
  const Image turned = raster(grey, RasterFormat::Jpg, {}, jpeg + std::string(1, '\0'), std::nullopt);
  const Written w = write_images_on_pages({{kept, turned}});
  expect_readers_accept(w.pdf);
  // The zero byte added to the second file's data makes the two files differ; with equal bytes
  // they would count as one picture and share an object.
  ASSERT_EQ(w.images.size(), 2u);
  EXPECT_EQ(stream_data(w.pdf, w.images[0]), jpeg);
  EXPECT_NE(object_text(w.pdf, w.images[0]).find("/DCTDecode"), std::string::npos);
  const std::string again = stream_data(w.pdf, w.images[1]);
  EXPECT_NE(again, jpeg);
  // FF D8 opens a JPEG file, so the second picture is a JPEG again, though not the one it came
  // from.
  EXPECT_TRUE(again.starts_with("\xFF\xD8"));
}

TEST(PdfImage, CmykJpegKeepsItsFourChannelsAndProfile) {
  // The decoded pixels have three channels and the file has four. What is written must follow the
  // file, since its bytes are passed through.
  RasterPixels cmyk{8, 8, PixelFormat::Rgb8, {}};
  cmyk.samples.assign(8 * 8 * 3, 100);  // what the decoder shows
  const std::vector<std::uint8_t> inks(8 * 8 * 4, 30);
  const std::string jpeg = encode_jpeg(inks.data(), 8, 8, 4, 90);
  // A CMYK profile: the header's colour space says CMYK.
  const std::string profile{cmyk_icc_profile()};
  const Image img = raster(cmyk, RasterFormat::Jpg, profile, jpeg, JpegPassThrough{4, true, 8});
  const Written w = write_images_on_pages({{img}});
  expect_readers_accept(w.pdf);
  const std::string obj = object_text(w.pdf, w.images[0]);
  // The pairs of 1 0 turn each ink around: a stored 30 of 255 is read as 225 of 255.
  EXPECT_NE(obj.find("/Decode [1 0 1 0 1 0 1 0]"), std::string::npos) << obj;
  const int icc = std::stoi(obj.substr(obj.find("/ICCBased ") + 10));
  EXPECT_NE(object_text(w.pdf, icc).find("/N 4"), std::string::npos);
}

TEST(PdfImage, ProfilesMustMatchTheChannels) {
  // The profile describes one channel and the pixels have three, so it cannot be used for them.
  const Image rgb_with_grey_profile = raster(pixels(2, 2, PixelFormat::Rgb8), RasterFormat::Png,
                                             std::string(gray_icc_profile()), "a");
  const Image grey_with_grey_profile = raster(pixels(2, 2, PixelFormat::Luma8), RasterFormat::Png,
                                              std::string(gray_icc_profile()), "b");
  const Written w = write_images_on_pages({{rgb_with_grey_profile, grey_with_grey_profile}});
  expect_readers_accept(w.pdf);
  ASSERT_EQ(w.images.size(), 2u);
  const std::string first = object_text(w.pdf, w.images[0]);
  // Dropped: the shared sRGB space stands in.
  const int srgb = std::stoi(first.substr(first.find("/ICCBased ") + 10));
  EXPECT_NE(object_text(w.pdf, srgb).find("/N 3"), std::string::npos);
  const std::string second = object_text(w.pdf, w.images[1]);
  const int own = std::stoi(second.substr(second.find("/ICCBased ") + 10));
  EXPECT_NE(object_text(w.pdf, own).find("/N 1"), std::string::npos);
  // A reader that does not use the profile falls back on this calibrated grey.
  EXPECT_NE(object_text(w.pdf, own).find("/Alternate [/CalGray"), std::string::npos);
}

TEST(PdfImage, OneObjectPerImageAndAltText) {
  const Image img = raster(pixels(2, 2, PixelFormat::Rgb8), RasterFormat::Png, {}, "same", std::nullopt, Str("Ein Bild"));
  const Written w = write_images_on_pages({{img}, {img}, {img}});
  expect_readers_accept(w.pdf);
  // The same picture on three pages gives a single image object, which the pages refer to.
  EXPECT_EQ(w.images.size(), 1u);
  EXPECT_NE(w.content.find("/Span << /Alt (Ein Bild) >> BDC\n/Im0 Do\nEMC"), std::string::npos) << w.content;
}

}  // namespace
}  // namespace zarvo::pdf::testing

namespace zarvo::pdf::testing {
namespace {

TEST(PdfImage, SvgBecomesAFormInTheUnitSquare) {
  const std::string svg =
      "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'>"
      "<rect x='0' y='0' width='40' height='20' fill='#3366cc'/>"
      "<circle cx='10' cy='10' r='8' fill='red' fill-opacity='0.5'/></svg>";
  auto decoded = decode_svg_image(Bytes::adopt(std::string(svg)), {});
  ASSERT_TRUE(decoded) << decoded.error().view();
  const Image img = Image::svg(*decoded, std::nullopt);
  const Written w = write_images_on_pages({{img}, {img}});
  expect_readers_accept(w.pdf);
  const int form = find_object(w.pdf, "/Subtype /Form");
  ASSERT_NE(form, 0);
  const std::string t = object_text(w.pdf, form);
  // The form is shrunk to the unit square, 1/40 = 0.025 across and 1/20 = 0.05 down, so the page
  // can place it with the same kind of matrix as a raster image.
  EXPECT_NE(t.find("/Matrix [0.025 0 0 0.05 0 0]"), std::string::npos) << t;
  // The shared Resources name the form as the image.
  EXPECT_NE(w.pdf.find("/Im0 " + std::to_string(form) + " 0 R"), std::string::npos);
  if (have_tool("pdftoppm")) {
    // The picture is drawn: the page is not blank where it stands.
    const ToolRun r = run_on_pdf(w.pdf, "pdftoppm -r 72 -f 1 -l 1 -x 60 -y 45 -W 1 -H 1 -gray {} | tail -c 1 | od -An -tu1");
    // At 72 dpi a point is a pixel, and 60, 45 is the middle of the picture, which spans 10 to 110
    // and 20 to 70. The blue rectangle lies there, beside the circle, and turns into a mid grey,
    // while blank paper would give 255.
    EXPECT_LT(std::stoi(r.output), 200) << r.output;
  }
}

// A picture the renderer refuses is left out with one warning, at the first place it stands,
// and the file is still written.
TEST(PdfImage, SvgLeftOutWarnsAtItsFirstPlacement) {
  // Each group draws the one before twice: far more references than the renderer follows.
  std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='10' "
                    "height='10'><defs><rect id='a0' width='1' height='1'/>";
  // Each group doubles the one before, so a39 stands for 2^39 rectangles, more than 500 billion,
  // from a file of a few kilobytes.
  for (int i = 1; i < 40; ++i) {
    const std::string me = std::to_string(i), before = std::to_string(i - 1);
    svg += "<g id='a" + me + "'><use xlink:href='#a" + before + "'/><use xlink:href='#a" + before + "'/></g>";
  }
  svg += "</defs><use xlink:href='#a39'/></svg>";
  // Decoding succeeds, because the references are followed only when the picture is drawn.
  auto decoded = decode_svg_image(Bytes::adopt(std::move(svg)), {});
  ASSERT_TRUE(decoded) << decoded.error().view();
  const Image img = Image::svg(*decoded, std::nullopt);
  const Span first = *Span::from_number(FileId{1}, 7), second = *Span::from_number(FileId{1}, 9);
  auto out = export_pictures({{img, first}, {img, second}});
  ASSERT_TRUE(out.has_value());
  expect_readers_accept(out->bytes);
  // Both pages show the picture, but it is refused once and reported once, at the span of the
  // first page.
  ASSERT_EQ(out->warnings.size(), 1u);
  EXPECT_EQ(out->warnings[0].span, first);
  EXPECT_EQ(out->warnings[0].message.view().substr(0, 30), "an SVG picture was left out: f");
}

// A picture left out for its share of one writing's memory names its file at its place, and a
// writing with more room draws it: that answer is not kept for the picture.
TEST(PdfImage, SvgLeftOutForItsShareIsDrawnByAWritingWithRoom) {
  const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='4000' height='4000'><mask id='m'>"
                          "<rect width='4000' height='4000' fill='white'/></mask>"
                          "<rect width='4000' height='4000' fill='teal' mask='url(#m)'/></svg>";
  auto decoded = decode_svg_image(Bytes::adopt(std::string(svg)), {});
  ASSERT_TRUE(decoded) << decoded.error().view();
  // The file name set here is what the warning quotes, in place of the general wording for a
  // picture without one.
  const Image img = Image::svg(*decoded, std::nullopt).from_file(Str("/masked.svg"));
  const Span at = *Span::from_number(FileId{1}, 4);
  // 48 shifted by 20 is 50,331,648 bytes for the whole writing, too little for a mask of 4000 by
  // 4000 pixels to fit in the picture's share.
  WorkAccount small(std::uint64_t{48} << 20);
  auto left_out = export_pictures({{img, at}}, &small);
  ASSERT_TRUE(left_out.has_value());
  ASSERT_EQ(left_out->warnings.size(), 1u);
  EXPECT_EQ(left_out->warnings[0].span, at);
  EXPECT_TRUE(left_out->warnings[0].message.view().starts_with(
      "the SVG picture \"/masked.svg\" was left out: it needs more memory than its share of the compilation's ("))
      << left_out->warnings[0].message.view();
  // The order matters: the refusal comes first, so a remembered refusal would show up here as a
  // warning.
  auto drawn = export_pictures({{img, at}});
  ASSERT_TRUE(drawn.has_value());
  // The message is evaluated only when the check fails, so reading the first warning is not
  // reached with an empty list.
  EXPECT_TRUE(drawn->warnings.empty()) << drawn->warnings[0].message.view();
  expect_readers_accept(drawn->bytes);
}

// A writing stopped at its deadline says where: at the first place of the page it was to write.
TEST(PdfImage, WritingPastItsDeadlineStandsWhereItStopped) {
  const Span at = *Span::from_number(FileId{1}, 11);
  Frame f = frame_new(Size::of(200, 100), FrameKind::Hard);
  frame_push(f, Point::of(10, 20), image_item(raster(pixels(2, 2, PixelFormat::Rgb8), RasterFormat::Png, {}, "late"),
                                              Size::of(10, 10), at));
  PdfDocument doc;
  doc.pages.push_back(PdfPage{&f, nullptr, 1});
  // The deadline lies a second in the past before the writing starts, and the memory limit of 2^40
  // bytes is far out of reach, so only time can stop it.
  WorkAccount late(std::uint64_t{1} << 40, std::chrono::steady_clock::now() - std::chrono::seconds(1));
  PdfOptions options;
  options.memory_account = &late;
  const auto out = pdf_export(doc, options);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error()[0].message.view(), "writing the PDF took too long");
  EXPECT_EQ(out.error()[0].span, at);
}

// A picture whose filters are drawn at a reduced resolution is still written, with a warning at
// its place; one drawn at full resolution gives none.
TEST(PdfImage, SvgFiltersDrawnCoarserWarn) {
  // Blurs a square that leaves 10 units free on every side: a side of 3000 gives a rectangle of
  // 2980. The blur stays the same, so the two cases differ in size alone.
  const auto blurred = [](int side) {
    const std::string s = std::to_string(side);
    return "<svg xmlns='http://www.w3.org/2000/svg' width='" + s + "' height='" + s +
           "'><filter id='b'><feGaussianBlur stdDeviation='20'/></filter><rect x='10' y='10' width='" +
           std::to_string(side - 20) + "' height='" + std::to_string(side - 20) + "' fill='teal' filter='url(#b)'/></svg>";
  };
  for (const int side : {3000, 300}) {
    SCOPED_TRACE(side);
    auto decoded = decode_svg_image(Bytes::adopt(blurred(side)), {});
    ASSERT_TRUE(decoded) << decoded.error().view();
    const Span at = *Span::from_number(FileId{1}, 5);
    auto out = export_pictures({{Image::svg(*decoded, std::nullopt), at}});
    ASSERT_TRUE(out.has_value());
    expect_readers_accept(out->bytes);
    if (side == 300) {
      EXPECT_TRUE(out->warnings.empty());
      continue;
    }
    // The picture at side 3000 is over the limit for full resolution, so it is drawn coarser and
    // reported; side 300 fits and stays silent.
    ASSERT_EQ(out->warnings.size(), 1u);
    EXPECT_EQ(out->warnings[0].span, at);
    EXPECT_TRUE(out->warnings[0].message.view().starts_with("an SVG picture's filters were drawn at ")) << out->warnings[0].message.view();
  }
}

}  // namespace
}  // namespace zarvo::pdf::testing

namespace zarvo::pdf::testing {
namespace {

// Pictures of text whose spans name families, each list of its own (more lists than the font
// maps kept), drawn by several of the writer's threads at once: every one is drawn, with its
// fonts, every time.
TEST(PdfImage, SvgTextDrawnOnFourThreadsAtOnce) {
  const SvgFontSource fonts{hash_str("engine fonts"), &test::engine_font_files, nullptr};
  const char* families[] = {"DejaVu Sans", "Linux Libertine", "DejaVu Sans Mono", "New Computer Modern", "serif", "Nowhere"};
  std::vector<Image> pictures;
  // The first name follows i % 6 and the second i / 6, both moved on by k. Picture 7 starts with
  // Linux Libertine, DejaVu Sans Mono. Over 24 pictures of three spans this yields all 36 ordered
  // pairs of the six names.
  for (int i = 0; i < 24; ++i) {
    std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='160' height='40'><text x='4' y='28' font-size='14'>";
    for (int k = 0; k < 3; ++k)
      svg += std::string("<tspan font-family='") + families[(i + k) % 6] + ", " + families[(i / 6 + k + 1) % 6] +
             "'>Span " + std::to_string(i) + "." + std::to_string(k) + " </tspan>";
    svg += "</text></svg>";
    auto decoded = decode_svg_image(Bytes::adopt(std::move(svg)), std::vector<Str>{Str("linux libertine")}, &fonts);
    ASSERT_TRUE(decoded) << decoded.error().view();
    pictures.push_back(Image::svg(*decoded, std::nullopt));
  }
  constexpr int kThreads = 4;
  // One list per thread, made before the threads start, so each thread writes to its own entry and
  // no lock is needed.
  std::vector<std::vector<std::string>> errors(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is copied because the loop goes on changing it while the thread runs; the rest is shared
    // by reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round)
        for (std::size_t k = 0; k < pictures.size(); ++k) {
          // Each thread steps through the pictures at its own stride, so they meet on some
          // pictures and work on different ones at other times. In round 0 thread 1 takes 0, 2, 4
          // and so on, wrapping at 24.
          const EncodedForm form = encode_svg(pictures[(k * (t + 1) + round) % pictures.size()].as_svg());
          const bool has_font = std::any_of(form.objects.begin(), form.objects.end(),
                                            [](const ChunkObject& o) { return o.text.find("/FontFile") != std::string::npos; });
          if (!form.error.empty() || !has_font) errors[t].push_back(form.error.empty() ? "no font" : form.error);
        }
    });
  }
  // The lists may be read only after every thread has ended.
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(errors[t].empty()) << t << ": " << errors[t].front();

  // The same pictures as a document written with the writer's own threads.
  std::vector<std::vector<Image>> pages;
  for (const Image& p : pictures) pages.push_back({p});
  const Written w = write_images_on_pages(pages);
  expect_readers_accept(w.pdf);
}

// The pictures with text of a document share their fonts: each face is embedded once however
// many pictures use it, every picture keeps its own form, and one that cannot be drawn is left
// out with its warning at its place while the others are written.
TEST(PdfImage, SvgTextFontsAreEmbeddedOncePerDocument) {
  // One source serves all pictures of this document, so the fonts found for one picture can be
  // recognised in the next.
  const SvgFontSource fonts{hash_str("engine fonts"), &test::engine_font_files, nullptr};
  const std::vector<Str> families{Str("linux libertine")};
  std::vector<std::vector<Image>> pages;
  for (int i = 0; i < 6; ++i) {
    std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='120' height='30'><text x='2' y='20' "
                      "font-family='Linux Libertine'>Picture " + std::to_string(i) + "</text></svg>";
    auto decoded = decode_svg_image(Bytes::adopt(std::move(svg)), families, &fonts);
    ASSERT_TRUE(decoded) << decoded.error().view();
    pages.push_back({Image::svg(*decoded, std::nullopt)});
  }
  std::string copies = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><defs><g id='a0'><text>x</text></g>";
  // The doubling again, now with text at the bottom: a19 draws 2^19 = 524,288 copies, above the
  // limit of 100,000 elements that the warning names.
  for (int i = 1; i < 20; ++i)
    copies += "<g id='a" + std::to_string(i) + "'><use href='#a" + std::to_string(i - 1) + "'/><use href='#a" +
              std::to_string(i - 1) + "'/></g>";
  copies += "</defs><use href='#a19'/></svg>";
  auto refused = decode_svg_image(Bytes::adopt(std::move(copies)), families, &fonts);
  ASSERT_TRUE(refused) << refused.error().view();
  // The refused picture goes in as the third page, between pictures that are drawn, so the test
  // also shows that the pages after it are unharmed.
  pages.insert(pages.begin() + 2, {Image::svg(*refused, std::nullopt)});

  const Span left_out = *Span::from_number(FileId{1}, 3);
  std::vector<std::pair<Image, Span>> placed;
  // Only the refused picture gets a real span; a warning for any other page would carry a detached
  // one and fail the comparison.
  for (std::size_t p = 0; p < pages.size(); ++p) placed.emplace_back(pages[p][0], p == 2 ? left_out : Span::detached());
  auto out = export_pictures(placed);
  ASSERT_TRUE(out.has_value());
  expect_readers_accept(out->bytes);
  const auto count = [&](std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = out->bytes.find(what, at)) != std::string::npos; ++at) ++n;
    return n;
  };
  EXPECT_EQ(count("/FontFile"), 1u);
  // One form for each of the seven pages: the six drawn pictures and the one left out, which keeps
  // a form as well.
  EXPECT_EQ(count("/Subtype /Form"), 7u);
  ASSERT_EQ(out->warnings.size(), 1u);
  EXPECT_EQ(out->warnings[0].span, left_out);
  EXPECT_EQ(out->warnings[0].message.view(),
            "an SVG picture was left out: failed to convert SVG (its references draw more than 100000 elements)");
  if (have_tool("pdftotext")) {
    // Page 6 shows "Picture 4", not "Picture 5", because the inserted page moved the later
    // pictures on by one.
    const ToolRun text = run_on_pdf(out->bytes, "pdftotext -f 6 -l 6 {} -");
    EXPECT_NE(text.output.find("Picture 4"), std::string::npos) << text.output;
  }
}

}  // namespace
}  // namespace zarvo::pdf::testing
