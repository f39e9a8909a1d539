/*
 * Builds small frames in memory, exports them to PDF and compares the resulting bytes with the
 * operators and objects expected. A test fills a Frame with shapes, groups, links or text runs and
 * hands it to export_frame or export_frames, which returns the whole file, the first page's
 * content stream and the warnings. Drawing operators are checked in the content stream, while
 * patterns, fonts and graphics states are looked up as objects in the file. Text tests need fonts
 * installed on the system and skip without them, and checks with outside tools run only where the
 * tool is found. The expected strings are exact, so a change in the order or number format of what
 * the exporter writes shows up here.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <regex>

#include "pdf_test_support.h"
#include "zarvo/text/text_item.h"
#include "zarvo/visualize/color.h"
#include "zarvo/visualize/gradient.h"
#include "zarvo/visualize/shape.h"

namespace zarvo::pdf::testing {
namespace {

// After a failed export this comes back empty, with the failure already recorded by export_frames.
// With a successful export, `content` alone stays empty if object 2 names no content stream.
struct Export {
  std::string pdf;
  std::string content;  // the first page's content stream
  DiagList warnings;
};

Export export_frames(std::vector<Frame> frames) {
  PdfDocument doc;
  // The document keeps pointers into `frames`, so the vector must neither grow nor go away before
  // pdf_export returns. Page numbers count from 1.
  for (std::size_t i = 0; i < frames.size(); ++i) doc.pages.push_back(PdfPage{&frames[i], nullptr, i + 1});
  auto out = pdf_export(doc);
  // A function that returns a value cannot use the ASSERT macros, so the failure is recorded here
  // and the early return below keeps `out` from being read when it holds nothing.
  EXPECT_TRUE(out.has_value());
  Export e;
  if (!out) return e;
  e.pdf = out->bytes;
  e.warnings = out->warnings;
  // Object 1 is the page tree and object 2 the first page, an order that the tests reading object
  // 2 directly also count on.
  const std::string page = object_text(e.pdf, 2);
  const std::size_t at = page.find("/Contents ");
  // "/Contents " is ten characters long, so the substring starts at the object number, and stoi
  // stops at the space after it: "7 0 R" gives 7.
  if (at != std::string::npos) e.content = stream_data(e.pdf, std::stoi(page.substr(at + 10)));
  return e;
}

Export export_frame(Frame frame) { return export_frames({std::move(frame)}); }

// The default height of 100 is where the "1 0 0 -1 0 100 cm" at the start of the expected streams
// comes from. Frames measure y downwards and PDF upwards, so a point at y = 20 lands at 100 - 20 =
// 80.
Frame page(double w = 200, double h = 100) { return frame_new(Size::of(w, h), FrameKind::Hard); }

Paint rgb(float r, float g, float b, float a = 1) { return Paint::solid(make_rgb(r, g, b, a)); }

void push_shape(Frame& f, Point pos, Geometry g, std::optional<Paint> fill, std::optional<FixedStroke> stroke = {}) {
  frame_push(f, pos, shape_item(Shape{std::move(g), std::move(fill), std::move(stroke)}, Span::detached()));
}

// Matches do not overlap, because the search goes on after the end of the last one: "aa" is found
// once in "aaa". The needle must not be empty, since its length is what moves the search forward.
std::size_t count(const std::string& s, std::string_view needle) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = s.find(needle, at)) != std::string::npos; at += needle.size()) ++n;
  return n;
}

TEST(PdfContent, FillsAreNotRepeated) {
  Frame f = page();
  // The first fill writes the colour space, the colour and the graphics state. The second is the
  // same and writes only its path, and the third changes the colour within the same space, so it
  // writes `scn` without `cs`.
  push_shape(f, Point::of(10, 20), Geometry::rect(Size::of(30, 40)), rgb(1, 0, 0));
  push_shape(f, Point::of(10, 20), Geometry::rect(Size::of(30, 40)), rgb(1, 0, 0));
  push_shape(f, Point::of(10, 20), Geometry::rect(Size::of(30, 40)), rgb(0, 0, 1));
  // The `k` operator selects the CMYK space by itself, with no named resource. It thereby replaces
  // the sRGB space, which is why the blue fill after it needs `/srgb cs` again although blue was
  // the last sRGB colour set.
  push_shape(f, Point::of(0, 0), Geometry::rect(Size::of(5, 5)), Paint::solid(make_color(ColorVariant::Cmyk, 0, 1, 0, 0)));
  push_shape(f, Point::of(0, 0), Geometry::rect(Size::of(5, 5)), rgb(0, 0, 1));
  push_shape(f, Point::of(0, 0), Geometry::rect(Size::of(5, 5)), Paint::solid(make_luma(0.5f)));
  const Export e = export_frame(f);
  expect_readers_accept(e.pdf);
  EXPECT_EQ(e.content,
            "1 0 0 -1 0 100 cm\n"
            "/srgb cs\n1 0 0 scn\n/Gs0 gs\n10 20 30 40 re\nf\n"
            "10 20 30 40 re\nf\n"
            "0 0 1 scn\n10 20 30 40 re\nf\n"
            "0 1 0 0 k\n0 0 5 5 re\nf\n"
            "/srgb cs\n0 0 1 scn\n0 0 5 5 re\nf\n"
            "/d65gray cs\n0.5 scn\n0 0 5 5 re\nf");
  const std::string res = object_text(e.pdf, find_object(e.pdf, "/ExtGState <<"));
  EXPECT_NE(res.find("/srgb [/ICCBased"), std::string::npos) << res;
  EXPECT_NE(res.find("/d65gray [/ICCBased"), std::string::npos);
  // Only spaces that the page used are listed in its resources, and nothing here is painted in
  // Oklab.
  EXPECT_EQ(res.find("/oklab"), std::string::npos);
}

TEST(PdfContent, StrokesWriteWhatChanged) {
  Frame f = page();
  FixedStroke s;
  // The line's end is relative to its position: from (10, 10) by (30, -5) gives "10 10 m" and "40
  // 5 l". As the first stroke on the page it writes the full stroke state, and its exact repeat
  // below writes only the path.
  push_shape(f, Point::of(10, 10), Geometry::line(Point::of(30, -5)), std::nullopt, s);
  push_shape(f, Point::of(10, 10), Geometry::line(Point::of(30, -5)), std::nullopt, s);
  FixedStroke thick = s;
  thick.thickness = Abs::points(2);
  push_shape(f, Point::of(0, 0), Geometry::line(Point::of(1, 1)), std::nullopt, thick);
  FixedStroke dashed = thick;
  dashed.dash = FixedDashPattern{{Abs::points(3), Abs::points(2)}, Abs::points(1)};
  // Colour and width are written again along with the new dash, though neither differs from the
  // stroke before. The colour space, cap, join and miter limit are left out.
  push_shape(f, Point::of(0, 0), Geometry::line(Point::of(1, 1)), std::nullopt, dashed);
  // Negative or all-zero dash arrays are drawn solid.
  FixedStroke bad = thick;
  bad.dash = FixedDashPattern{{Abs::points(-3), Abs::points(2)}, Abs{}};
  push_shape(f, Point::of(0, 0), Geometry::line(Point::of(1, 1)), std::nullopt, bad);
  FixedStroke zeros = dashed;
  zeros.dash = FixedDashPattern{{Abs{}, Abs{}}, Abs{}};
  // This comes down to the same solid two-point stroke as the one before it, so the expected text
  // has no stroke state here and goes straight to the path.
  push_shape(f, Point::of(0, 0), Geometry::line(Point::of(1, 1)), std::nullopt, zeros);
  // A zero-width stroke draws nothing; with a fill the shape is only filled.
  FixedStroke none = s;
  none.thickness = Abs{};
  push_shape(f, Point::of(0, 0), Geometry::rect(Size::of(4, 4)), std::nullopt, none);
  push_shape(f, Point::of(0, 0), Geometry::rect(Size::of(4, 4)), rgb(0, 1, 0), none);
  const Export e = export_frame(f);
  expect_readers_accept(e.pdf);
  EXPECT_EQ(e.content,
            "1 0 0 -1 0 100 cm\n"
            "/d65gray CS\n0 SCN\n1 w\n0 J\n0 j\n[] 0 d\n4 M\n/Gs0 gs\n10 10 m\n40 5 l\nS\n"
            "10 10 m\n40 5 l\nS\n"
            "0 SCN\n2 w\n0 0 m\n1 1 l\nS\n"
            "0 SCN\n2 w\n[3 2] 1 d\n0 0 m\n1 1 l\nS\n"
            "0 SCN\n2 w\n[] 0 d\n0 0 m\n1 1 l\nS\n"
            "0 0 m\n1 1 l\nS\n"
            "/srgb cs\n0 1 0 scn\n0 0 4 4 re\nf");
}

TEST(PdfContent, PathsGroupsClipsAndDegenerateRects) {
  Frame inner = frame_new(Size::of(50, 50), FrameKind::Soft);
  Path p;
  p.move_to(Point::of(0, 0));
  p.cubic_to(Point::of(1, 2), Point::of(3, 4), Point::of(5, 6));
  p.close_path();
  // The shape's position is added to each point of the path: placed at (1, 1), the control points
  // (1, 2), (3, 4) and (5, 6) become "2 3 4 5 6 7 c". Fill and stroke together are painted by the
  // single operator `B`.
  push_shape(inner, Point::of(1, 1), Geometry::path(p), rgb(0, 0, 0), FixedStroke{});
  // Too thin to cover anything: nothing at all is written for it.
  push_shape(inner, Point::of(1, 1), Geometry::rect(Size::of(0, 10)), rgb(1, 1, 1), FixedStroke{});
  push_shape(inner, Point::of(1, 1), Geometry::path(Path{}), rgb(1, 1, 1));
  Frame f = page();
  frame_push(f, Point::of(10, 20), FrameItem::group(GroupItem{inner, Transform::identity(), clip_path_record(rect_path(Size::of(50, 50)))}));
  // Uses the same black as the path inside the group. `Q` brings back the graphics state from
  // before the group, so what was set inside no longer holds and must be written again; without
  // that, this square would be painted with the wrong state.
  push_shape(f, Point::of(0, 0), Geometry::rect(Size::of(1, 1)), rgb(0, 0, 0));
  const Export e = export_frame(f);
  expect_readers_accept(e.pdf);
  EXPECT_EQ(e.content,
            "1 0 0 -1 0 100 cm\nq\n1 0 0 1 10 20 cm\n"
            "0 0 m\n50 0 l\n50 50 l\n0 50 l\nh\nW\nn\n"
            "/srgb cs\n0 0 0 scn\n/d65gray CS\n0 SCN\n1 w\n0 J\n0 j\n[] 0 d\n4 M\n/Gs0 gs\n"
            "1 1 m\n2 3 4 5 6 7 c\nh\nB\nQ\n"
            // The colour set inside the group is set again after it.
            "/srgb cs\n0 0 0 scn\n/Gs0 gs\n0 0 1 1 re\nf");
}

TEST(PdfContent, OpacityStatesAndTransparencyGroup) {
  Frame f = page();
  // The alpha comes out in steps of 1/255: 0.5 becomes 128/255, written as 0.5019608. The stroke
  // below asks for 128/255 outright and must give the same number.
  push_shape(f, Point::of(0, 0), Geometry::rect(Size::of(10, 10)), rgb(1, 0, 0, 0.5f));
  FixedStroke s;
  s.paint = Paint::solid(make_luma(0, 128.0f / 255.0f));
  push_shape(f, Point::of(0, 0), Geometry::line(Point::of(10, 10)), std::nullopt, s);
  const Export e = export_frame(f);
  expect_readers_accept(e.pdf);
  EXPECT_NE(object_text(e.pdf, 2).find("/Group <<\n  /Type /Group\n  /S /Transparency"), std::string::npos);
  const int gs = find_object(e.pdf, "/Type /ExtGState");
  const std::string first = object_text(e.pdf, gs);
  EXPECT_NE(first.find("/ca 0.5019608"), std::string::npos) << first;
  EXPECT_NE(first.find("/CA 1"), std::string::npos);
  // The fill's state sets `/ca` and leaves `/CA` at 1, and the stroke's state does the reverse.
  // The two are expected in neighbouring objects, in the order of first use.
  const std::string second = object_text(e.pdf, gs + 1);
  EXPECT_NE(second.find("/ca 1"), std::string::npos) << second;
  EXPECT_NE(second.find("/CA 0.5019608"), std::string::npos);
}

TEST(PdfContent, LinksInRotatedGroupsTakeTheBoundingBox) {
  Frame inner = frame_new(Size::of(10, 10), FrameKind::Soft);
  frame_push(inner, Point::of(0, 0), FrameItem::meta(Meta{Meta::Link{Destination{Str("https://x.org")}}}, Size::of(10, 10)));
  Frame f = page(100, 100);
  frame_push(f, Point::of(50, 50), FrameItem::group(GroupItem{inner, Transform::rotate(Angle::degrees(45)), Rc<Record>()}));
  const Export e = export_frame(f);
  expect_readers_accept(e.pdf);
  const std::string pg = object_text(e.pdf, 2);
  // Turned by 45 degrees about (50, 50), the square's corners lie at (50, 50), (57.07, 57.07),
  // (50, 64.14) and (42.93, 57.07). Their bounding box runs from 42.93 to 57.07 across and from 50
  // to 64.14 down, and on a page 100 high the latter becomes 50 and 35.86.
  EXPECT_NE(pg.find("/Rect [42.928932 50 57.071068 35.857864]"), std::string::npos) << pg;
}

TEST(PdfContent, GradientsBecomeShadings) {
  GradientData lin;
  lin.stops = {{make_rgb(1, 0, 0), 0}, {make_rgb(0, 0, 1), 1}};
  lin.space = ColorSpace::Oklab;
  GradientData three = lin;
  three.stops.insert(three.stops.begin() + 1, GradientStop{make_rgb(0, 1, 0), 0.5});
  three.angle = Angle::degrees(135);
  GradientData hsl = lin;
  hsl.space = ColorSpace::Hsl;
  GradientData radial = lin;
  radial.kind = GradientKind::Radial;
  radial.space = ColorSpace::Srgb;
  GradientData conic = lin;
  conic.kind = GradientKind::Conic;
  conic.space = ColorSpace::Srgb;
  GradientData gray_conic = conic;
  gray_conic.space = ColorSpace::D65Gray;
  Frame f = page();
  // `lin` stands twice in the list, so these seven shapes need only six patterns, Gr0 to Gr5. The
  // stroke further down therefore gets Gr6, and changing this list shifts the names checked below.
  for (const GradientData& g : {lin, lin, three, hsl, radial, conic, gray_conic}) {
    push_shape(f, Point::of(10, 10), Geometry::rect(Size::of(40, 20)), Paint::gradient(make_gradient(g)));
  }
  // A gradient stroke on a horizontal line is laid over a box one point high.
  FixedStroke s;
  s.paint = Paint::gradient(make_gradient(lin));
  push_shape(f, Point::of(0, 0), Geometry::line(Point::of(40, 0)), std::nullopt, s);
  const Export e = export_frame(f);
  expect_readers_accept(e.pdf);
  // The same gradient at the same place is set again but shares its pattern.
  EXPECT_EQ(count(e.content, "/Pattern cs\n/Gr0 scn"), 2u) << e.content;
  EXPECT_NE(e.content.find("/Pattern CS\n/Gr6 SCN"), std::string::npos) << e.content;
  const int p0 = find_object(e.pdf, "/PatternType 2");
  const std::string first = object_text(e.pdf, p0);
  EXPECT_NE(first.find("/Coords [0 0 1 0]"), std::string::npos) << first;
  EXPECT_NE(first.find("/ColorSpace [/DeviceN [/L /A /B]"), std::string::npos);
  // The gradient is defined on a unit square and the matrix stretches it over the shape: 40 wide,
  // 20 high and flipped, with its origin at x = 10 and y = 100 - 10 = 90.
  EXPECT_NE(first.find("/Matrix [40 0 0 -20 10 90]"), std::string::npos) << first;
  // Two stops: one exponential function and no stitching function.
  const int fn = std::stoi(first.substr(first.find("/Function ") + 10));
  EXPECT_NE(object_text(e.pdf, fn).find("/FunctionType 2"), std::string::npos);
  // Three stops: a stitching function of two.
  const int p2 = find_object(e.pdf, "/Coords [1 0 ");
  ASSERT_NE(p2, 0) << "135 degrees starts at (1, 0)";
  const std::string stitched = object_text(e.pdf, std::stoi(object_text(e.pdf, p2).substr(object_text(e.pdf, p2).find("/Function ") + 10)));
  EXPECT_NE(stitched.find("/FunctionType 3"), std::string::npos) << stitched;
  // A stitching function has one bound fewer than it has parts, so two parts leave just the offset
  // of the middle stop.
  EXPECT_NE(stitched.find("/Bounds [0.5]"), std::string::npos);
  // Hsl: 34 functions per pair.
  const int stitch_hsl = find_object(e.pdf, "/Bounds [0 0.03125");
  ASSERT_NE(stitch_hsl, 0);
  // The functions are listed as references, so counting " 0 R" counts them. The 33 bounds between
  // 34 functions start at 0, and the next one is 1/32 = 0.03125.
  EXPECT_EQ(count(object_text(e.pdf, stitch_hsl), " 0 R"), 34u);
  // Conic gradients become a mesh: two sRGB colours give twenty patches of 73 bytes.
  const int mesh = find_object(e.pdf, "/ShadingType 6");
  ASSERT_NE(mesh, 0);
  // A patch takes 1 byte for its flag, 48 for twelve control points of two 2-byte coordinates, and
  // 24 for four corner colours of three 2-byte components, which makes 73.
  EXPECT_EQ(stream_data(e.pdf, mesh).size(), 20u * 73u);
  EXPECT_NE(object_text(e.pdf, mesh).find("/Decode [0 1 0 1 0 1 0 1 0 1]"), std::string::npos);
  // The decode array has a pair for x, one for y and one per colour component. Three pairs instead
  // of five thus pick out the gray mesh, whose corner colours take 4 * 2 = 8 bytes in place of 24.
  const int gray_mesh = find_object(e.pdf, "/Decode [0 1 0 1 0 1]");
  ASSERT_NE(gray_mesh, 0);
  EXPECT_EQ(stream_data(e.pdf, gray_mesh).size(), 20u * (1 + 48 + 8));
  EXPECT_NE(e.pdf.find("/Matrix [40 0 0 -1 0 100]"), std::string::npos);
}

TEST(PdfContent, DeepNestingIsBounded) {
  Frame f = frame_new(Size::of(10, 10), FrameKind::Soft);
  push_shape(f, Point::of(0, 0), Geometry::rect(Size::of(1, 1)), rgb(0, 0, 0));
  // Wraps the frame from the inside out: each turn moves what has been built so far into a new
  // outer group, so the shape ends up 3000 groups deep before the page adds one more.
  for (int i = 0; i < 3000; ++i) {
    Frame outer = frame_new(Size::of(10, 10), FrameKind::Soft);
    frame_push(outer, Point::of(0, 0), FrameItem::group(GroupItem{std::move(f), Transform::identity(), Rc<Record>()}));
    f = std::move(outer);
  }
  Frame p = page();
  frame_push(p, Point::of(0, 0), FrameItem::group(GroupItem{std::move(f), Transform::identity(), Rc<Record>()}));
  const Export e = export_frame(std::move(p));
  expect_readers_accept(e.pdf);
  // The limit is reported once for the export, not once for each group beyond it.
  EXPECT_EQ(e.warnings.size(), 1u);
  // Each `q` must still have its `Q` where the nesting is cut short. The stream does not end with
  // a line break, so a closing `Q` at its very end is missed by the count and added separately.
  EXPECT_EQ(count(e.content, "q\n"), count(e.content, "Q\n") + (e.content.ends_with("Q") ? 1 : 0));
}

TEST(PdfContent, ConicMeshesFollowTheColours) {
  GradientData same;
  same.kind = GradientKind::Conic;
  same.space = ColorSpace::Srgb;
  same.stops = {{make_rgb(0, 1, 0), 0}, {make_rgb(0, 1, 0), 1}};
  GradientData edge = same;
  edge.stops = {{make_rgb(1, 0, 0), 0}, {make_rgb(1, 0, 0), 0.5}, {make_rgb(0, 0, 1), 0.5}, {make_rgb(0, 0, 1), 1}};
  Frame f = page();
  push_shape(f, Point::of(0, 0), Geometry::rect(Size::of(40, 40)), Paint::gradient(make_gradient(same)));
  push_shape(f, Point::of(50, 0), Geometry::rect(Size::of(40, 40)), Paint::gradient(make_gradient(edge)));
  const Export e = export_frame(f);
  expect_readers_accept(e.pdf);
  const int first = find_object(e.pdf, "/ShadingType 6");
  // One colour over a full turn: four patches.
  EXPECT_EQ(stream_data(e.pdf, first).size(), 4u * 73u);
  // Two equal offsets make one zero-width patch: 2 + 1 + 2 patches of a half turn each.
  int second = 0;
  // find_object is given no place to start from, so the second mesh is sought by object number
  // after the first. `second` stays 0 when none turns up below 200, and the assertion then ends
  // the test.
  for (int n = first + 1; n < 200 && !second; ++n) {
    if (object_text(e.pdf, n).find("/ShadingType 6") != std::string::npos) second = n;
  }
  ASSERT_NE(second, 0);
  EXPECT_EQ(stream_data(e.pdf, second).size(), 5u * 73u);
}

// ---- text ----------------------------------------------------------------------------------

std::optional<Font> load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A font that is not installed gives no value, which the text tests turn into a skip rather than
  // a failure.
  if (!in) return std::nullopt;
  std::string data((std::istreambuf_iterator<char>(in)), {});
  return font_new(Bytes::adopt(std::move(data)), 0);
}

// One font for each kind of outline: DejaVu has TrueType outlines, embedded as `/FontFile2`, and
// Libertine has CFF outlines, embedded as `/CIDFontType0C`. The tests rely on that difference.
const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kLibertine = "/usr/share/fonts/opentype/linux-libertine/LinLibertine_R.otf";

// A run shaped by the font's own advances, one glyph per character (or the given glyph).
TextItem run(const Font& font, std::string_view text, double size = 10) {
  TextItem item{font, Abs::points(size), Paint(), std::nullopt, Lang{}, Str(text), {}};
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Each byte is taken as one character, so the text must be ASCII; drawn_run serves for
    // anything else. A character that the font lacks becomes glyph 0.
    const std::uint16_t id = font.glyph_of(static_cast<unsigned char>(text[i])).value_or(0);
    item.glyphs.push_back(Glyph{.id = id,
                                .range_start = static_cast<std::uint16_t>(i),
                                .range_end = static_cast<std::uint16_t>(i + 1),
                                .x_advance = font.x_advance(id).value_or(Em{}),
                                .x_offset = {}});
  }
  return item;
}

TEST(PdfText, RunsFontsAndExtraction) {
  auto dejavu = load(kDejaVu);
  auto libertine = load(kLibertine);
  if (!dejavu || !libertine) GTEST_SKIP() << "system fonts missing";
  Frame f = page(300, 100);
  frame_push(f, Point::of(10, 20), make_text_frame_item(run(*dejavu, "Hello")));
  frame_push(f, Point::of(10, 40), make_text_frame_item(run(*dejavu, "World")));
  frame_push(f, Point::of(10, 60), make_text_frame_item(run(*libertine, "Serif face", 12)));
  // "fi" as one ligature glyph, and a glyph moved right by 0.1 em.
  TextItem lig = run(*dejavu, "fit");
  const std::uint16_t fi = dejavu->glyph_of(0xFB01).value_or(0);
  ASSERT_NE(fi, 0);
  // The ligature covers bytes 0 to 2 of "fit", and the "t" keeps its own glyph with bytes 2 to 3.
  lig.glyphs = {Glyph{.id = fi, .range_start = 0, .range_end = 2, .x_advance = *dejavu->x_advance(fi), .x_offset = {}}, lig.glyphs[2]};
  Glyph moved = lig.glyphs[1];
  moved.x_offset = Em::of(0.1);
  lig.glyphs.set(1, moved);
  frame_push(f, Point::of(10, 80), make_text_frame_item(lig));
  TextItem stroked = run(*dejavu, "S");
  stroked.stroke = FixedStroke{};
  frame_push(f, Point::of(100, 80), make_text_frame_item(stroked));
  // Plain text after the stroked run, so that the rendering mode has to go from 2 (fill and
  // stroke) back to 0 (fill).
  frame_push(f, Point::of(120, 80), make_text_frame_item(run(*dejavu, "T")));
  const Export e = export_frame(f);
  expect_readers_accept(e.pdf);
  // Set once for the first two runs, again after the other font.
  EXPECT_EQ(count(e.content, "/F0 10 Tf"), 2u) << e.content;
  EXPECT_EQ(count(e.content, "/F1 12 Tf"), 1u);
  // The text matrix flips y once more to undo the flip of the page, since the glyphs would
  // otherwise stand upside down.
  EXPECT_NE(e.content.find("BT\n1 0 0 -1 10 20 Tm\n["), std::string::npos);
  EXPECT_NE(e.content.find("2 Tr\n"), std::string::npos);
  EXPECT_LT(e.content.find("2 Tr\n"), e.content.find("0 Tr\n"));
  // Adjustments in a `TJ` array are in thousandths of an em and are subtracted from the position,
  // so a move to the right by 0.1 em is written as -100.
  EXPECT_NE(e.content.find(" -100 "), std::string::npos) << e.content;

  const int type0 = find_object(e.pdf, "/Subtype /Type0");
  const std::string t0 = object_text(e.pdf, type0);
  // Six capitals and a plus sign mark a subset font. The line break in the pattern also checks
  // that nothing follows the name, whereas the font with CFF outlines has the name of its
  // encoding, "-Identity-H", added at the end.
  EXPECT_TRUE(std::regex_search(t0, std::regex("/BaseFont /[A-Z]{6}\\+DejaVuSans\n"))) << t0;
  const std::string cff = object_text(e.pdf, find_object(e.pdf, "-Identity-H"));
  EXPECT_TRUE(std::regex_search(cff, std::regex("/BaseFont /[A-Z]{6}\\+LinLibertine"))) << cff;
  EXPECT_NE(e.pdf.find("/Subtype /CIDFontType0C"), std::string::npos);
  EXPECT_NE(e.pdf.find("/CIDToGIDMap /Identity"), std::string::npos);

  // The ligature keeps the document's "fi".
  const std::string cmap = stream_data(e.pdf, std::stoi(t0.substr(t0.find("/ToUnicode ") + 11)));
  char fi_entry[32];
  // The entry maps the glyph's number to UTF-16 text: 0066 is "f" and 0069 is "i", so one glyph
  // reads back as two letters.
  std::snprintf(fi_entry, sizeof fi_entry, "<%04X> <00660069>", fi);
  EXPECT_NE(cmap.find(fi_entry), std::string::npos) << cmap;

  if (have_tool("pdffonts")) {
    const ToolRun r = run_on_pdf(e.pdf, "pdffonts {}");
    EXPECT_EQ(r.status, 0) << r.output;
    // Two neighbouring "yes" columns say that a font is embedded and subset. As matches do not
    // overlap, a row with three of them still counts once, which gives one match for each of the
    // two fonts.
    EXPECT_EQ(count(r.output, " yes yes "), 2u) << r.output;
  }
  if (have_tool("pdftotext")) {
    const ToolRun r = run_on_pdf(e.pdf, "pdftotext {} -");
    EXPECT_NE(r.output.find("Hello"), std::string::npos) << r.output;
    EXPECT_LT(r.output.find("Hello"), r.output.find("World"));
    EXPECT_NE(r.output.find("Serif face"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("fit"), std::string::npos) << r.output;
  }
}

TEST(PdfText, SpacesReadAsSpaces) {
  auto dejavu = load(kDejaVu);
  if (!dejavu) GTEST_SKIP();
  Frame f = page();
  frame_push(f, Point::of(10, 20), make_text_frame_item(run(*dejavu, "a b")));
  const Export e = export_frame(f);
  const std::string t0 = object_text(e.pdf, find_object(e.pdf, "/Subtype /Type0"));
  const std::string cmap = stream_data(e.pdf, std::stoi(t0.substr(t0.find("/ToUnicode ") + 11)));
  char entry[32];
  std::snprintf(entry, sizeof entry, "<%04X> <0020>", *dejavu->glyph_of(' '));
  EXPECT_NE(cmap.find(entry), std::string::npos) << cmap;
}

TEST(PdfText, SubsetTagsSeparateFontsOfOneName) {
  auto a = load(kDejaVu);
  if (!a) GTEST_SKIP();
  // The same file with one byte more: the same name, another font.
  std::string data(a->data().view());
  data.push_back('\0');
  auto b = font_new(Bytes::adopt(std::move(data)), 0);
  ASSERT_TRUE(b);
  Frame f = page();
  frame_push(f, Point::of(10, 20), make_text_frame_item(run(*a, "x")));
  frame_push(f, Point::of(10, 40), make_text_frame_item(run(*b, "x")));
  const Export e = export_frame(f);
  expect_readers_accept(e.pdf);
  std::smatch m;
  std::vector<std::string> names;
  std::string rest = e.pdf;
  const std::regex re("/FontName /([A-Z]{6}\\+DejaVuSans)");
  while (std::regex_search(rest, m, re)) {
    // The match refers into `rest`, so the name has to be copied out before `rest` is replaced by
    // what follows the match.
    names.push_back(m[1]);
    rest = m.suffix();
  }
  ASSERT_EQ(names.size(), 2u);
  // The pattern fixes the part after the plus sign, so names that differ must differ in their
  // tags.
  EXPECT_NE(names[0], names[1]);
}

TEST(PdfText, EmptyRunStillEmbedsTheFont) {
  auto dejavu = load(kDejaVu);
  if (!dejavu) GTEST_SKIP();
  Frame f = page();
  frame_push(f, Point::of(10, 20), make_text_frame_item(run(*dejavu, "")));
  const Export e = export_frame(f);
  expect_readers_accept(e.pdf);
  // A run without glyphs still opens a text object, sets its position and shows an empty array.
  EXPECT_NE(e.content.find("BT\n1 0 0 -1 10 20 Tm\n[] TJ\nET"), std::string::npos) << e.content;
  EXPECT_NE(e.pdf.find("/FontFile2"), std::string::npos);
}

// A glyph as shaping leaves it: the character the font maps to it (0: the missing glyph), the
// bytes of the run's text it stands for, and an offset.
struct Drawn {
  char32_t c;
  // Byte offsets into the text, with `end` not included. Equal offsets mark a glyph that stands
  // for none of the text, such as a hyphen added at a line break.
  std::uint16_t start, end;
  double x_offset = 0;
};

TextItem drawn_run(const Font& font, std::string_view text, const std::vector<Drawn>& glyphs) {
  TextItem item{font, Abs::points(10), Paint(), std::nullopt, Lang{}, Str(text), {}};
  for (const Drawn& d : glyphs) {
    // Zero goes straight to glyph 0 without asking the font. The glyphs keep the order given,
    // which is the order drawn and may differ from that of the text.
    const std::uint16_t id = d.c ? font.glyph_of(d.c).value_or(0) : 0;
    item.glyphs.push_back(Glyph{.id = id,
                                .range_start = d.start,
                                .range_end = d.end,
                                .x_advance = font.x_advance(id).value_or(Em{}),
                                .x_offset = Em::of(d.x_offset)});
  }
  return item;
}

// What a reader copies out of a page, without the marks that set off right-to-left text and
// without the white space around it.
std::string copied_out(const ToolRun& r) {
  std::string s = r.output;
  for (const char* mark : {"\u202A", "\u202B", "\u202C", "\u202D", "\u202E", "\f"})
    for (std::size_t at; (at = s.find(mark)) != std::string::npos;) s.erase(at, std::strlen(mark));
  const std::size_t b = s.find_first_not_of(" \n");
  const std::size_t e = s.find_last_not_of(" \n");
  // For output that is blank throughout, both searches find nothing, and substr would throw on
  // such a start.
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

TEST(PdfText, RunsCopyOutAsWritten) {
  auto dejavu = load(kDejaVu);
  if (!dejavu) GTEST_SKIP();
  struct Case {
    const char* what;
    std::string text;
    std::vector<Drawn> glyphs;
    std::vector<std::string> actual;  // the text of each stretch set off, as written in the content
    std::string copied;               // what readers copy out (unchecked when empty)
    // Whether the glyphs in the order drawn read so without the marked content (a reader that
    // ignores actual text, as this machine's mutool does, copies them out so).
    bool by_map = true;
  };
  // Offsets count UTF-8 bytes, so a Hebrew letter takes two and a Chinese character three. In
  // "xab" the glyph for "b" is drawn before the one for "a", so those two alone are set off with
  // the text "(ab)" while "x" stays outside. Text in ASCII is written in parentheses; other text
  // is written as hexadecimal UTF-16 after the mark FEFF, so 中文 gives FEFF, 4E2D, 6587.
  const std::vector<Case> cases = {
      {"each glyph the next character", "abc", {{'a', 0, 1}, {'b', 1, 2}, {'c', 2, 3}}, {}, "abc"},
      {"one glyph for two characters", "fit", {{0xFB01, 0, 2}, {'t', 2, 3}}, {}, "fit"},
      {"a sign drawn before its letter", "xab", {{'x', 0, 1}, {'b', 2, 3, 0.02}, {'a', 1, 2}}, {"(ab)"}, "xab", false},
      {"a glyph that stands for none of the text", "ab", {{'a', 0, 1}, {'b', 1, 2}, {'c', 2, 2}}, {"(b)"}, "ab", false},
      // (one that begins the run belongs with the run before it, whose marked content cannot
      // reach it)
      {"a glyph without text that begins the run", "a", {{'c', 0, 0}, {'a', 0, 1}}, {}, ""},
      {"characters no face has, then one it has", "xyz!", {{0, 0, 1}, {0, 1, 2}, {0, 2, 3}, {'!', 3, 4}}, {"(xyz)"}, "xyz!",
       false},
      {"characters no face has, beyond ASCII", "中文", {{0, 0, 3}, {0, 3, 6}}, {"<FEFF4E2D6587>"}, "中文", false},
      {"the hyphen a line break adds", "ab", {{'a', 0, 1}, {'b', 1, 2}, {'-', 2, 2}}, {}, "ab-"},
      // Right to left, readers order the glyphs of a cluster themselves.
      {"right to left, a mark drawn after its letter", "\u05D0\u05D1\u05B8",
       {{0x05D1, 2, 4}, {0x05B8, 4, 6}, {0x05D0, 0, 2}}, {}, ""},
      {"right to left, a character no face has", "\u05D0\u05D1", {{0, 2, 4}, {0x05D0, 0, 2}}, {"<FEFF05D1>"}, ""},
  };
  std::vector<Frame> pages;
  for (const Case& c : cases) {
    Frame f = page();
    frame_push(f, Point::of(10, 20), make_text_frame_item(drawn_run(*dejavu, c.text, c.glyphs)));
    pages.push_back(std::move(f));
  }
  const Export e = export_frames(std::move(pages));
  expect_readers_accept(e.pdf);
  // The pages in order, from the page tree.
  std::vector<int> kids;
  const std::string tree = object_text(e.pdf, 1);
  const std::regex kid("(\\d+) 0 R");
  const std::size_t list = tree.find("/Kids");
  // Reading starts at `/Kids` so that references earlier in the object are not taken for pages.
  // Without that key it starts at the end and finds none, and the check of `i` against
  // `kids.size()` below then stops the test.
  for (auto it = std::sregex_iterator(tree.begin() + static_cast<std::ptrdiff_t>(list == std::string::npos ? tree.size() : list), tree.end(), kid);
       it != std::sregex_iterator(); ++it)
    kids.push_back(std::stoi((*it)[1]));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    ASSERT_LT(i, kids.size());
    const std::string page_obj = object_text(e.pdf, kids[i]);
    std::string content;
    if (const std::size_t at = page_obj.find("/Contents "); at != std::string::npos)
      content = stream_data(e.pdf, std::stoi(page_obj.substr(at + 10)));
    ASSERT_FALSE(content.empty()) << page_obj;
    // Counting the openings and closings catches a stretch set off without need as well as one
    // left open. A case that lists no stretches must have no marked content at all.
    EXPECT_EQ(count(content, " BDC\n"), c.actual.size()) << content;
    EXPECT_EQ(count(content, "EMC\n"), c.actual.size()) << content;
    for (const std::string& a : c.actual)
      EXPECT_NE(content.find("/Span << /ActualText " + a + " >> BDC\n"), std::string::npos) << content;
    // Leaves out only the comparison with the tools; the marked content of such a case has been
    // checked by now.
    if (c.copied.empty()) continue;
    // Both tools number pages from 1.
    const std::string n = std::to_string(i + 1);
    if (have_tool("pdftotext")) {
      EXPECT_EQ(copied_out(run_on_pdf(e.pdf, "pdftotext -enc UTF-8 -f " + n + " -l " + n + " {} -")), c.copied);
    }
    if (c.by_map && have_tool("mutool")) {
      EXPECT_EQ(copied_out(run_on_pdf(e.pdf, "{ mutool draw -q -F txt {} " + n + " 2>/dev/null; }")), c.copied);
    }
  }
}

}  // namespace
}  // namespace zarvo::pdf::testing
