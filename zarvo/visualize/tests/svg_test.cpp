#include <gtest/gtest.h>

#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "engine_font_files.h"
#include "image_fixtures.h"
#include "src/svg/svg_filter_load.h"
#include "src/svg/svg_fonts.h"
#include "src/svg/svg_language.h"
#include "src/svg/svg_limits.h"
#include "src/svg/svg_text_spans.h"
#include "zarvo/utils/work_account.h"
#include "zarvo/visualize/image.h"

namespace zarvo::test {
namespace {

StrResult<Rc<SvgImage>> parse(std::string_view text, std::vector<Str> families = {}) {
  return decode_svg_image(Bytes::copy_of(text), families);
}

std::string gzip(std::string_view text) {
  z_stream z{};
  deflateInit2(&z, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, static_cast<uLong>(text.size())) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string base64(std::string_view data) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < data.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(data[i]) << 16) | (static_cast<unsigned char>(data[i + 1]) << 8) |
                       static_cast<unsigned char>(data[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
  }
  if (i < data.size()) {
    unsigned v = static_cast<unsigned char>(data[i]) << 16;
    if (i + 1 < data.size()) v |= static_cast<unsigned char>(data[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < data.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// How many pixels of a rendering are not fully transparent.
std::size_t inked(const RasterPixels& px) {
  std::size_t n = 0;
  for (std::size_t i = 3; i < px.samples.size(); i += 4) n += px.samples[i] != 0;
  return n;
}

TEST(Svg, SizesAndFailures) {
  auto plain = parse(R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100"/>)");
  ASSERT_TRUE(plain) << plain.error().view();
  EXPECT_EQ((*plain)->width(), 200.0);
  EXPECT_EQ((*plain)->height(), 100.0);
  EXPECT_EQ((*plain)->font_hash(), Hash128{});
  auto boxed = parse(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 30 60"/>)");
  ASSERT_TRUE(boxed);
  EXPECT_EQ((*boxed)->width(), 30.0);
  // Units are points: 1in is 72.
  auto inches = parse(R"(<svg xmlns="http://www.w3.org/2000/svg" width="1in" height="2in"/>)");
  EXPECT_EQ((*inches)->width(), 72.0);
  // Where the root gives neither a side nor a view box, the viewport is 100 x 100.
  const struct {
    const char* svg;
    double width, height;
  } defaults[] = {
      {R"(<svg xmlns="http://www.w3.org/2000/svg"/>)", 100, 100},
      {R"(<svg xmlns="http://www.w3.org/2000/svg" width="50"/>)", 50, 100},
      {R"(<svg xmlns="http://www.w3.org/2000/svg" height="1in"/>)", 100, 72},
      {R"(<svg xmlns="http://www.w3.org/2000/svg" width="50%" height="20"/>)", 100, 20},
  };
  for (const auto& c : defaults) {
    auto sized = parse(c.svg);
    ASSERT_TRUE(sized) << c.svg << ": " << sized.error().view();
    EXPECT_EQ((*sized)->width(), c.width) << c.svg;
    EXPECT_EQ((*sized)->height(), c.height) << c.svg;
  }
  auto unsized = parse(R"(<svg xmlns="http://www.w3.org/2000/svg"><rect width="100" height="100" fill="blue"/></svg>)");
  ASSERT_TRUE(unsized);
  auto unsized_px = svg_render_pixels(**unsized, 1.0);
  ASSERT_TRUE(unsized_px) << unsized_px.error().view();
  EXPECT_EQ(unsized_px->width, 100u);
  EXPECT_EQ(inked(*unsized_px), 100u * 100u);

  struct Case {
    std::string text;
    std::string_view message;  // a prefix
  };
  const Case cases[] = {
      {R"(<svg xmlns="http://www.w3.org/2000/svg" width="0" height="10"/>)",
       "failed to parse SVG (width, height, or viewbox is invalid)"},
      {R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 0 5"/>)", "failed to parse SVG (width, height, or viewbox is invalid)"},
      {"", "failed to parse SVG ("},
      {"<svg", "failed to parse SVG ("},
      {"<svg>\xff\xfe</svg>", "file is not valid utf-8"},
      {gzip("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"5\" height=\"5\"/>").substr(0, 20), "file is not compressed correctly"},
      {std::string("\x1f\x8b garbage", 10), "file is not compressed correctly"},
      {gzip(std::string(kMaxSvgBytes + 10, ' ')), "file is too large"},
  };
  for (const Case& c : cases) {
    auto r = parse(c.text);
    ASSERT_FALSE(r) << c.text.substr(0, 40);
    EXPECT_TRUE(r.error().view().starts_with(c.message)) << r.error().view();
  }
  auto svgz = parse(gzip(R"(<svg xmlns="http://www.w3.org/2000/svg" width="5" height="7"/>)"));
  ASSERT_TRUE(svgz);
  EXPECT_EQ((*svgz)->height(), 7.0);
}

TEST(Svg, EmbeddedImages) {
  auto embed = [](std::string_view file) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"8\" "
           "height=\"8\"><image width=\"8\" height=\"8\" xlink:href=\"data:image/png;base64," +
           base64(file) + "\"/></svg>";
  };
  auto good = parse(embed(make_png(8, 8, {.color = PngOptions::Color::Rgba})));
  ASSERT_TRUE(good) << good.error().view();
  auto px = svg_render_pixels(**good, 1.0);
  ASSERT_TRUE(px) << px.error().view();
  EXPECT_GT(inked(*px), 50u);

  auto bomb = parse(embed(png_header_only(60000, 60000)));
  ASSERT_FALSE(bomb);
  EXPECT_EQ(bomb.error().view(), "file is too large");

  // A reference to a file outside the document draws nothing.
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "zarvo-svg-outside.png";
  {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    const std::string png = make_png(8, 8, {.color = PngOptions::Color::Rgba});
    std::fwrite(png.data(), 1, png.size(), f);
    std::fclose(f);
  }
  auto outside = parse("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"><image width=\"8\" height=\"8\" href=\"file://" +
                       file.string() + "\"/></svg>");
  ASSERT_TRUE(outside);
  auto none = svg_render_pixels(**outside, 1.0);
  ASSERT_TRUE(none);
  EXPECT_EQ(inked(*none), 0u);
  std::filesystem::remove(file);
}

TEST(Svg, TextUsesOnlyTheEngineFonts) {
  const SvgFontSource fonts{hash_str("engine fonts"), &engine_font_files, nullptr};
  const std::string text = R"(<svg xmlns="http://www.w3.org/2000/svg" width="120" height="40">
    <text x="2" y="30" font-size="24" font-family="No Such Family">Type</text></svg>)";
  // Without the compile's fonts no font is used at all (never the system's).
  auto bare = decode_svg_image(Bytes::copy_of(text), std::vector<Str>{Str("linux libertine")});
  ASSERT_TRUE(bare) << bare.error().view();
  auto bare_pdf = svg_render_pdf(**bare);
  ASSERT_TRUE(bare_pdf) << bare_pdf.error().view();
  EXPECT_EQ(bare_pdf->find("/FontName"), std::string::npos);
  const std::vector<Str> libertine{Str("linux libertine")};
  auto svg = decode_svg_image(Bytes::copy_of(text), libertine, &fonts);
  ASSERT_TRUE(svg) << svg.error().view();
  EXPECT_NE((*svg)->font_hash(), Hash128{});
  auto px = svg_render_pixels(**svg, 1.0);
  ASSERT_TRUE(px) << px.error().view();
  EXPECT_GT(inked(*px), 40u);
  // Another family list is another image.
  auto other = decode_svg_image(Bytes::copy_of(text), std::vector<Str>{Str("dejavu sans")}, &fonts);
  ASSERT_TRUE(other) << other.error().view();
  EXPECT_NE((*svg)->font_hash(), (*other)->font_hash());

  auto pdf = svg_render_pdf(**svg);
  ASSERT_TRUE(pdf) << pdf.error().view();
  EXPECT_TRUE(pdf->starts_with("%PDF-"));
  EXPECT_NE(pdf->find("Libertine"), std::string::npos);
}

// The fonts handed to the renderer are copies the process holds in memory: none is written to
// a folder, so none is left behind however the process ends.
TEST(Svg, TextFontsLeaveNoFiles) {
  const std::filesystem::path temp = std::filesystem::temp_directory_path() / ("zarvo-svg-temp-" + std::to_string(::getpid()));
  std::filesystem::create_directories(temp);
  ::setenv("TMPDIR", temp.c_str(), 1);
  const SvgFontSource fonts{hash_str("engine fonts, no files"), &engine_font_files, nullptr};
  auto svg = decode_svg_image(Bytes::copy_of(std::string_view(R"(<svg xmlns="http://www.w3.org/2000/svg" width="90" height="30">)"
                                                              R"(<text x="2" y="24" font-size="20">Kept</text></svg>)")),
                              std::vector<Str>{Str("linux libertine")}, &fonts);
  ASSERT_TRUE(svg) << svg.error().view();
  auto px = svg_render_pixels(**svg, 1.0);
  ASSERT_TRUE(px) << px.error().view();
  EXPECT_GT(inked(*px), 40u);
  auto pdf = svg_render_pdf(**svg);
  ASSERT_TRUE(pdf) << pdf.error().view();
  EXPECT_NE(pdf->find("Libertine"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(temp));
  ::unsetenv("TMPDIR");
  std::filesystem::remove_all(temp);
}

// Filter references are the `filter` attribute and property; a style sheet's rule may filter
// any element, and each use draws one again.
TEST(Svg, FilterLoadOfTheText) {
  struct Case {
    std::string_view svg;
    std::uint64_t uses, primitives;
  };
  const Case cases[] = {
      {R"x(<svg><rect width="9" height="9"/></svg>)x", 0, 0},
      {R"x(<svg><filter id="f" filterUnits="userSpaceOnUse"><feGaussianBlur stdDeviation="9"/></filter>)x"
       R"x(<rect filter="url(#f)"/><rect style="fill:red; filter : url(#f)"/></svg>)x", 2, 1},
      {R"x(<svg><style>rect { filter: url(#f) }</style><filter id="f"><feOffset/><feMerge/></filter>)x"
       R"x(<rect/><rect/><use href="#r"/></svg>)x", 1 + 11 + 1, 2},
  };
  for (const Case& c : cases) {
    const svg::FilterLoad load = svg::filter_load(c.svg);
    EXPECT_EQ(load.uses, c.uses) << c.svg;
    EXPECT_EQ(load.primitives, c.primitives) << c.svg;
  }
}

// A large canvas whose filters the renderer would draw at full size is drawn smaller (the
// vector page keeps its proportions), an unfiltered one keeps its size, and filters that do not
// fit the work's room are refused before the renderer starts.
TEST(Svg, FiltersAreDrawnWithinBounds) {
  const auto page_width = [](const std::string& pdf) {
    const std::size_t at = pdf.find("/MediaBox [");
    if (at == std::string::npos) return -1.0;
    std::istringstream in(pdf.substr(at + 11, 64));
    double x0 = 0, y0 = 0, x1 = 0;
    in >> x0 >> y0 >> x1;
    return x1 - x0;
  };
  const std::string blurred = R"x(<svg xmlns="http://www.w3.org/2000/svg" width="3000" height="3000">)x"
                              R"x(<filter id="b"><feGaussianBlur stdDeviation="20"/></filter>)x"
                              R"x(<rect x="100" y="100" width="2800" height="2800" fill="teal" filter="url(#b)"/></svg>)x";
  const std::string plain = R"x(<svg xmlns="http://www.w3.org/2000/svg" width="3000" height="3000">)x"
                            R"x(<rect x="100" y="100" width="2800" height="2800" fill="teal"/></svg>)x";
  auto small = parse(blurred);
  ASSERT_TRUE(small) << small.error().view();
  auto drawn = svg_render_pdf(**small);
  ASSERT_TRUE(drawn) << drawn.error().view();
  const double width = page_width(*drawn);
  EXPECT_GT(width, 100.0);
  EXPECT_LE(width, 2100.0);
  auto full = parse(plain);
  ASSERT_TRUE(full) << full.error().view();
  auto kept = svg_render_pdf(**full);
  ASSERT_TRUE(kept) << kept.error().view();
  EXPECT_EQ(page_width(*kept), 3000.0);

  // Filters whose surfaces do not fit the picture's share of the work's memory are refused
  // before a worker starts, and the work goes on.
  WorkAccount account(std::uint64_t{32} << 20);
  const WorkAccountScope scope(&account);
  auto refused = svg_render_pdf(**small);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().view().starts_with("it needs more memory than its share of the compilation's (")) << refused.error().view();
  EXPECT_FALSE(account.spent());
}

// The parser checks no limit of the work's: a parse that ends past the deadline or with the
// memory spent says that the decoding stopped, and leaves no answer kept for the picture.
TEST(Svg, ParsesPastTheWorksLimitsStopAndAreNotKept) {
  for (const bool late : {true, false}) {
    SCOPED_TRACE(late ? "past the deadline" : "memory spent");
    // (a picture of its own for each case: the one parsed after a case is kept)
    const double width = late ? 20 : 21;
    const std::string text = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(static_cast<int>(width)) +
                             "\" height=\"10\"><rect width=\"5\" height=\"5\"/></svg>";
    {
      WorkAccount account(std::uint64_t{1} << 30, late ? std::optional(std::chrono::steady_clock::now() - std::chrono::seconds(1))
                                                       : std::nullopt);
      if (!late) account.mark_spent();
      const WorkAccountScope scope(&account);
      auto stopped = parse(text);
      ASSERT_FALSE(stopped);
      EXPECT_EQ(stopped.error().view(), kImageDecodeStopped);
    }
    auto parsed = parse(text);
    ASSERT_TRUE(parsed) << parsed.error().view();
    EXPECT_EQ((*parsed)->width(), width);
  }
}

// Conditional content is decided for the language "en" under any locale of the process,
// wherever the document's markup puts quotes and angle brackets: a comment, a character
// section, a processing instruction or the document type declaration is no tag.
TEST(Svg, SystemLanguageIsEnglishUnderEveryLocale) {
  const struct {
    const char* value;
    bool holds;
  } values[] = {{"en", true}, {"EN-gb", true}, {"fr, en-US", true}, {" de ,en ", true},
                {"de", false}, {"eng", false}, {"", false}, {"fr,de-CH", false}};
  for (const auto& v : values) EXPECT_EQ(svg::system_language_matches(v.value), v.holds) << v.value;

  // The first rect whose condition holds is drawn: green, or red for the value given by a
  // character reference.
  const std::string open = R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4">)";
  const std::string choice = R"(<switch><rect systemLanguage="de" width="4" height="4" fill="#ff0000"/>)"
                             R"(<rect systemLanguage = 'fr, EN-gb' width="4" height="4" fill="#00ff00"/>)"
                             R"(<rect width="4" height="4" fill="#0000ff"/></switch></svg>)";
  const std::string decided_choice = R"(<switch><rect systemLanguage="x-zarvo-none" width="4" height="4" fill="#ff0000"/>)"
                                     R"(<rect data-zarvo-all = 'fr, EN-gb' width="4" height="4" fill="#00ff00"/>)"
                                     R"(<rect width="4" height="4" fill="#0000ff"/></switch></svg>)";
  const std::string by_reference = R"(<switch><rect systemLanguage="&#101;n" width="4" height="4" fill="#ff0000"/>)"
                                   R"(<rect width="4" height="4" fill="#0000ff"/></switch></svg>)";
  const std::string decided_by_reference = R"(<switch><rect data-zarvo-all="&#101;n" width="4" height="4" fill="#ff0000"/>)"
                                           R"(<rect width="4" height="4" fill="#0000ff"/></switch></svg>)";
  const struct {
    const char* name;
    std::string text, decided;
    std::uint8_t red, green;
  } documents[] = {
      {"plain", open + choice, open + decided_choice, 0, 255},
      {"a comment", open + "<!-- the author's note, <not a tag -->" + choice,
       open + "<!-- the author's note, <not a tag -->" + decided_choice, 0, 255},
      {"a character section", open + "<style><![CDATA[ /* don't */ rect[a='>'] { stroke: none } ]]></style>" + choice,
       open + "<style><![CDATA[ /* don't */ rect[a='>'] { stroke: none } ]]></style>" + decided_choice, 0, 255},
      {"a processing instruction", "<?xml version=\"1.0\"?><?note it's <here>?>" + open + choice,
       "<?xml version=\"1.0\"?><?note it's <here>?>" + open + decided_choice, 0, 255},
      {"a document type", "<!DOCTYPE svg [ <!ENTITY q \"it's\"> <!-- ' --> ]>" + open + "<desc>&q;</desc>" + choice,
       "<!DOCTYPE svg [ <!ENTITY q \"it's\"> <!-- ' --> ]>" + open + "<desc>&q;</desc>" + decided_choice, 0, 255},
      {"definitions named elsewhere",
       "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">" + open + choice,
       "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">" + open + decided_choice,
       0, 255},
      {"a value by reference", open + by_reference, open + decided_by_reference, 255, 0},
      // An element that an entity of the document makes is not the document's text, and is
      // decided by the worker, which runs in the language "en" whatever the engine's.
      {"an element an entity makes",
       R"(<!DOCTYPE svg [ <!ENTITY de '<rect systemLanguage="de" width="4" height="4" fill="#ff0000"/>'> ]>)" + open +
           R"(<switch>&de;<rect width="4" height="4" fill="#00ff00"/></switch></svg>)",
       "(unchanged)", 0, 255},
  };
  for (const auto& d : documents) {
    SCOPED_TRACE(d.name);
    EXPECT_EQ(svg::with_language_decided(d.text).value_or("(unchanged)"), d.decided);
    for (const char* locale : {"de_DE.UTF-8", "en_US.UTF-8", "C.UTF-8"}) {
      SCOPED_TRACE(locale);
      for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) ::setenv(variable, locale, 1);
      auto svg = parse(d.text);
      ASSERT_TRUE(svg) << svg.error().view();
      auto px = svg_render_pixels(**svg, 1.0);
      ASSERT_TRUE(px) << px.error().view();
      EXPECT_EQ(std::vector<std::uint8_t>(px->samples.begin(), px->samples.begin() + 4),
                (std::vector<std::uint8_t>{d.red, d.green, 0, 255}));
    }
  }
  for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) ::unsetenv(variable);
}

// What a picture's parse and styling would take is weighed before a worker is started for it:
// one that surely does not fit its share of the work's memory or time is left out, keeping the
// size its root states, with the share's message when it is drawn; the work goes on, and the
// answer is not kept for work with more room. One within its share is parsed.
TEST(Svg, PicturesBeyondTheirShareAreLeftOutBeforeAWorkerStarts) {
  const auto groups = [](int count) {
    std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="12" height="10">)";
    for (int i = 0; i < count; ++i) svg += "<g/>";
    return svg + "</svg>";
  };
  const auto picture = [](int rules, int shapes) {
    std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="12" height="10"><style>)";
    for (int r = 0; r < rules; ++r) svg += ".c" + std::to_string(r) + "{fill:#123}\n";
    svg += "</style>";
    for (int i = 0; i < shapes; ++i) svg += R"(<rect class="c1" width="1" height="1"/>)";
    return svg + "</svg>";
  };
  const struct {
    const char* name;
    std::string svg;
    std::uint64_t memory;
    int seconds;  // 0: no deadline
    const char* message;  // a prefix; empty: parsed
  } cases[] = {
      {"a tree beyond the memory", groups(400), std::uint64_t{1} << 20, 0, "it needs more memory than its share"},
      {"a parse beyond the time", groups(250'000), std::uint64_t{1} << 40, 1,
       "it could not be drawn in its share of the compilation's time"},
      // (some two seconds of styling on an idle core for the many rules, half a second left)
      {"styling beyond the time", picture(80'000, 1000), std::uint64_t{1} << 40, 1,
       "it could not be drawn in its share of the compilation's time"},
      // (drawn by the worker within its share whatever the machine's load)
      {"styling within the time", picture(10, 1000), std::uint64_t{1} << 40, 5, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WorkAccount account(c.memory, c.seconds ? std::optional(std::chrono::steady_clock::now() + std::chrono::seconds(c.seconds))
                                            : std::nullopt);
    const WorkAccountScope scope(&account);
    auto svg = parse(c.svg);
    ASSERT_TRUE(svg) << svg.error().view();
    EXPECT_FALSE(account.spent());
    auto pdf = svg_render_pdf(**svg);
    if (std::string_view(c.message).empty()) {
      EXPECT_TRUE(pdf) << pdf.error().view();
      continue;
    }
    EXPECT_EQ((*svg)->width(), 12.0);
    ASSERT_FALSE(pdf);
    EXPECT_TRUE(pdf.error().view().starts_with(c.message)) << pdf.error().view();
    if (c.seconds) continue;
    // Not kept: with room the same picture is parsed, and drawn.
    const WorkAccountScope none(nullptr);
    auto again = parse(c.svg);
    ASSERT_TRUE(again);
    EXPECT_NE(&**again, &**svg);
    EXPECT_TRUE(svg_render_pdf(**again));
  }
}

// The selectors styling matches every element against, counted off the style sheets.
TEST(Svg, StyleSelectorsOfTheText) {
  const struct {
    const char* text;
    std::uint64_t selectors;
  } sheets[] = {
      {R"(<svg><polygon points="1,2 3,4"/><text>a, b</text></svg>)", 0},
      {R"(<svg><style>.a, g > rect,#b{fill:red} rect{stroke:none;opacity:1}</style></svg>)", 4},
      {R"(<svg><style><![CDATA[ @media print { a, b {fill:red} } ]]></style></svg>)", 3},
      {"<?xml-stylesheet type=\"text/css\" href=\"data:text/css;base64,YSwgYiB7ZmlsbDpyZWR9\"?><svg/>", 2},
  };
  for (const auto& sheet : sheets) EXPECT_EQ(svg::style_selectors(sheet.text), sheet.selectors) << sheet.text;
}

// Whatever a picture's cost lies in (a path the renderer fills for minutes or parses past its
// memory, a mask surface larger than its memory, styling that matches siblings against
// siblings), the worker that
// parses or draws it is stopped at its share: the picture is left out with that share's
// message, and the work goes on with its account untouched.
TEST(Svg, PicturesThatOutgrowTheirShareInTheWorkerAreLeftOut) {
  std::string path = R"(<svg xmlns="http://www.w3.org/2000/svg" width="1000" height="1000"><path fill-rule="evenodd" d="M0 0)";
  for (int i = 0; i < 1'000'000; ++i) path += " L" + std::to_string((i * 37) % 1000) + " " + std::to_string((i * 91) % 1000);
  path += R"("/></svg>)";
  const std::string mask = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10000" height="10000"><mask id="m">)"
                           R"(<rect width="10000" height="10000" fill="white"/></mask>)"
                           R"x(<rect width="10000" height="10000" fill="teal" mask="url(#m)"/></svg>)x";
  std::string siblings = R"(<svg xmlns="http://www.w3.org/2000/svg" width="30" height="20">)"
                         R"(<style>rect:nth-child(3n+1) { fill: red }</style><g>)";
  for (int i = 0; i < 100'000; ++i) siblings += R"(<rect width="1" height="1"/>)";
  siblings += "</g></svg>";
  const struct {
    const char* name;
    const std::string& svg;
    std::uint64_t memory;
    bool deadline;
    const char* message;
  } cases[] = {
      {"a long path", path, std::uint64_t{1} << 40, true, "it could not be drawn in its share of the compilation's time"},
      // (the XML parser words an allocation that failed as a syntax error)
      {"a long path in little memory", path, std::uint64_t{256} << 20, false,
       "it needs more memory than its share of the compilation's"},
      {"a large mask", mask, std::uint64_t{256} << 20, false, "it needs more memory than its share of the compilation's"},
      {"costly styling", siblings, std::uint64_t{1} << 40, true, "it could not be drawn in its share of the compilation's time"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A deadline whose share leaves the account time enough to see the worker stopped on any
    // machine: half of its four seconds in processor time, the same in every run. (A machine
    // that gives the worker less than two thirds of a core meets the end of the pictures' time
    // first, and says so.)
    WorkAccount account(c.memory, c.deadline ? std::optional(std::chrono::steady_clock::now() + std::chrono::seconds(4))
                                             : std::nullopt);
    const WorkAccountScope scope(&account);
    auto svg = parse(c.svg);
    ASSERT_TRUE(svg) << svg.error().view();
    auto pdf = svg_render_pdf(**svg);
    ASSERT_FALSE(pdf);
    const std::string_view message = pdf.error().view();
    if (message != "it could not be drawn in the time the compilation had left") {
      EXPECT_TRUE(message.starts_with(c.message)) << message;
      if (c.deadline) {
        EXPECT_EQ(message.substr(std::string_view(c.message).size()), " (2.0 s)");
      }
    }
    EXPECT_FALSE(account.spent());
    EXPECT_FALSE(account.deadline_passed());
  }
}

// A picture's share of memory is a figure of the work's budget, whatever the work holds at the
// moment, and comes on top of what any request costs the worker (its heap, the fonts sent): a
// small chart with labels is drawn in a budget of 128 MiB, with 100 MiB of it held or none.
TEST(Svg, ASmallPictureWithTextIsDrawnWhateverTheWorkHolds) {
  const SvgFontSource fonts{hash_str("engine fonts"), &engine_font_files, nullptr};
  std::string chart = R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">)";
  for (int k = 0; k < 10; ++k)
    chart += "<rect x=\"" + std::to_string(10 * k) + "\" y=\"" + std::to_string(90 - 7 * k) + "\" width=\"8\" height=\"" +
             std::to_string(7 * k) + "\"/><text x=\"" + std::to_string(10 * k) + "\" y=\"98\" font-size=\"6\">" +
             std::to_string(k) + "</text>";
  chart += "</svg>";
  for (const std::int64_t held : {std::int64_t{0}, std::int64_t{100} << 20}) {
    SCOPED_TRACE(held);
    WorkAccount account(std::uint64_t{128} << 20);
    ASSERT_TRUE(account.add(held));
    const WorkAccountScope scope(&account);
    auto svg = decode_svg_image(Bytes::copy_of(chart), std::vector<Str>{Str("linux libertine")}, &fonts);
    ASSERT_TRUE(svg) << svg.error().view();
    EXPECT_FALSE((*svg)->left_out());
    auto pdf = svg_render_pdf(**svg);
    EXPECT_TRUE(pdf) << pdf.error().view();
    account.add(-held);
  }
}

// An unchanged picture is parsed once for the process: decoding it again gives the same image.
TEST(Svg, AnUnchangedPictureIsParsedOnce) {
  const std::string text = R"(<svg xmlns="http://www.w3.org/2000/svg" width="31" height="9"><rect width="3" height="3"/></svg>)";
  auto first = parse(text);
  auto second = parse(text);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(&**first, &**second);
}

// The size a root states, read without the parser, for a picture left out before it was
// parsed.
TEST(Svg, StatedSizeOfTheRoot) {
  const struct {
    const char* svg;
    double width, height;
  } cases[] = {
      {R"(<?xml version="1.0"?><!-- c --><svg width="2in" height='30'/>)", 144, 30},
      {R"(<svg:svg viewBox="0 0 40,50" width="10%"/>)", 40, 50},
      {R"(<svg width="5mm"><rect/></svg>)", 72 / 25.4 * 5, 100},
      {"<html/>", 100, 100},
  };
  for (const auto& c : cases) {
    const auto [w, h] = svg::stated_size(c.svg);
    EXPECT_DOUBLE_EQ(w, c.width) << c.svg;
    EXPECT_DOUBLE_EQ(h, c.height) << c.svg;
  }
}

// Each reference draws the whole tree it names again; a document whose references would make
// the renderer copy more than the bound is refused before it starts, one within it is drawn.
TEST(Svg, ReferencesDrawWithinTheirBound) {
  const auto doubling = [](int levels) {
    std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='10' "
                      "height='10'><defs><rect id='a0' width='1' height='1'/>";
    for (int i = 1; i < levels; ++i) {
      const std::string me = std::to_string(i), before = std::to_string(i - 1);
      svg += "<g id='a" + me + "'><use xlink:href='#a" + before + "'/><use href=\"#a" + before + "\"/></g>";
    }
    return svg + "</defs><use xlink:href='#a" + std::to_string(levels - 1) + "'/></svg>";
  };
  const struct {
    std::string svg;
    std::uint64_t instances;
  } cases[] = {
      {"<svg><rect id='a'/><g/></svg>", 0},
      {"<svg><defs><rect id='a'/></defs><use href='#a'/><!-- <use href='#a'/> --><use xlink:href = \"#a\"/></svg>", 2},
      {"<svg><g id='a'><use href='#a'/></g><use href='#nothing'/></svg>", 0},
      {"<svg><g id='a'><rect/><rect/></g><use href='#a'/><svg:use href='#b'/><g id='b'><use href='#a'/></g></svg>", 11},
      // Level i draws 2^(i+2) - 3 elements.
      {doubling(12), 6 * 4096 - 6 * 12 - 5},
      {doubling(60), svg::kManyInstances - (3 * 60 + 1)},
  };
  for (const auto& c : cases) EXPECT_EQ(svg::use_instances(c.svg), c.instances) << c.svg.substr(0, 80);

  // The bound is told before what the copies would take to draw is weighed against the time
  // left: a picture of millions of copies is refused for its references, not as too slow.
  {
    WorkAccount account(std::uint64_t{1} << 40, std::chrono::steady_clock::now() + std::chrono::seconds(60));
    const WorkAccountScope scope(&account);
    auto svg = parse(doubling(25));
    ASSERT_TRUE(svg) << svg.error().view();
    auto pdf = svg_render_pdf(**svg);
    ASSERT_FALSE(pdf);
    EXPECT_EQ(pdf.error().view(), "failed to convert SVG (its references draw more than 100000 elements)");
  }

  for (const int levels : {10, 20}) {
    SCOPED_TRACE(levels);
    auto svg = parse(doubling(levels));
    ASSERT_TRUE(svg) << svg.error().view();
    auto px = svg_render_pixels(**svg, 1.0);
    auto pdf = svg_render_pdf(**svg);
    if (levels == 10) {
      ASSERT_TRUE(px) << px.error().view();
      EXPECT_GT(inked(*px), 0u);
      EXPECT_TRUE(pdf) << pdf.error().view();
    } else {
      ASSERT_FALSE(px);
      EXPECT_EQ(px.error().view(), "failed to convert SVG (its references draw more than 100000 elements)");
      ASSERT_FALSE(pdf);
      EXPECT_EQ(pdf.error(), px.error());
    }
  }
}

// The families an SVG names choose which of the compile's fonts its text may use.
TEST(Svg, FamiliesNamedByTheDocument) {
  struct Case {
    const char* svg;
    std::vector<std::string> families;
  };
  const Case cases[] = {
      {R"(<text font-family="DejaVu Sans, serif">x</text>)", {"dejavu sans", "serif"}},
      {R"(<style>.a { font-family: 'Linux Libertine'; } .b{font-family:"Mono"}</style>)", {"linux libertine", "mono"}},
      {R"(<text style="font-size:3px;font-family:A;fill:red">x</text><text font-family='a'/>)", {"a"}},
      {R"(<text>no family</text>)", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const Str& f : svg::svg_font_families(c.svg)) got.emplace_back(f.view());
    EXPECT_EQ(got, c.families) << c.svg;
  }
}

// The runs of text the font book is asked about: each with the families and variant it
// inherits, attributes first and the style attribute over them, only text inside text
// elements, line ends dropped and tabs read as spaces.
TEST(Svg, TextSpansCarryTheirInheritedFontSettings) {
  struct Case {
    const char* svg;
    std::vector<std::string> spans;  // "text|family,family|style weight stretch"
  };
  const Case cases[] = {
      {R"(<svg><text x="1" font-family="'No Such', serif">a<tspan font-weight="bold">b</tspan></text></svg>)",
       {"a|No Such,serif|0 400 1000", "b|No Such,serif|0 700 1000"}},
      {R"(<svg><g font-style="italic" style="font-family: A; font-stretch: condensed"><text>x)"
       "\n\ty</text></g><title>not drawn</title></svg>",
       {"x y|A|1 400 750"}},
      {R"(<svg><text font-weight="bold">a<tspan font-weight="bolder">b</tspan><tspan font-weight="250">c</tspan>)"
       R"(<tspan font-weight="bold">d</tspan></text></svg>)",
       {"a||0 700 1000", "b||0 900 1000", "c||0 250 1000", "d||0 700 1000"}},
      {R"(<svg><text>unclosed)", {"unclosed||0 400 1000"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const SvgTextSpan& span : svg::svg_text_spans(c.svg)) {
      std::string families;
      for (const Str& f : span.families) families += (families.empty() ? "" : ",") + std::string(f.view());
      got.push_back(span.text + "|" + families + "|" + std::to_string(span.style) + " " + std::to_string(span.weight) +
                    " " + std::to_string(span.stretch));
    }
    EXPECT_EQ(got, c.spans) << c.svg;
  }
}

}  // namespace
}  // namespace zarvo::test
