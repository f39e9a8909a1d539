// The number beside a block equation and the word before it.

#include <gtest/gtest.h>

#include <cmath>

#include "zarvo/math/equation.h"
#include "zarvo/visualize/shape.h"

namespace zarvo::math {
namespace {

// One line of the given size at the top of the lines' frame.
MultilineFrameBuilder one_line(double width, double height) {
  MultilineFrameBuilder b;
  Frame line = frame_new(Size::of(width, height), FrameKind::Soft);
  b.lines.emplace_back(std::move(line), Point{});
  b.size = Size::of(width, height);
  return b;
}

Frame number(double width, double height) {
  Frame n = frame_new(Size::of(width, height), FrameKind::Soft);
  return n;
}

// A frame inked all across (a filled rectangle) from `y` down by `ink_height`, in a frame of
// height `height` (a hard one stays a group of its own where it is placed).
Frame inked(double width, double ink_height, double y = 0, double height = -1, FrameKind kind = FrameKind::Soft) {
  Frame f = frame_new(Size::of(width, height < 0 ? ink_height : height), kind);
  frame_push(f, Point{{Abs::zero(), Abs::points(y)}},
             shape_item(Shape{Geometry::rect(Size::of(width, ink_height)), Paint(), std::nullopt}, Span::detached()));
  return f;
}

// Lines of ink, each with its width and its top, in a frame of the given height.
MultilineFrameBuilder inked_lines(std::initializer_list<std::pair<double, double>> lines, double line_height,
                                  double height) {
  MultilineFrameBuilder b;
  double width = 0;
  for (const auto& [w, top] : lines) {
    b.lines.emplace_back(inked(w, line_height), Point{{Abs::zero(), Abs::points(top)}});
    width = std::max(width, w);
  }
  b.size = Size::of(width, height);
  return b;
}

// The placement of a number beside lines in a region, with no leading and no clearance.
NumberPlacement placement(FixedAlignment x, FixedAlignment y, FixedAlignment equation_x, Abs region, Abs full_width) {
  NumberPlacement p;
  p.x = x;
  p.y = y;
  p.equation_x = equation_x;
  p.region_width = region;
  p.full_number_width = full_width;
  return p;
}

// Where the number ended up: the last child placed.
Point number_position(const Frame& f) { return f.items().back().pos; }

TEST(EquationNumber, PlacedAtTheMarginBesideTheLines) {
  struct Case {
    const char* name;
    NumberPlacement placement;
    double line_height, number_height;
    double width, height, number_x, number_y;
  };
  const Abs kInf = Abs::points(INFINITY);
  const FixedAlignment start = FixedAlignment::Start, center = FixedAlignment::Center, end = FixedAlignment::End;
  const Abs region = Abs::points(100), room = Abs::points(20);
  const Case cases[] = {
      // The frame spans the region; the number sits at its end, centred on the equation.
      {"end", placement(end, center, center, region, room), 10, 6, 100, 10, 90, 2},
      {"start", placement(start, center, center, region, room), 10, 6, 100, 10, 0, 2},
      // An endless region gives the lines' width and the number's room on both sides.
      {"endless", placement(end, center, center, kInf, room), 10, 6, 40 + 2 * 20, 10, 70, 2},
      // A number taller than the line grows the frame: at the top for top alignment.
      {"top", placement(end, start, center, region, room), 10, 20, 100, 15, 90, 0},
      {"centre", placement(end, center, center, region, room), 10, 20, 100, 20, 90, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frame n = number(10, c.number_height);
    frame_push(n, Point{}, FrameItem::meta(Meta{Meta::Link{Destination(Str("x"))}}, Size{}));
    const Frame f = add_equation_number(one_line(40, c.line_height), std::move(n), c.placement);
    EXPECT_DOUBLE_EQ(f.width().pt.get(), c.width);
    EXPECT_DOUBLE_EQ(f.height().pt.get(), c.height);
    const Point at = number_position(f);
    EXPECT_DOUBLE_EQ(at.x.pt.get(), c.number_x);
    EXPECT_DOUBLE_EQ(at.y.pt.get(), c.number_y);
  }
}

TEST(EquationNumber, EquationAtTheNumbersSideKeepsClearOfIt) {
  // Aligned at the start with the number at the start, the lines move right by the number's room.
  Frame line = frame_new(Size::of(40, 10), FrameKind::Soft);
  frame_push(line, Point{}, FrameItem::meta(Meta{Meta::Link{Destination(Str("x"))}}, Size{}));
  MultilineFrameBuilder b;
  b.lines.emplace_back(std::move(line), Point{});
  b.size = Size::of(40, 10);
  const NumberPlacement p =
      placement(FixedAlignment::Start, FixedAlignment::Center, FixedAlignment::Start, Abs::points(100), Abs::points(20));
  const Frame f = add_equation_number(std::move(b), number(10, 6), p);
  EXPECT_DOUBLE_EQ(f.items().front().pos.x.pt.get(), 20);
}

// A number whose ink would meet the lines' ink goes on a line of its own below them: at the
// region's edge on its side (never out in the margin, however wide the lines), its ink the
// leading below theirs. One that only meets the room around the lines (the gap beside them, the
// frame of a long line above a short last one) stays beside them.
TEST(EquationNumber, WhereItsInkWouldMeetTheLinesItGoesBelow) {
  struct Case {
    const char* name;
    MultilineFrameBuilder lines;
    FixedAlignment number_x, number_y, equation_x;
    double number_ink_top;  // the number's ink starts this far below its frame's top
    double height, number_x_at, number_y_at;
  };
  const auto one = [](double width) { return inked_lines({{width, 0}}, 10, 10); };
  const FixedAlignment start = FixedAlignment::Start, center = FixedAlignment::Center, end = FixedAlignment::End;
  const Case cases[] = {
      {"room", one(40), end, center, center, 0, 10, 90, 2},
      {"wide centred", one(95), end, center, center, 0, 10 + 3 + 6, 90, 13},
      {"wide at the start", one(95), start, center, center, 0, 19, 0, 13},
      // At the number's side the lines keep clear of it, reaching past the other edge instead.
      {"wide at the end", one(95), end, center, end, 0, 10, 90, 2},
      // Wider than the region: still at the region's edge.
      {"wider than the region", one(130), end, center, center, 0, 19, 90, 13},
      // The leading lies between the inks: a number whose ink starts lower sits higher.
      {"ink below its top", one(95), end, center, center, 2, 10 + 3 + 4, 90, 11},
      // A long first line and a short last one with the number at the last: beside it.
      {"short last line", inked_lines({{98, 0}, {30, 20}}, 10, 30), end, end, center, 0, 30, 90, 22},
      // A number on the first line meets the long line: below the last one.
      {"long first line", inked_lines({{98, 0}, {30, 20}}, 10, 30), end, start, center, 0, 39, 90, 33},
      // Ink nearer than the clearance (2pt) meets: below a last line that ends 1pt before the
      // number, beside one that ends 3pt before it.
      {"last line near", inked_lines({{98, 0}, {89, 20}}, 10, 30), end, end, start, 0, 39, 90, 33},
      {"last line clear", inked_lines({{98, 0}, {87, 20}}, 10, 30), end, end, start, 0, 30, 90, 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NumberPlacement p = placement(c.number_x, c.number_y, c.equation_x, Abs::points(100), Abs::points(20));
    p.leading = Abs::points(3);
    p.clearance = Abs::points(2);
    Frame n = inked(10, 6 - c.number_ink_top, c.number_ink_top, 6, FrameKind::Hard);
    MultilineFrameBuilder lines = c.lines;
    const Frame f = add_equation_number(std::move(lines), std::move(n), p);
    EXPECT_DOUBLE_EQ(f.width().pt.get(), 100);
    EXPECT_DOUBLE_EQ(f.height().pt.get(), c.height);
    EXPECT_DOUBLE_EQ(number_position(f).x.pt.get(), c.number_x_at);
    EXPECT_DOUBLE_EQ(number_position(f).y.pt.get(), c.number_y_at);
  }
}

TEST(EquationLocalName, ByLanguageAndRegion) {
  struct Case {
    const char* lang;
    const char* region;
    const char* name;
  };
  const Case cases[] = {
      {"en", nullptr, "Equation"}, {"de", nullptr, "Gleichung"}, {"fr", nullptr, "Équation"},
      // Greek and Ukrainian answer to their standard codes as well.
      {"gr", nullptr, "Εξίσωση"},  {"el", nullptr, "Εξίσωση"},   {"ua", nullptr, "Рівняння"},
      {"uk", nullptr, "Рівняння"}, {"zh", nullptr, "公式"},       {"zh", "TW", "方程式"},
      {"xx", nullptr, "Equation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    const std::optional<Lang> lang = Lang::parse(c.lang);
    ASSERT_TRUE(lang);
    const std::optional<Region> region = c.region ? Region::parse(c.region) : std::nullopt;
    EXPECT_EQ(equation_local_name(*lang, region), c.name);
  }
}

}  // namespace
}  // namespace zarvo::math
