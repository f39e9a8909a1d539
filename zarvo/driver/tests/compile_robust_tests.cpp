// The bounds one compilation keeps on the memory a document sizes: the decoded images it
// shows, each once, checked before decoding, across memoised layouts of earlier compilations;
// the text of the paragraphs it lays out.
// And the documents the whole-compile fuzz targets found faults with.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compile_harness.h"
#include "zarvo/driver/compile.h"
#include "zarvo/driver/memory_world.h"
#include "zarvo/layout/frame.h"
#include "zarvo/visualize/image.h"
#include "zarvo/utils/memo.h"
#include "zarvo/utils/work_account.h"

namespace zarvo {
namespace {

using compile_test::test_fonts;

void put32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
}

void chunk(std::string& out, std::string_view type, const std::string& body) {
  put32(out, static_cast<std::uint32_t>(body.size()));
  const std::string typed = std::string(type) + body;
  out += typed;
  put32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

// A grey PNG of `width` x `height` pixels of one shade; `stated_height` is what its header
// claims (the decoder fails on the missing rows when it claims more).
std::string grey_png(std::uint32_t width, std::uint32_t height, unsigned char shade, std::uint32_t stated_height = 0) {
  std::string out("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr;
  put32(ihdr, width);
  put32(ihdr, stated_height ? stated_height : height);
  ihdr += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, no interlace
  chunk(out, "IHDR", ihdr);
  std::string raw;
  for (std::uint32_t y = 0; y < height; ++y) {
    raw += '\0';  // no filter
    raw.append(width, static_cast<char>(shade));
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()));
  packed.resize(size);
  chunk(out, "IDAT", packed);
  chunk(out, "IEND", "");
  return out;
}

std::string gzip(const std::string& text) {
  z_stream z{};
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, static_cast<uLong>(text.size())) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

struct Pictures {
  std::vector<std::pair<std::string, std::string>> files;  // path, bytes
};

SourceResult<Document> compile_with(const std::string& source, const Pictures& pictures, std::uint64_t image_bytes,
                                    std::uint64_t memory_bytes = CompileOptions{}.max_memory_bytes) {
  MemoryWorld world;
  world.add_file("/main.zvo", Bytes::copy_of(source));
  for (const auto& [path, bytes] : pictures.files) world.add_file(path, Bytes::copy_of(bytes));
  world.set_fonts(test_fonts());
  Tracer tracer;
  CompileOptions options;
  options.max_image_bytes = image_bytes;
  options.max_memory_bytes = memory_bytes;
  return compile(world, tracer, options);
}

std::string first_message(const SourceResult<Document>& r) {
  return r || r.error().empty() ? "" : std::string(r.error()[0].message.view());
}

std::uint64_t misses_of(std::string_view name) {
  for (const MemoStats& m : memo_stats())
    if (m.name == name) return m.misses;
  return 0;
}

// Three grey pictures of 200 x 200 pixels: 40 000 bytes each once decoded.
Pictures three_pictures() {
  return {{{"/a.png", grey_png(200, 200, 10)}, {"/b.png", grey_png(200, 200, 20)}, {"/c.png", grey_png(200, 200, 30)}}};
}

constexpr std::uint64_t kRoomForTwo = 100'000;
constexpr std::string_view kOverBudget = "the images of this document need more than 97 KiB when decoded";

// Distinct images add up; one image shown many times (or under another alternative text)
// counts once; the default bound leaves ordinary documents alone.
TEST(CompileImageBudget, ImagesOfADocumentAddUpOnce) {
  memo_evict(0);
  const Pictures pictures = three_pictures();
  struct Case {
    const char* source;
    std::uint64_t budget;
    bool fits;
  } cases[] = {
      {"#image(\"/a.png\") #image(\"/b.png\")", kRoomForTwo, true},
      {"#image(\"/a.png\") #image(\"/b.png\") #image(\"/c.png\")", kRoomForTwo, false},
      {"#for i in range(12) { image(\"/a.png\", width: 1cm, alt: str(i)) }\n#image(\"/b.png\")", kRoomForTwo, true},
      {"#image(\"/a.png\") #image(\"/b.png\") #image(\"/c.png\")", std::uint64_t{2} << 30, true},
      {"#image.decode(read(\"/a.png\", encoding: none)) #image(\"/a.png\") #image(\"/c.png\")", kRoomForTwo, true},
      {"#box(image(\"/a.png\")) #table(columns: 2, image(\"/b.png\"), image(\"/c.png\"))", kRoomForTwo, false},
      // Laid out where no frame of the document keeps them: measured, or as a pattern's tile.
      {"#context measure(image(\"/a.png\")) #context measure(image(\"/b.png\")) #image(\"/c.png\")", kRoomForTwo, false},
      {"#rect(width: 2cm, height: 1cm, fill: pattern(size: (4pt, 4pt), image(\"/a.png\")))\n"
       "#rect(fill: pattern(size: (4pt, 4pt), image(\"/b.png\"))) #image(\"/c.png\")", kRoomForTwo, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const auto result = compile_with(c.source, pictures, c.budget);
    if (c.fits) {
      EXPECT_TRUE(result) << first_message(result);
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(first_message(result), kOverBudget);
      EXPECT_FALSE(result.error()[0].span.is_detached());
    }
  }
}

// A picture whose header states more than is left is refused before it is decoded; one that
// states less than it holds is refused once decoded.
TEST(CompileImageBudget, HeaderIsCheckedBeforeDecoding) {
  memo_evict(0);
  Pictures pictures = three_pictures();
  pictures.files.push_back({"/huge.png", grey_png(200, 2, 40, /*stated_height=*/20'000)});  // claims 4 MB
  ASSERT_TRUE(compile_with("#image(\"/a.png\")", pictures, kRoomForTwo));
  const std::uint64_t before = misses_of("decode_raster_image");
  const auto refused = compile_with("#image(\"/a.png\") #image(\"/huge.png\")", pictures, kRoomForTwo);
  ASSERT_FALSE(refused);
  EXPECT_EQ(first_message(refused), kOverBudget);
  EXPECT_EQ(misses_of("decode_raster_image"), before);  // never decoded
  // With room for it, decoding reports the missing rows instead.
  const auto decoded = compile_with("#image(\"/huge.png\")", pictures, std::uint64_t{2} << 30);
  ASSERT_FALSE(decoded);
  EXPECT_NE(first_message(decoded), kOverBudget);
}

// A picture's pixels count against the compilation's memory before they are decoded: one of
// 64 MiB in a compilation of 64 MiB is refused for want of memory, and the refusal is not kept
// for a compilation with room for it.
TEST(CompileImageBudget, PixelsCountAgainstTheMemoryBeforeDecoding) {
  memo_evict(0);
  const Pictures pictures{{{"/large.png", grey_png(8192, 8192, 90)}}};
  const std::string source = "#image(\"/large.png\", width: 2cm)";
  const auto compile_in = [&](std::uint64_t memory) { return compile_with(source, pictures, CompileOptions{}.max_image_bytes, memory); };
  const auto refused = compile_in(std::uint64_t{64} << 20);
  ASSERT_FALSE(refused);
  EXPECT_EQ(first_message(refused), "the document needs more memory than 64 MiB");
  const auto fits = compile_in(std::uint64_t{1} << 30);
  EXPECT_TRUE(fits) << first_message(fits);
}

// A load that the compilation's memory stops ends with the memory's error, and its hint names
// the file being loaded.
TEST(CompileImageBudget, StoppedLoadsNameTheirFile) {
  if (!memory_counting_active()) GTEST_SKIP() << "this build does not count allocations";
  memo_evict(0);
  std::string refs;
  for (int i = 0; i < 200'000; ++i)
    refs += "@book{key" + std::to_string(i) + ", title = {A title of entry " + std::to_string(i) +
            "}, author = {Last, First and Other, Second}, year = {2001}, publisher = {Press}}\n";
  const Pictures files{{{"/large.png", grey_png(8192, 8192, 90)}, {"/refs.bib", refs}}};
  struct Case {
    const char* source;
    const char* hint;
  } cases[] = {
      {"#image(\"/large.png\", width: 2cm)", "it was reached while loading the picture \"/large.png\""},
      {"#bibliography(\"/refs.bib\")", "it was reached while loading the bibliography \"/refs.bib\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const auto result = compile_with(c.source, files, CompileOptions{}.max_image_bytes, std::uint64_t{64} << 20);
    ASSERT_FALSE(result);
    EXPECT_EQ(first_message(result), "the document needs more memory than 64 MiB");
    const auto& hints = result.error()[0].hints;
    EXPECT_TRUE(std::any_of(hints.begin(), hints.end(), [&](const Str& h) { return h.view() == c.hint; }))
        << [&] {
             std::string all;
             for (const Str& h : hints) all += std::string(h.view()) + "; ";
             return all;
           }();
  }
}

// A compressed SVG counts with the size of its text, not of its file.
TEST(CompileImageBudget, CompressedSvgCountsItsText) {
  memo_evict(0);
  const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">" +
                          std::string(100'000, ' ') + "<rect width=\"5\" height=\"5\"/></svg>";
  const Pictures pictures{{{"/small.svgz", gzip("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>")},
                           {"/large.svgz", gzip(svg)}}};
  ASSERT_LT(pictures.files[1].second.size(), 2000u);
  EXPECT_TRUE(compile_with("#image(\"/small.svgz\")", pictures, kRoomForTwo));
  const auto large = compile_with("#image(\"/large.svgz\")", pictures, kRoomForTwo);
  ASSERT_FALSE(large);
  EXPECT_EQ(first_message(large), kOverBudget);
  EXPECT_TRUE(compile_with("#image(\"/large.svgz\")", pictures, 1'000'000));
}

// A layout refused under one budget is not reused by a compilation with more room, and
// layouts reused from earlier compilations still count towards the document's images.
TEST(CompileImageBudget, MemoisedLayoutsNeitherHideNorKeepARefusal) {
  memo_evict(0);
  const Pictures pictures = three_pictures();
  const std::string all = "#image(\"/a.png\") #image(\"/b.png\") #image(\"/c.png\")";
  EXPECT_FALSE(compile_with(all, pictures, kRoomForTwo));
  EXPECT_TRUE(compile_with(all, pictures, 200'000));
  EXPECT_FALSE(compile_with(all, pictures, kRoomForTwo));

  // Each picture laid out alone first, then all together: the layouts of the images are
  // reused, yet the document's pages hold all three.
  memo_evict(0);
  for (const char* one : {"#image(\"/a.png\")", "#image(\"/b.png\")", "#image(\"/c.png\")"})
    ASSERT_TRUE(compile_with(one, pictures, kRoomForTwo));
  for (const char* together : {"#image(\"/a.png\") #image(\"/b.png\") #image(\"/c.png\")",
                               "#block(image(\"/a.png\")) #block(image(\"/b.png\")) #block(image(\"/c.png\"))"}) {
    SCOPED_TRACE(together);
    const auto result = compile_with(together, pictures, kRoomForTwo);
    ASSERT_FALSE(result);
    EXPECT_EQ(first_message(result), kOverBudget);
  }
}

// The document compiled under the options (a budget of each kind).
SourceResult<Document> compile_under(const std::string& source, const CompileOptions& options) {
  compile_test::Outcome out;
  compile_test::run(out, source, options);
  return std::move(out.result);
}

// The first SVG picture of a frame, groups searched depth first.
const SvgImage* first_svg(const Frame& frame) {
  for (const FrameEntry& e : frame.items()) {
    if (const Image* image = frame_item_image(e.item); image && image->kind() == ImageKind::Svg) return &image->as_svg();
    if (e.item.kind() == FrameItemKind::Group)
      if (const SvgImage* inner = first_svg(e.item.as_group().frame)) return inner;
  }
  return nullptr;
}

// A picture left out as it is measured, for the share of one compilation's memory or time, is
// measured again by a compilation with more room: no layout that holds it is reused.
TEST(CompileImageBudget, PictureLeftOutForItsShareIsMeasuredAgainWithRoom) {
  const auto groups = [](int count) {
    std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="12" height="10">)";
    for (int i = 0; i < count; ++i) svg += "<g/>";
    return svg + "</svg>";
  };
  // (styling that would take two seconds: more than the share of a compilation of two)
  const auto styled = [] {
    std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="12" height="10"><style>)";
    for (int r = 0; r < 80'000; ++r) svg += ".c" + std::to_string(r) + "{fill:#123}\n";
    svg += "</style>";
    for (int i = 0; i < 1000; ++i) svg += R"(<rect class="c1" width="1" height="1"/>)";
    return svg + "</svg>";
  };
  const struct {
    const char* name;
    std::string svg;
    std::uint64_t memory;
    int seconds;
  } cases[] = {
      {"memory", groups(8000), std::uint64_t{64} << 20, 60},
      {"time", styled(), CompileOptions{}.max_memory_bytes, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    memo_evict(0);
    MemoryWorld world;
    world.add_file("/main.zvo", Bytes::copy_of("#block(image(\"/picture.svg\", width: 2cm))"));
    world.add_file("/picture.svg", Bytes::copy_of(c.svg));
    world.set_fonts(test_fonts());
    const auto left_out = [&](std::uint64_t memory, int seconds) {
      CompileOptions options;
      options.max_memory_bytes = memory;
      options.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
      Tracer tracer;
      const auto document = compile(world, tracer, options);
      EXPECT_TRUE(document) << first_message(document);
      const std::vector<Frame> pages = document ? document_frames(document->paged) : std::vector<Frame>{};
      const SvgImage* svg = pages.empty() ? nullptr : first_svg(pages.front());
      EXPECT_NE(svg, nullptr);
      return svg && svg->left_out();
    };
    EXPECT_TRUE(left_out(c.memory, c.seconds));
    EXPECT_FALSE(left_out(CompileOptions{}.max_memory_bytes, 60));
  }
}

SourceResult<Document> compile_text(const std::string& source, std::uint64_t text_bytes) {
  CompileOptions options;
  options.max_text_bytes = text_bytes;
  return compile_under(source, options);
}

// One paragraph has a bound of its own; the paragraphs a compile lays out add up to its budget,
// and so does the text its pages hold (a paragraph repeated is laid out once, but held each
// time); a document refused under one budget compiles under a larger one, and one laid out
// under a larger budget is refused under a smaller one, its layouts reused or not.
TEST(CompileTextBudget, ParagraphsAddUpToTheBudget) {
  memo_evict(0);
  struct Case {
    const char* source;
    std::uint64_t budget;
    const char* error;  // empty: compiles
  } cases[] = {
      {"#(\"ab \" * 349525)", std::uint64_t{32} << 20, ""},  // just under 1 MiB
      {"#(\"ab \" * 349526)", std::uint64_t{32} << 20, "this paragraph has more than 1 MiB of text"},
      {"#box[#(\"ab \" * 349526)]", std::uint64_t{32} << 20, "this paragraph has more than 1 MiB of text"},
      {"#for i in range(200) [#i #(\"word \" * 100)\n\n]", 50'000, "the text of this document needs more than 48 KiB to lay out"},
      {"#for i in range(200) [#i #(\"word \" * 100)\n\n]", 400'000, ""},
      {"#for i in range(200) [#(\"word \" * 100)\n\n]", 50'000, "the text of this document needs more than 48 KiB to lay out"},
      {"#table(columns: 4, ..range(400).map(i => [cell #i #(\"x\" * 200)]))", 50'000,
       "the text of this document needs more than 48 KiB to lay out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const auto result = compile_text(c.source, c.budget);
    if (!*c.error) {
      EXPECT_TRUE(result) << first_message(result);
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(first_message(result), c.error);
    }
  }
  const std::string many = "#for i in range(200) [#i #(\"word \" * 100)\n\n]";
  EXPECT_FALSE(compile_text(many, 50'000));
  EXPECT_TRUE(compile_text(many, 400'000));
}

SourceResult<Document> compile_regions(const std::string& source, std::uint64_t regions) {
  CompileOptions options;
  options.max_regions = regions;
  return compile_under(source, options);
}

// Pages, columns and broken blocks count as regions (the first region of each flow is free,
// so cells do not count); pages reused from an earlier compile still count on the document.
TEST(CompileRegionBudget, FlowsStopAtTheBudget) {
  memo_evict(0);
  constexpr std::string_view kOver = "the layout of this document needs more than 300 pages or regions";
  struct Case {
    const char* source;
    bool fits;
  } cases[] = {
      {"#for i in range(250) [#i #pagebreak()]", true},
      {"#for i in range(400) [#i #pagebreak()]", false},
      {"#set page(height: 3cm)\n#block(breakable: true, height: 2000cm)", false},
      {"#set page(columns: 4, height: 3cm)\n#for i in range(150) [#i #colbreak()]", true},
      {"#set page(columns: 4, height: 3cm)\n#for i in range(400) [#i #colbreak()]", false},
      {"#for i in range(400) { page[#i] }", false},
      {"#table(columns: 20, ..range(400).map(str))", true},  // a cell is a flow of one region
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const auto result = compile_regions(c.source, 300);
    if (c.fits) {
      EXPECT_TRUE(result) << first_message(result);
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(first_message(result), kOver);
    }
  }
  const std::string pages = "#for i in range(250) [#i #pagebreak()]";
  ASSERT_TRUE(compile_regions(pages, 1000));
  EXPECT_FALSE(compile_regions(pages, 200));
  const std::string broken = "#set page(height: 3cm)\n#block(breakable: true, height: 2000cm)";
  EXPECT_FALSE(compile_regions(broken, 300));
  EXPECT_TRUE(compile_regions(broken, 2000));
}

}  // namespace
}  // namespace zarvo
