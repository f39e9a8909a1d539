#include <gtest/gtest.h>

#include <fstream>

#include "cff_charset.h"
#include "pdf_test_support.h"
#include "zarvo/text/text_item.h"

namespace zarvo::pdf::testing {
namespace {

// A bare CFF table: header, a one-name INDEX, a Top DICT with ROS and a charset offset, and
// the charset itself.
std::string cid_cff(std::uint8_t charset_format) {
  std::string top;
  // ROS: Registry SID 391, Ordering SID 392, Supplement 0, operator 12 30.
  top += "\x1C\x01\x87";  // 391 as a 16-bit integer
  top += "\x1C\x01\x88";  // 392
  top += static_cast<char>(139);  // 0
  top += "\x0C\x1E";
  // charset offset (filled below as a 16-bit integer), operator 15.
  top += "\x1C";
  const std::size_t charset_at_pos = top.size();
  top += std::string("\x00\x00\x0F", 3);
  std::string cff = std::string("\x01\x00\x04\x01", 4);
  cff += std::string("\x00\x01\x01\x01\x02", 5) + "A";  // Name INDEX
  std::string top_index = std::string("\x00\x01\x01\x01", 4);
  top_index += static_cast<char>(1 + top.size());
  const std::size_t charset_offset = cff.size() + top_index.size() + top.size();
  top[charset_at_pos] = static_cast<char>(charset_offset >> 8);
  top[charset_at_pos + 1] = static_cast<char>(charset_offset & 0xFF);
  cff += top_index + top;
  if (charset_format == 0) {
    cff += std::string("\x00\x00\x07\x00\x03\x00\x05", 7);  // gids 1..3 -> CIDs 7, 3, 5
  } else {
    cff += std::string("\x02\x00\x64\x00\x02", 5);  // gids 1..3 -> CIDs 100..102
  }
  return cff;
}

TEST(PdfFont, CidKeyedCharsetsGiveTheCodes) {
  const auto ranges = parse_cid_charset(cid_cff(2), 4);
  ASSERT_TRUE(ranges);
  EXPECT_EQ(ranges->cids, (std::vector<std::uint16_t>{0, 100, 101, 102}));
  // CIDs in any order.
  const auto listed = parse_cid_charset(cid_cff(0), 4);
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->cids, (std::vector<std::uint16_t>{0, 7, 3, 5}));
  // A glyph beyond the charset keeps its id.
  EXPECT_EQ(listed->cid(9), 9);
  // Broken or name-keyed tables give no charset.
  EXPECT_FALSE(parse_cid_charset(cid_cff(2).substr(0, 12), 4));
  EXPECT_FALSE(parse_cid_charset(std::string("\x01\x00\x04\x01\x00\x00\x00\x00", 8), 4));
}

std::optional<Font> load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string data((std::istreambuf_iterator<char>(in)), {});
  return font_new(Bytes::adopt(std::move(data)), 0);
}

// The file of one page that shows the item.
PdfOutput export_item(const TextItem& item) {
  Frame f = frame_new(Size::of(100, 100), FrameKind::Hard);
  frame_push(f, Point::of(10, 20), make_text_frame_item(item));
  PdfDocument doc;
  doc.pages.push_back(PdfPage{&f, nullptr, 1});
  auto out = pdf_export(doc);
  EXPECT_TRUE(out);
  return out ? std::move(*out) : PdfOutput{};
}

TEST(PdfFont, WidthsDescriptorAndTextGaps) {
  auto font = load("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
  if (!font) GTEST_SKIP();
  const std::uint16_t a = *font->glyph_of('a');
  const std::uint16_t dot = *font->glyph_of('.');
  TextItem item{*font, Abs::points(10), Paint(), std::nullopt, *Lang::parse("he"), Str("a."), {}};
  item.glyphs.push_back(Glyph{.id = a, .range_start = 0, .range_end = 1, .x_advance = *font->x_advance(a), .x_offset = {}});
  // A glyph whose cluster it shares with another: no text of its own; the font's map fills it.
  item.glyphs.push_back(Glyph{.id = dot, .range_start = 1, .range_end = 1, .x_advance = *font->x_advance(dot), .x_offset = {}});
  const PdfOutput out = export_item(item);
  const std::string& pdf = out.bytes;
  ASSERT_FALSE(pdf.empty());
  expect_readers_accept(pdf);
  const std::string cid = object_text(pdf, find_object(pdf, "/Subtype /CIDFontType2"));
  // Glyph 0, then the two glyphs, each with its advance.
  char run[64];
  std::snprintf(run, sizeof run, "%d %d ", a, a);
  EXPECT_NE(cid.find(run), std::string::npos) << cid;
  EXPECT_NE(cid.find("/W [0 0 "), std::string::npos) << cid;
  const std::string desc = object_text(pdf, find_object(pdf, "/Type /FontDescriptor"));
  EXPECT_NE(desc.find("/Flags 6\n"), std::string::npos) << desc;  // symbolic, and "Serif" in the name
  EXPECT_NE(desc.find("/StemV 95.4"), std::string::npos) << desc;
  const std::string t0 = object_text(pdf, find_object(pdf, "/Subtype /Type0"));
  const std::string cmap = stream_data(pdf, std::stoi(t0.substr(t0.find("/ToUnicode ") + 11)));
  char entry[32];
  std::snprintf(entry, sizeof entry, "<%04X> <002E>", dot);
  EXPECT_NE(cmap.find(entry), std::string::npos) << cmap;
  EXPECT_NE(cmap.find("%%EndResource\n%%EOF"), std::string::npos);
  // The document's language is right-to-left.
  EXPECT_NE(pdf.find("/Direction /R2L"), std::string::npos);
  EXPECT_NE(pdf.find("/Lang (he)"), std::string::npos);
}

// Layout never gives a run a glyph that its font lacks; should a path miss it, the writer
// refuses the export with an internal error instead of writing a file that shows glyphs its
// embedded program does not have.
TEST(PdfFont, GlyphIdsPastTheFontAreRefused) {
  auto font = load("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
  if (!font) GTEST_SKIP();
  ASSERT_LT(font->glyph_count(), 0xFFFFu);
  const std::uint16_t a = *font->glyph_of('a');
  for (const std::uint16_t past : {std::uint16_t{0xFFFF}, static_cast<std::uint16_t>(font->glyph_count())}) {
    TextItem item{*font, Abs::points(10), Paint(), std::nullopt, kLangEnglish, Str("ab"), {}};
    for (const std::uint16_t id : {a, past}) {
      const auto at = static_cast<std::uint16_t>(item.glyphs.size());
      item.glyphs.push_back(Glyph{.id = id, .range_start = at, .range_end = static_cast<std::uint16_t>(at + 1),
                                  .x_advance = Em::of(0.5), .x_offset = {}});
    }
    Frame f = frame_new(Size::of(100, 100), FrameKind::Hard);
    frame_push(f, Point::of(10, 20), make_text_frame_item(item));
    PdfDocument doc;
    doc.pages.push_back(PdfPage{&f, nullptr, 1});
    const auto out = pdf_export(doc);
    ASSERT_FALSE(out) << past;
    const std::string message(out.error().front().message.view());
    EXPECT_EQ(message.rfind("internal error while writing the PDF: glyph " + std::to_string(past), 0), 0u) << message;
  }
  // The last glyph the font has is written.
  TextItem last{*font, Abs::points(10), Paint(), std::nullopt, kLangEnglish, Str("z"), {}};
  last.glyphs.push_back(Glyph{.id = static_cast<std::uint16_t>(font->glyph_count() - 1), .range_start = 0,
                              .range_end = 1, .x_advance = Em::of(0.5), .x_offset = {}});
  expect_readers_accept(export_item(last).bytes);
}

}  // namespace
}  // namespace zarvo::pdf::testing
