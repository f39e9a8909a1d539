/*
 * Checks what belongs to a written PDF as a whole: page tree, catalog, information dictionary,
 * identifiers, page labels, outline, destinations and links, and the text string and number
 * writers beneath them. The document tests fill a small builder with pages, info and headings,
 * export it and search the returned bytes as plain text. Objects are found by a marker such as
 * /Type /Catalog or by their number, so a change in the order in which the writer numbers objects
 * shows up here. The builder owns what the exported document points to and must be filled before
 * the export. The remaining tests call the low-level writers directly and compare exact output.
 */
#include <gtest/gtest.h>

#include "pdf_test_support.h"
#include <bit>
#include <charconv>
#include <cmath>
#include <random>
#include <sstream>

#include "context.h"
#include "pdf_writer.h"
#include "zarvo/layout/frame.h"

namespace zarvo::pdf::testing {
namespace {

// Answers the writer's questions about headings from two plain lists. The headings come back in
// the order they were added, and a location that was not added gets a default Position.
struct FakeIntrospection : PdfIntrospection {
  std::vector<PdfHeading> list;
  std::vector<std::pair<Location, Position>> positions;
  std::vector<PdfHeading> headings() const override { return list; }
  Position position(const Location& loc) const override {
    for (const auto& [l, p] : positions) {
      if (l == loc) return p;
    }
    return Position{};
  }
  Location add(std::uint64_t level, std::string_view title, Position pos, std::optional<std::string_view> label = {},
               bool bookmarked = true) {
    // The count of headings so far plus one goes into the hash: 1 for the first, 2 for the second.
    // Headings with the same title or label thus keep different locations, which position() needs
    // because it returns the first match.
    Location loc{Hash128{list.size() + 1, 7}, 0, 0};
    PdfHeading h;
    h.location = loc;
    if (label) h.label = Str(*label);
    h.level = level;
    h.bookmarked = bookmarked;
    h.title = Str(title);
    list.push_back(h);
    positions.emplace_back(loc, pos);
    return loc;
  }
};

// The first three vectors run in parallel: entry i of each belongs to page i. Add pages through
// add_page(), which extends all three; a frame pushed alone would make write() read past the end
// of the other two.
struct Doc {
  std::vector<Frame> frames;
  std::vector<std::optional<Numbering>> numberings;
  std::vector<std::uint64_t> numbers;
  PdfDocumentInfo info;
  FakeIntrospection intro;
  PdfOptions options;

  void add_page(double w = 200, double h = 100, std::optional<std::string_view> pattern = {}, std::uint64_t number = 0) {
    frames.push_back(frame_new(Size::of(w, h), FrameKind::Hard));
    // The pattern must be one that parses, since the result is dereferenced at once. No pattern
    // means no numbering, which write() passes on as a null pointer.
    numberings.push_back(pattern ? std::optional<Numbering>(Numbering{*numbering_pattern_from_str(*pattern)})
                                 : std::nullopt);
    // Zero stands for "not given", and the page then takes its position. frames has already grown
    // at this point, so the first page gets 1.
    numbers.push_back(number ? number : frames.size());
  }

  std::string write() {
    PdfDocument doc;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      // The pages point into frames and numberings, so neither vector may grow between here and
      // the end of the export.
      doc.pages.push_back(PdfPage{&frames[i], numberings[i] ? &*numberings[i] : nullptr, numbers[i]});
    }
    doc.info = info;
    doc.introspection = &intro;
    auto out = pdf_export(doc, options);
    EXPECT_TRUE(out.has_value());
    // A failed expectation does not leave the function, so a failed export yields an empty string
    // for the caller's own checks to fail on.
    return out ? out->bytes : std::string();
  }
};

std::string catalog_of(const std::string& pdf) { return object_text(pdf, find_object(pdf, "/Type /Catalog")); }

TEST(PdfDocument, EmptyDocumentHasTheFixedSkeleton) {
  Doc d;
  d.add_page(595, 842);
  d.add_page(300, 400);
  const std::string pdf = d.write();
  // The four bytes above 127 in a comment after the version mark the file as binary for tools that
  // would otherwise treat it as text.
  ASSERT_TRUE(pdf.starts_with("%PDF-1.7\n%\x80\x80\x80\x80\n"));
  expect_readers_accept(pdf);
  // Object 1 is the page tree; the first page takes number 2.
  const std::string tree = object_text(pdf, 1);
  EXPECT_NE(tree.find("/Type /Pages"), std::string::npos);
  EXPECT_NE(tree.find("/Count 2"), std::string::npos);
  EXPECT_NE(tree.find("/Kids [2 0 R 3 0 R]"), std::string::npos);
  const std::string page = object_text(pdf, 2);
  EXPECT_NE(page.find("/MediaBox [0 0 595 842]"), std::string::npos);
  EXPECT_NE(page.find("/Annots []"), std::string::npos);
  EXPECT_EQ(page.find("/Group"), std::string::npos);
  const std::string cat = catalog_of(pdf);
  EXPECT_NE(cat.find("/Direction /L2R"), std::string::npos);
  EXPECT_NE(cat.find("/Dests <<\n  /Names []"), std::string::npos);
  EXPECT_EQ(cat.find("/Outlines"), std::string::npos);
  EXPECT_EQ(cat.find("/PageLabels"), std::string::npos);
  EXPECT_EQ(cat.find("/Lang"), std::string::npos);
  // An empty page holds only the flip.
  const int content = std::stoi(page.substr(page.find("/Contents ") + 10));
  // The flip turns the layout's downward y into PDF's upward y: with a height of 842, y = 0 at the
  // top becomes 842 and y = 842 becomes 0.
  EXPECT_EQ(stream_data(pdf, content), "1 0 0 -1 0 842 cm");
  // No title and no author: the information dictionary holds the creator only, and both
  // identifiers are the same.
  const std::string info = object_text(pdf, find_object(pdf, "/Creator"));
  EXPECT_EQ(info, "<<\n  /Creator (Zarvo 0.11.1)\n>>");
  const std::size_t id = pdf.find("/ID [(");
  ASSERT_NE(id, std::string::npos);
  // Six characters lead to the first identifier, which is 24 long. The 3 covers the closing
  // parenthesis, the space and the opening parenthesis before the second one.
  EXPECT_EQ(pdf.substr(id + 6, 24), pdf.substr(id + 6 + 24 + 3, 24));
}

TEST(PdfDocument, InfoStringsDatesAndIdentifiers) {
  Doc d;
  d.add_page();
  d.info.title = Str("Über Wege");
  d.info.authors = {Str("A"), Str("B")};
  // Month and day come first and the year after the time, so 3, 5 and 2024 give 20240305. With
  // Kind::Date the zero time is not written.
  d.info.date = Datetime{Datetime::Kind::Date, 3, 5, 0, 0, 0, 2024, 0};
  const std::string pdf = d.write();
  expect_readers_accept(pdf);
  const std::string info = object_text(pdf, find_object(pdf, "/Creator"));
  // A title that is not plain ASCII is written as hexadecimal UTF-16: FEFF is the byte order mark
  // and 00DC is the letter Ü.
  EXPECT_NE(info.find("/Title <FEFF00DC"), std::string::npos) << info;
  EXPECT_NE(info.find("/Author (A, B)"), std::string::npos);
  EXPECT_NE(info.find("/CreationDate (D:20240305)"), std::string::npos) << info;
  const std::string xmp = object_text(pdf, find_object(pdf, "/Subtype /XML"));
  EXPECT_NE(xmp.find("<rdf:li>A, B</rdf:li>"), std::string::npos);
  EXPECT_NE(xmp.find("<xmp:CreateDate>2024-03-05</xmp:CreateDate>"), std::string::npos);
  // The document identifier depends on title and authors only.
  auto doc_id = [](const std::string& p) { return p.substr(p.find("/ID [(") + 6, 24); };
  auto instance_id = [](const std::string& p) { return p.substr(p.find("/ID [(") + 6 + 27, 24); };
  Doc other;
  // The info is shared and the page size is not, so the first identifier must agree between the
  // two files while the second must differ.
  other.add_page(300, 300);
  other.info = d.info;
  const std::string pdf2 = other.write();
  EXPECT_EQ(doc_id(pdf), doc_id(pdf2));
  EXPECT_NE(instance_id(pdf), instance_id(pdf2));

  // A timestamp stands in for an automatic date, in UTC.
  Doc stamped;
  stamped.add_page();
  // Here the time counts: 14, 30, 0 becomes 143000, and the zero offset is written as +00'00 in
  // the dictionary and as Z in the XMP.
  stamped.options.timestamp = Datetime{Datetime::Kind::DateTime, 3, 5, 14, 30, 0, 2024, 0};
  const std::string pdf3 = stamped.write();
  EXPECT_NE(pdf3.find("/CreationDate (D:20240305143000+00'00)"), std::string::npos);
  EXPECT_NE(pdf3.find("<xmp:ModifyDate>2024-03-05T14:30:00Z</xmp:ModifyDate>"), std::string::npos);
  // A time without a date writes no date.
  Doc timed;
  timed.add_page();
  timed.info.date = Datetime{Datetime::Kind::Time, 1, 1, 14, 30, 0, 0, 0};
  EXPECT_EQ(timed.write().find("/CreationDate"), std::string::npos);
}

TEST(PdfDocument, PageLabelRanges) {
  Doc d;
  // Pages with the same pattern and numbers that rise by one share a range, so these three need a
  // single entry.
  for (int i = 1; i <= 3; ++i) d.add_page(100, 100, "i", i);
  for (int i = 1; i <= 2; ++i) d.add_page(100, 100, "1", i);
  d.add_page(100, 100, "S-1", 1);
  // The jump from 1 to 3 opens a new range although the pattern stays the same, because a range
  // can only count on by one.
  d.add_page(100, 100, "S-1", 3);
  // A page label has a prefix, a style and a start but no place for text after the number. The
  // whole label, (9), therefore becomes the prefix and no style is written.
  d.add_page(100, 100, "(1)", 9);
  // A range holds until the next one starts, so the page without numbering needs an empty label of
  // its own to end the one before it.
  d.add_page();  // no numbering
  const std::string pdf = d.write();
  expect_readers_accept(pdf);
  const std::string cat = catalog_of(pdf);
  const std::size_t nums = cat.find("/Nums [");
  ASSERT_NE(nums, std::string::npos);
  const std::string list = cat.substr(nums + 7, cat.find(']', nums) - nums - 7);
  // Ranges open at pages 0, 3, 5, 6, 7 and 8.
  std::vector<int> starts, refs;
  std::istringstream in(list);
  // An entry reads like "3 12 0 R": the page index, then a reference made of object number,
  // generation and the letter R, which r takes up.
  for (int page, ref, gen; in >> page >> ref >> gen;) {
    std::string r;
    in >> r;
    starts.push_back(page);
    refs.push_back(ref);
  }
  EXPECT_EQ(starts, (std::vector<int>{0, 3, 5, 6, 7, 8}));
  ASSERT_EQ(refs.size(), 6u);
  EXPECT_NE(object_text(pdf, refs[0]).find("/S /r\n  /St 1"), std::string::npos);
  EXPECT_NE(object_text(pdf, refs[1]).find("/S /D\n  /St 1"), std::string::npos);
  EXPECT_NE(object_text(pdf, refs[2]).find("/P (S-)\n  /S /D\n  /St 1"), std::string::npos);
  EXPECT_NE(object_text(pdf, refs[3]).find("/P (S-)\n  /S /D\n  /St 3"), std::string::npos);
  EXPECT_EQ(object_text(pdf, refs[4]), "<<\n  /Type /PageLabel\n  /P (\\(9\\))\n>>");
  EXPECT_EQ(object_text(pdf, refs[5]), "<<\n  /Type /PageLabel\n>>");
  if (have_tool("pdfinfo")) {
    const ToolRun r = run_on_pdf(pdf, "pdfinfo -f 1 -l 9 {}");
    EXPECT_EQ(r.status, 0) << r.output;
  }
}

TEST(PdfDocument, LettersPastTwentySixBecomeAPrefix) {
  // PDF's own letter style goes on with aa, bb, cc after z. At 27 the label is therefore spelled
  // out as a prefix without a style, while 5 keeps style a and start 5.
  const Numbering n{*numbering_pattern_from_str("a")};
  const auto label = page_label_from_numbering(&n, 27);
  ASSERT_TRUE(label);
  EXPECT_EQ(label->prefix, "aa");
  EXPECT_FALSE(label->style);
  const auto five = page_label_from_numbering(&n, 5);
  EXPECT_EQ(five->style, 'a');
  EXPECT_EQ(five->start, 5u);
}

TEST(PdfDocument, OutlineNestsByLevelAndSkips) {
  Doc d;
  d.add_page(100, 842);
  // Destinations leave 10 pt of room above the target. At 4 pt below the top that would lie
  // outside the page, so the y is held at the page's edge, 842.
  d.intro.add(1, "  Intro  ", Position{1, Abs::points(10), Abs::points(4)});
  d.intro.add(2, "A", Position{1, Abs::points(0), Abs::points(100)});
  d.intro.add(2, "B", Position{1, Abs::points(0), Abs::points(200)});
  d.intro.add(1, "Second", Position{1, Abs::points(0), Abs::points(300)});
  // An unbookmarked heading still ends the section before it. Third, at level 3, therefore does
  // not nest under Second but stands at the top, which makes the root's count 3: Intro, Second and
  // Third.
  d.intro.add(1, "Skipped", Position{1, {}, {}}, {}, false);
  d.intro.add(2, "Skipped too", Position{1, {}, {}}, {}, false);
  d.intro.add(3, "Third", Position{5, {}, {}});  // beyond the last page: no destination
  const std::string pdf = d.write();
  expect_readers_accept(pdf);
  const int root = find_object(pdf, "/Type /Outlines");
  ASSERT_NE(root, 0);
  const std::string r = object_text(pdf, root);
  EXPECT_NE(r.find("/Count 3"), std::string::npos) << r;
  const std::string intro = object_text(pdf, root + 1);
  EXPECT_NE(intro.find("/Title (Intro)"), std::string::npos) << intro;
  // A negative count marks a closed entry; its size is the number of entries hidden below it, here
  // A and B.
  EXPECT_NE(intro.find("/Count -2"), std::string::npos);
  // Entries are numbered depth first after the root: Intro +1, A +2, B +3, Second +4, Third +5.
  // Intro's next sibling is therefore four past the root.
  EXPECT_NE(intro.find("/Next " + std::to_string(root + 4) + " 0 R"), std::string::npos);
  // The target 4 pt below the top: the top edge of the page.
  EXPECT_NE(intro.find("/Dest [2 0 R /XYZ 10 842 null]"), std::string::npos) << intro;
  const std::string third = object_text(pdf, root + 5);
  EXPECT_NE(third.find("/Title (Third)"), std::string::npos) << third;
  EXPECT_EQ(third.find("/Dest"), std::string::npos);
  EXPECT_EQ(third.find("/Next"), std::string::npos);
  EXPECT_NE(catalog_of(pdf).find("/Outlines " + std::to_string(root) + " 0 R"), std::string::npos);
}

TEST(PdfDocument, NamedDestinationsAndLinks) {
  Doc d;
  d.add_page(100, 100);
  const Location b = d.intro.add(1, "B", Position{1, Abs::points(1), Abs::points(50)}, "b");
  d.intro.add(1, "A", Position{1, Abs::points(2), Abs::points(50)}, "a");
  d.intro.add(1, "AB", Position{1, Abs::points(3), Abs::points(50)}, "ab");
  // A second heading with the label "a": the first one keeps the name, which the x of 2 instead of
  // 4 shows below.
  d.intro.add(1, "A again", Position{1, Abs::points(4), Abs::points(50)}, "a");
  d.intro.add(1, "Far", Position{9, Abs::points(4), Abs::points(50)}, "far");
  const Location unlabelled = d.intro.add(1, "U", Position{1, Abs::points(7), Abs::points(30)});
  Frame& f = d.frames[0];
  const Size area = Size::of(30, 10);
  frame_push(f, Point::of(5, 5), FrameItem::meta(Meta{Meta::Link{Destination{Str("https://example.org/ä b")}}}, area));
  frame_push(f, Point::of(5, 5), FrameItem::meta(Meta{Meta::Link{Destination{b}}}, area));
  frame_push(f, Point::of(5, 5), FrameItem::meta(Meta{Meta::Link{Destination{unlabelled}}}, area));
  frame_push(f, Point::of(5, 5), FrameItem::meta(Meta{Meta::Link{Destination{Position{3, {}, {}}}}}, area));
  const std::string pdf = d.write();
  expect_readers_accept(pdf);
  const std::string cat = catalog_of(pdf);
  // Readers search the names by their order, so they must be sorted. The headings were added as b,
  // a, ab, and the list has to come out as a, ab, b.
  const std::size_t names = cat.find("/Names [(a) ");
  ASSERT_NE(names, std::string::npos) << cat;
  const std::string list = cat.substr(names, cat.find(']', names) - names);
  EXPECT_LT(list.find("(a)"), list.find("(ab)"));
  EXPECT_LT(list.find("(ab)"), list.find("(b)"));
  EXPECT_EQ(list.find("(far)"), std::string::npos);
  const int dest_a = std::stoi(list.substr(list.find("(a) ") + 4));
  // Page height less the target's y, with the 10 pt of room: 100 - (50 - 10) = 60.
  EXPECT_EQ(object_text(pdf, dest_a), "[2 0 R /XYZ 2 60 null]");

  const std::string page = object_text(pdf, 2);
  // The area starts at 5, 5 and measures 30 by 10. Flipped on a page 100 high, its top edge is 100
  // - 5 = 95 and its bottom edge 100 - 15 = 85.
  EXPECT_NE(page.find("/Rect [5 95 35 85]"), std::string::npos) << page;
  EXPECT_NE(page.find("/URI (https://example.org/%C3%A4%20b)"), std::string::npos) << page;
  // A labelled heading is reached through its name. One without a label has no name, so its link
  // carries the page and the point itself.
  EXPECT_NE(page.find("/D (b)"), std::string::npos);
  EXPECT_NE(page.find("/D [2 0 R /XYZ 7 80 null]"), std::string::npos);
  // The link to page 3 of a one-page document has no action.
  std::size_t annots = 0;
  for (std::size_t at = 0; (at = page.find("/Subtype /Link", at)) != std::string::npos; ++at) ++annots;
  EXPECT_EQ(annots, 4u);
  std::size_t actions = 0;
  for (std::size_t at = 0; (at = page.find("/A <<", at)) != std::string::npos; ++at) ++actions;
  EXPECT_EQ(actions, 3u);
}

TEST(PdfDocument, TextStrings) {
  std::string out;
  write_text_string(out, "plain (text)");
  EXPECT_EQ(out, "(plain \\(text\\))");
  out.clear();
  // Less 0x10000, U+1F600 is 0xF600. Its upper ten bits give D800 + 3D = D83D and its lower ten
  // DC00 + 200 = DE00.
  write_text_string(out, "a\xF0\x9F\x98\x80");  // U+1F600 beyond the BMP
  EXPECT_EQ(out, "<FEFF0061D83DDE00>");
  out.clear();
  // The line break alone moves the whole string to the hexadecimal form, although every character
  // is ASCII.
  write_text_string(out, "line\nbreak");
  EXPECT_EQ(out, "<FEFF006C0069006E0065000A0062007200650061006B>");
}

TEST(PdfDocument, NumbersNeverCarryInfinityOrNaN) {
  std::string out;
  for (float v : {1.0f, -0.0f, 0.5f, 1e-7f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                  std::numeric_limits<float>::quiet_NaN(), 842.0f, -3.25f, 1e30f, -3e9f}) {
    write_f32(out, v);
    out += ' ';
  }
  EXPECT_EQ(out.find("inf"), std::string::npos);
  EXPECT_EQ(out.find("nan"), std::string::npos);
  // PDF numbers have no exponent form, so even 1e-7 must be spelled out in decimal places.
  EXPECT_EQ(out.find('e'), std::string::npos);
  // Magnitudes past the 32-bit integer range are clamped to the largest float below it.
  EXPECT_EQ(out, "1 0 0.5 0.0000001 2147483520 -2147483520 0 842 -3.25 2147483520 -2147483520 ");
}

// Numbers that are not whole take the shortest fixed form that reads back as the same float,
// the form std::to_chars gives: a table of the cases that test the rounding (ties, the ends of
// a value's interval, the power of two where the float below is half as far, the ends of the
// range worked out apart) and a spread of floats of every size a page has.
TEST(PdfDocument, NumbersTakeTheShortestFixedForm) {
  auto expected = [](float v) {
    char buf[kMaxF32Chars];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed).ptr);
  };
  auto written = [](float v) {
    char buf[kMaxF32Chars];
    return std::string(buf, write_f32(buf, v));
  };
  std::vector<float> values = {0.1f, 0.2f, 0.3f, 1.5f, 2.5f, -0.125f, 72.35f, 431.999f, 0.00006103515625f,
                               0.0000610351f, 0.00006f, 16777215.5f, 8388607.5f, 1234567.1f, 3.4028235e-5f,
                               -1000.0f * 0.00048828125f, std::nextafter(1.0f, 0.0f), std::nextafter(1.0f, 2.0f)};
  // From 2^23 on floats have no fraction left. The last step therefore contributes 8388607.5, the
  // value just below 8388608.
  for (int e = -14; e < 24; ++e) {
    const float power = std::ldexp(1.0f, e);
    for (float v : {power, std::nextafter(power, 0.0f), std::nextafter(power, 1e30f)}) {
      values.push_back(v);
      values.push_back(-v);
    }
  }
  std::mt19937 random(97);
  std::uniform_int_distribution<std::uint32_t> any;
  // Random bit patterns reach every exponent and bring NaN and infinities with them, which the
  // loop below sorts out.
  for (int i = 0; i < 200000; ++i) values.push_back(std::bit_cast<float>(any(random)));
  std::uniform_real_distribution<float> on_page(-1000.0f, 1000.0f);
  for (int i = 0; i < 100000; ++i) values.push_back(on_page(random));
  for (float v : values) {
    // What the writer treats differently from std::to_chars is skipped: NaN becomes 0, infinity is
    // clamped, and negative zero, a whole number here, loses its sign.
    if (!std::isfinite(v) || v == std::trunc(v) || std::fabs(v) >= 2147483520.0f) continue;
    ASSERT_EQ(written(v), expected(v)) << std::hexfloat << v;
  }
}

}  // namespace
}  // namespace zarvo::pdf::testing
