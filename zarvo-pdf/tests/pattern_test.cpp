/*
 * Exports small hand-made frames to PDF and searches the resulting text for the tiling pattern
 * objects that pattern fills should produce. Each test builds its paints with one helper, places
 * 40 by 40 squares with another, and turns the frame into bytes with a third. The checks match
 * exact dictionary text, line breaks and indentation included, so a change in how the writer
 * formats dictionaries breaks them even when the PDF means the same.
 */
#include <gtest/gtest.h>

#include "pdf_test_support.h"
#include "zarvo/layout/frame_record.h"
#include "zarvo/visualize/color.h"
#include "zarvo/visualize/pattern.h"
#include "zarvo/visualize/shape.h"

namespace zarvo::pdf::testing {
namespace {

// The tile's upper-left quarter is filled, so a 10 by 10 tile holds a 5 by 5 square, red unless
// `inner` supplies another paint. Passing a pattern as `inner` is how nesting is built.
Paint tile_pattern(double w, double h, double sx = 0, double sy = 0, std::optional<RelativeTo> rel = {},
                   std::optional<Paint> inner = {}) {
  Frame tile = frame_new(Size::of(w, h), FrameKind::Hard);
  frame_push(tile, Point::of(0, 0),
             shape_item(Shape{Geometry::rect(Size::of(w / 2, h / 2)), inner.value_or(Paint::solid(make_rgb(1, 0, 0))), {}},
                        Span::detached()));
  Hasher hh;
  // The hash covers the tile size and whether an inner paint was given. Spacing and anchor stay
  // out of it and travel in PatternData instead.
  hh.write_f64(w);
  hh.write_f64(h);
  hh.write_u8(inner ? 1 : 0);
  PatternData d;
  d.tile = PatternTile{frame_record(tile, hh.finish()), hh.finish(), w, h};
  d.spacing_x = sx;
  d.spacing_y = sy;
  d.relative = rel;
  return Paint::pattern(make_pattern(d));
}

std::string write(Frame f, DiagList* warnings = nullptr) {
  PdfDocument doc;
  // The page only points at `f`, the by-value parameter, which stays alive until the export below
  // has finished.
  doc.pages.push_back(PdfPage{&f, nullptr, 1});
  auto out = pdf_export(doc);
  EXPECT_TRUE(out.has_value());
  if (warnings) *warnings = out->warnings;
  return out->bytes;
}

void rect(Frame& f, Point at, Paint fill) {
  frame_push(f, at, shape_item(Shape{Geometry::rect(Size::of(40, 40)), fill, {}}, Span::detached()));
}

TEST(PdfPattern, OneTilingPatternPerAnchor) {
  Frame f = frame_new(Size::of(200, 100), FrameKind::Hard);
  const Paint self = tile_pattern(10, 10, 0, 0, RelativeTo::Self);
  rect(f, Point::of(0, 0), self);
  rect(f, Point::of(50, 0), Paint::solid(make_rgb(0, 0, 1)));
  rect(f, Point::of(100, 0), self);
  const std::string pdf = write(f);
  expect_readers_accept(pdf);
  const int p0 = find_object(pdf, "/PatternType 1");
  ASSERT_NE(p0, 0);
  const std::string t = object_text(pdf, p0);
  EXPECT_NE(t.find("/TilingType 1\n  /PaintType 1\n  /BBox [0 0 10 10]\n  /XStep 10\n  /YStep 10"), std::string::npos) << t;
  EXPECT_NE(t.find("/Resources <<\n  /XObject <<\n>>\n  /Font <<\n>>\n  /ColorSpace <<"), std::string::npos) << t;
  EXPECT_NE(t.find("/ExtGState <<\n  /Gs0 "), std::string::npos) << t;
  EXPECT_NE(t.find("/Matrix [1 0 0 1 0 100]"), std::string::npos) << t;
  // Relative to itself, the second use is anchored elsewhere: a second pattern object.
  EXPECT_NE(find_object(pdf, "/Matrix [1 0 0 1 100 100]"), 0);
}

TEST(PdfPattern, ParentAnchorsShareAndSpacingAddsToTheStep) {
  Frame f = frame_new(Size::of(200, 100), FrameKind::Hard);
  const Paint parent = tile_pattern(10, 10, 5, 2, RelativeTo::Parent);
  rect(f, Point::of(0, 0), parent);
  rect(f, Point::of(100, 0), parent);
  const std::string pdf = write(f);
  expect_readers_accept(pdf);
  int patterns = 0;
  // Absent object numbers give empty text and add nothing, so gaps are harmless; only objects 1 to
  // 99 are counted.
  for (int n = 1; n < 100; ++n) patterns += object_text(pdf, n).find("/PatternType 1") != std::string::npos;
  EXPECT_EQ(patterns, 1);
  const std::string t = object_text(pdf, find_object(pdf, "/PatternType 1"));
  // Tile size plus spacing: 10 + 5 = 15 across and 10 + 2 = 12 down. The matrix offset below
  // likewise becomes 100 + 2 = 102.
  EXPECT_NE(t.find("/XStep 15\n  /YStep 12"), std::string::npos) << t;
  EXPECT_NE(t.find("/Matrix [1 0 0 1 0 102]"), std::string::npos) << t;
}

TEST(PdfPattern, NestedPatternsComeFirst) {
  const Paint inner = tile_pattern(4, 4, 0, 0, RelativeTo::Self);
  const Paint outer = tile_pattern(20, 20, 0, 0, RelativeTo::Self, inner);
  Frame f = frame_new(Size::of(100, 100), FrameKind::Hard);
  rect(f, Point::of(0, 0), outer);
  const std::string pdf = write(f);
  expect_readers_accept(pdf);
  // The search goes up from object 1, so this is the lowest-numbered pattern; finding the 4 by 4
  // box in it shows the inner one was numbered first.
  const int first = find_object(pdf, "/PatternType 1");
  EXPECT_NE(object_text(pdf, first).find("/BBox [0 0 4 4]"), std::string::npos);
  const std::string second = object_text(pdf, find_object(pdf, "/BBox [0 0 20 20]"));
  EXPECT_NE(second.find("/Pattern <<\n  /P0 " + std::to_string(first) + " 0 R"), std::string::npos) << second;
}

TEST(PdfPattern, ZeroStepIsLeftOutWithAWarning) {
  Frame f = frame_new(Size::of(100, 100), FrameKind::Hard);
  // A spacing of -10 cancels the tile width of 10, giving a horizontal step of 0.
  rect(f, Point::of(0, 0), tile_pattern(10, 10, -10, 0));
  DiagList warnings;
  const std::string pdf = write(f, &warnings);
  expect_readers_accept(pdf);
  EXPECT_EQ(find_object(pdf, "/PatternType 1"), 0);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].severity, Severity::Warning);
}

}  // namespace
}  // namespace zarvo::pdf::testing
