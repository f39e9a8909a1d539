// Pages are written in parallel, each run of pages with resource tables of its own that are
// merged afterwards. The file must be the one that writing every page in turn gives: the
// same names, object numbers and bytes, on any number of threads.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>

#include "pdf_test_support.h"
#include "context.h"
#include "work_pool.h"
#include "zarvo/utils/work_account.h"
#include "zarvo/layout/frame_record.h"
#include "zarvo/text/text_item.h"
#include "zarvo/visualize/color.h"
#include "zarvo/visualize/gradient.h"
#include "zarvo/visualize/image.h"
#include "zarvo/visualize/pattern.h"
#include "zarvo/visualize/shape.h"

namespace zarvo::pdf::testing {
namespace {

std::optional<Font> load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string data((std::istreambuf_iterator<char>(in)), {});
  return font_new(Bytes::adopt(std::move(data)), 0);
}

TextItem run(const Font& font, std::string_view text, Paint fill = Paint()) {
  TextItem item{font, Abs::points(10), std::move(fill), std::nullopt, Lang{}, Str(text), {}};
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::uint16_t id = font.glyph_of(static_cast<unsigned char>(text[i])).value_or(0);
    // Every third glyph is nudged, so that runs carry adjustments.
    const double nudge = i % 3 == 1 ? 0.013 * static_cast<double>(i) : 0.0;
    item.glyphs.push_back(Glyph{.id = id,
                                .range_start = static_cast<std::uint16_t>(i),
                                .range_end = static_cast<std::uint16_t>(i + 1),
                                .x_advance = Em::of(font.x_advance(id).value_or(Em{}).v.get() + nudge),
                                .x_offset = {}});
  }
  return item;
}

void rect(Frame& f, Point at, std::optional<Paint> fill, std::optional<FixedStroke> stroke = {}) {
  frame_push(f, at, shape_item(Shape{Geometry::rect(Size::of(30, 20)), std::move(fill), std::move(stroke)},
                               Span::detached()));
}

Paint tile_pattern(double w, std::optional<Font> font, Paint inner, bool zero_step = false) {
  Frame tile = frame_new(Size::of(w, w), FrameKind::Hard);
  rect(tile, Point::of(0, 0), inner);
  if (font) frame_push(tile, Point::of(1, 8), make_text_frame_item(run(*font, "tile")));
  Hasher h;
  h.write_f64(w);
  h.write_bool(font.has_value());
  h.write_bool(zero_step);
  PatternData d;
  d.tile = PatternTile{frame_record(tile, h.finish()), h.finish(), w, w};
  d.spacing_x = zero_step ? -w : 0;
  return Paint::pattern(make_pattern(d));
}

Image raster(std::uint8_t value) {
  RasterPixels px{4, 4, PixelFormat::Rgb8, {}};
  px.samples.assign(4 * 4 * 3, value);
  return Image::raster(Rc<RasterImage>::make(std::move(px), std::nullopt, std::nullopt, Bytes::adopt("png"),
                                             RasterFormat::Png, std::nullopt),
                       std::nullopt);
}

// Pages that meet their resources in ever different orders: fonts swapping places, paints,
// patterns (one with text, one nested, one that cannot tile), images, opacities, colour
// spaces first used late in the document, and links.
std::vector<Frame> varied_pages(const std::optional<Font>& sans, const std::optional<Font>& serif) {
  GradientData lin;
  lin.stops = {{make_rgb(1, 0, 0), 0}, {make_rgb(0, 0, 1), 1}};
  GradientData conic = lin;
  conic.kind = GradientKind::Conic;
  conic.space = ColorSpace::Srgb;
  const Paint inner = tile_pattern(6, std::nullopt, Paint::solid(make_luma(0.3f)));
  const Paint with_text = tile_pattern(12, serif, Paint::solid(make_rgb(0, 1, 0, 0.5f)));
  const Paint nested = tile_pattern(18, std::nullopt, inner);
  const Paint broken = tile_pattern(5, std::nullopt, Paint::solid(make_rgb(1, 1, 0)), true);
  const Image a = raster(10), b = raster(200);
  std::vector<Frame> pages;
  for (int p = 0; p < 40; ++p) {
    Frame f = frame_new(Size::of(200, 300), FrameKind::Hard);
    const std::optional<Font>& first = p % 2 ? serif : sans;
    const std::optional<Font>& second = p % 2 ? sans : serif;
    if (p % 5 != 4 && first) frame_push(f, Point::of(10, 20), make_text_frame_item(run(*first, "First (line) \\ " + std::to_string(p))));
    if (p % 3 == 0 && second) frame_push(f, Point::of(10, 40), make_text_frame_item(run(*second, "Second line of text")));
    if (p % 7 == 3) rect(f, Point::of(10, 60), Paint::gradient(make_gradient(lin)));
    if (p % 11 == 6) rect(f, Point::of(50, 60), Paint::gradient(make_gradient(conic)));
    if (p % 9 == 5) rect(f, Point::of(10, 90), with_text);
    if (p % 13 == 8) rect(f, Point::of(50, 90), nested);
    if (p == 17) rect(f, Point::of(90, 90), broken);
    if (p % 6 == 2) frame_push(f, Point::of(10, 120), image_item(p % 12 == 2 ? a : b, Size::of(20, 20), Span::detached()));
    if (p % 8 == 7) rect(f, Point::of(10, 150), Paint::solid(make_rgb(0.2f, 0.4f, 0.6f, 0.25f)));
    if (p >= 20 && p % 4 == 0) {
      FixedStroke s;
      s.paint = Paint::solid(make_color(ColorVariant::Oklab, 0.5f, 0.1f, -0.1f));
      rect(f, Point::of(10, 180), std::nullopt, s);
    }
    if (p == 33) rect(f, Point::of(10, 210), Paint::solid(make_color(ColorVariant::Cmyk, 0.1f, 0.2f, 0.3f, 0.4f)));
    if (p % 10 == 1 && sans) {
      Frame inner_frame = frame_new(Size::of(50, 20), FrameKind::Hard);
      frame_push(inner_frame, Point::of(0, 10), make_text_frame_item(run(*sans, "grouped", with_text)));
      frame_push(f, Point::of(20, 240),
                 FrameItem::group(GroupItem{inner_frame, Transform::rotate(Angle::degrees(10)), Rc<Record>()}));
    }
    if (p % 4 == 1) {
      frame_push(f, Point::of(100, 20),
                 FrameItem::meta(Meta{Meta::Link{Destination{Position{static_cast<std::uint64_t>(p % 40 + 1), Abs::points(5), Abs::points(50)}}}},
                                 Size::of(20, 10)));
    }
    pages.push_back(std::move(f));
  }
  return pages;
}

PdfOutput export_pages(const std::vector<Frame>& frames) {
  PdfDocument doc;
  for (std::size_t i = 0; i < frames.size(); ++i) doc.pages.push_back(PdfPage{&frames[i], nullptr, i + 1});
  auto out = pdf_export(doc);
  EXPECT_TRUE(out.has_value());
  return out ? std::move(*out) : PdfOutput{};
}

struct SerialPool {
  SerialPool() { pool_set_serial(true); }
  ~SerialPool() { pool_set_serial(false); }
};

TEST(PdfParallel, PagesInParallelGiveTheFileOfOneWalk) {
  const auto sans = load("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  const auto serif = load("/usr/share/fonts/opentype/linux-libertine/LinLibertine_R.otf");
  const std::vector<Frame> pages = varied_pages(sans, serif);
  PdfOutput serial;
  {
    // One walk over every page, on this thread: the order of first uses is the document's.
    const SerialPool one_thread;
    serial = export_pages(pages);
  }
  ASSERT_FALSE(serial.bytes.empty());
  expect_readers_accept(serial.bytes);
  for (int i = 0; i < 3; ++i) {
    const PdfOutput parallel = export_pages(pages);
    EXPECT_TRUE(parallel.bytes == serial.bytes) << "run " << i << " differs";
    ASSERT_EQ(parallel.warnings.size(), serial.warnings.size());
    for (std::size_t k = 0; k < serial.warnings.size(); ++k) {
      EXPECT_EQ(parallel.warnings[k].message.view(), serial.warnings[k].message.view());
    }
  }
  EXPECT_EQ(serial.warnings.size(), 1u);
}

TEST(PdfParallel, RunsWrittenBeforeGiveTheSameFile) {
  const auto sans = load("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  const auto serif = load("/usr/share/fonts/opentype/linux-libertine/LinLibertine_R.otf");
  if (!sans || !serif) GTEST_SKIP() << "system fonts missing";
  const std::vector<Frame> pages = varied_pages(sans, serif);
  {
    // (On one thread the table of runs written is left before the export returns.)
    const SerialPool one_thread;
    (void)export_pages(pages);
  }
  // The next version shares most runs with this one: pages dropped, runs added, and runs of
  // the first version placed again in other company (after another font, on other pages).
  std::vector<Frame> next(pages.begin() + 3, pages.end());
  for (std::size_t i = 0; i < next.size(); i += 4) {
    frame_push(next[i], Point::of(10, 270), make_text_frame_item(run(i % 8 ? *serif : *sans, "A new (line) here")));
  }
  for (const FrameEntry& e : pages[0].items()) frame_push(next[5], e.pos, e.item);
  const PdfOutput again = export_pages(next);
  clear_stream_cache();
  const PdfOutput afresh = export_pages(next);
  ASSERT_FALSE(afresh.bytes.empty());
  EXPECT_TRUE(again.bytes == afresh.bytes);
  expect_readers_accept(again.bytes);
}

// Pages that come back as the same frames are merged from the walks of the last export. The
// file must be the one a fresh export gives, also when an earlier page now names the fonts in
// another order (so the kept pages' names change) and when every page comes back.
TEST(PdfParallel, PagesKeptFromTheLastExportGiveTheSameFile) {
  const auto sans = load("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  const auto serif = load("/usr/share/fonts/opentype/linux-libertine/LinLibertine_R.otf");
  if (!sans || !serif) GTEST_SKIP() << "system fonts missing";
  const std::vector<Frame> pages = varied_pages(sans, serif);
  (void)export_pages(pages);
  std::vector<Frame> next = pages;  // the same frames
  next[0] = frame_new(Size::of(200, 300), FrameKind::Hard);
  frame_push(next[0], Point::of(10, 20), make_text_frame_item(run(*serif, "Serif first")));
  frame_push(next[0], Point::of(10, 40), make_text_frame_item(run(*sans, "then sans")));
  frame_push(next[4], Point::of(10, 270), make_text_frame_item(run(*sans, "An edit")));
  const PdfOutput again = export_pages(next);
  const PdfOutput once_more = export_pages(next);
  pdf_keep_for_next_export(false);  // forgets what the exports kept
  pdf_keep_for_next_export(true);
  clear_stream_cache();
  const PdfOutput afresh = export_pages(next);
  ASSERT_FALSE(afresh.bytes.empty());
  EXPECT_TRUE(again.bytes == afresh.bytes);
  EXPECT_TRUE(once_more.bytes == afresh.bytes);
  expect_readers_accept(again.bytes);
}

// A process that exports once keeps nothing for a next export and records no runs while it
// writes: its file is the one an export that keeps them writes, on one thread and on several.
TEST(PdfParallel, AnExportKeepingNothingGivesTheSameFile) {
  const auto sans = load("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  const auto serif = load("/usr/share/fonts/opentype/linux-libertine/LinLibertine_R.otf");
  if (!sans || !serif) GTEST_SKIP() << "system fonts missing";
  const std::vector<Frame> pages = varied_pages(sans, serif);
  pdf_keep_for_next_export(false);
  clear_stream_cache();
  const PdfOutput kept_nothing = export_pages(pages);
  PdfOutput kept_nothing_serial;
  {
    const SerialPool one_thread;
    clear_stream_cache();
    kept_nothing_serial = export_pages(pages);
  }
  pdf_keep_for_next_export(true);
  clear_stream_cache();
  const PdfOutput kept = export_pages(pages);
  ASSERT_FALSE(kept.bytes.empty());
  EXPECT_TRUE(kept_nothing.bytes == kept.bytes);
  EXPECT_TRUE(kept_nothing_serial.bytes == kept.bytes);
  // The export after it, meeting the runs it kept, writes the same file again.
  EXPECT_TRUE(export_pages(pages).bytes == kept.bytes);
}

// Writing counts on the account it is given (the compilation's, kept open for it): past its
// limit the export fails, past its deadline it stops between pages, and within them it writes
// the file it writes unbounded.
TEST(PdfParallel, WritingHoldsToItsAccount) {
  const auto sans = load("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  const auto serif = load("/usr/share/fonts/opentype/linux-libertine/LinLibertine_R.otf");
  std::vector<Frame> pages;
  for (int i = 0; i < 100; ++i)  // a file of some megabytes
    for (Frame& f : varied_pages(sans, serif)) pages.push_back(std::move(f));
  PdfDocument doc;
  for (std::size_t i = 0; i < pages.size(); ++i) doc.pages.push_back(PdfPage{&pages[i], nullptr, i + 1});
  const SerialPool one_thread;  // every part of the writing on the account's thread
  const auto export_with = [&](WorkAccount& account) {
    PdfOptions options;
    options.memory_account = &account;
    return pdf_export(doc, options);
  };
  const auto unbounded = pdf_export(doc);
  ASSERT_TRUE(unbounded.has_value());
  {
    WorkAccount roomy(std::uint64_t{1} << 40);
    const auto out = export_with(roomy);
    ASSERT_TRUE(out.has_value()) << out.error()[0].message.view();
    EXPECT_TRUE(out->bytes == unbounded->bytes);
  }
  {
    WorkAccount late(std::uint64_t{1} << 40, std::chrono::steady_clock::now() - std::chrono::seconds(1));
    const auto out = export_with(late);
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error()[0].message.view(), "writing the PDF took too long");
  }
  if (memory_counting_active()) {
    WorkAccount small(std::uint64_t{1} << 20);
    const auto out = export_with(small);
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error()[0].message.view(), "writing the PDF needs more memory than the 1 MiB it may hold");
    EXPECT_TRUE(small.spent());
  }
}

// Pictures whose bytes pass the account while they are copied into the file: at every limit the
// export either writes the file or ends with its memory error (naming, when a picture took the
// writing past it, that picture where it was placed), and an encoding that ran out of memory is
// made again by an export that has room.
TEST(PdfParallel, PicturesPastTheAccountEndInTheMemoryError) {
  if (!memory_counting_active()) GTEST_SKIP() << "this build does not count allocations";
  const auto placed_at = [](int i) { return *Span::from_number(FileId{1}, 10 + static_cast<std::uint64_t>(i)); };
  std::vector<Frame> pages;
  std::uint32_t seed = 7;
  for (int i = 0; i < 6; ++i) {
    // Noise, which deflate cannot shrink: each picture takes its full size in the file.
    RasterPixels px{1200, 1200, PixelFormat::Rgb8, {}};
    px.samples.resize(std::size_t{1200} * 1200 * 3);
    for (auto& b : px.samples) b = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    const Image image = Image::raster(Rc<RasterImage>::make(std::move(px), std::nullopt, std::nullopt,
                                                            Bytes::adopt("noise" + std::to_string(i)), RasterFormat::Png,
                                                            std::nullopt),
                                      std::nullopt)
                            .from_file(Str("/noise" + std::to_string(i) + ".png"));
    Frame f = frame_new(Size::of(200, 200), FrameKind::Hard);
    frame_push(f, Point::of(0, 0), image_item(image, Size::of(200, 200), placed_at(i)));
    pages.push_back(std::move(f));
  }
  PdfDocument doc;
  for (std::size_t i = 0; i < pages.size(); ++i) doc.pages.push_back(PdfPage{&pages[i], nullptr, i + 1});
  const auto unbounded = pdf_export(doc);
  ASSERT_TRUE(unbounded.has_value());
  clear_stream_cache();
  const auto picture_named = [&](const DiagList& error) -> std::optional<int> {
    for (int i = 0; i < 6; ++i)
      for (const Str& hint : error[0].hints)
        if (hint.view() == "it was reached while writing the picture \"/noise" + std::to_string(i) + ".png\"") {
          EXPECT_EQ(error[0].span, placed_at(i));
          return i;
        }
    return std::nullopt;
  };
  {
    // One job at a time: the first picture's encoding is what passes a limit below its size.
    const SerialPool serial;
    WorkAccount account(std::uint64_t{2} << 20);
    PdfOptions options;
    options.memory_account = &account;
    const auto out = pdf_export(doc, options);
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(picture_named(out.error()), 0);
  }
  int failed = 0;
  for (std::uint64_t mib = 2; mib <= 80; mib += 2) {
    WorkAccount account(mib << 20);
    PdfOptions options;
    options.memory_account = &account;
    const auto out = pdf_export(doc, options);
    if (out) {
      EXPECT_TRUE(out->bytes == unbounded->bytes) << mib << " MiB";
      continue;
    }
    ++failed;
    EXPECT_EQ(out.error()[0].message.view(),
              "writing the PDF needs more memory than the " + std::to_string(mib) + " MiB it may hold");
    (void)picture_named(out.error());
  }
  EXPECT_GT(failed, 0);
  WorkAccount roomy(std::uint64_t{1} << 40);
  PdfOptions options;
  options.memory_account = &roomy;
  const auto again = pdf_export(doc, options);
  ASSERT_TRUE(again.has_value());
  EXPECT_TRUE(again->bytes == unbounded->bytes);
}

// A job handed to the pool counts what it allocates on the account of the writing that spawned
// it, on whichever thread it runs (a helper, or the spawner itself when there are none); a job
// the writing does not wait for counts on none.
TEST(PdfParallel, PoolJobsCountOnTheAccountOfTheirWriting) {
  if (!memory_counting_active()) GTEST_SKIP() << "this build does not count allocations";
  constexpr std::size_t kBlock = std::size_t{8} << 20;
  WorkAccount account(std::uint64_t{1} << 40);
  std::unique_ptr<char[]> counted, uncounted;
  std::atomic<int> done{0};
  {
    const PoolAccountScope scope(&account);
    const auto keep = [&](std::unique_ptr<char[]>& into) {
      return [target = &into, &done] {
        *target = std::make_unique<char[]>(kBlock);
        done.fetch_add(1);
      };
    };
    pool_spawn(keep(counted));
    pool_spawn_unaccounted(keep(uncounted));
    // Left to the pool: this thread runs none of them.
    while (done.load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GE(account.held(), static_cast<std::int64_t>(kBlock));
  EXPECT_LT(account.held(), static_cast<std::int64_t>(kBlock + kBlock / 2));
}

}  // namespace
}  // namespace zarvo::pdf::testing
