// The number beside a block equation and the word before it.

#include <gtest/gtest.h>

#include <cmath>

#include "zarvo/math/equation.h"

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
  const Case cases[] = {
      // The frame spans the region; the number sits at its end, centred on the equation.
      {"end", {FixedAlignment::End, FixedAlignment::Center, FixedAlignment::Center, Abs::points(100), Abs::points(20)},
       10, 6, 100, 10, 90, 2},
      {"start", {FixedAlignment::Start, FixedAlignment::Center, FixedAlignment::Center, Abs::points(100), Abs::points(20)},
       10, 6, 100, 10, 0, 2},
      // An endless region gives the lines' width and the number's room on both sides.
      {"endless", {FixedAlignment::End, FixedAlignment::Center, FixedAlignment::Center, kInf, Abs::points(20)},
       10, 6, 40 + 2 * 20, 10, 70, 2},
      // A number taller than the line grows the frame: at the top for top alignment.
      {"top", {FixedAlignment::End, FixedAlignment::Start, FixedAlignment::Center, Abs::points(100), Abs::points(20)},
       10, 20, 100, 15, 90, 0},
      {"centre", {FixedAlignment::End, FixedAlignment::Center, FixedAlignment::Center, Abs::points(100), Abs::points(20)},
       10, 20, 100, 20, 90, 0},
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
  const NumberPlacement p{FixedAlignment::Start, FixedAlignment::Center, FixedAlignment::Start, Abs::points(100),
                          Abs::points(20)};
  const Frame f = add_equation_number(std::move(b), number(10, 6), p);
  EXPECT_DOUBLE_EQ(f.items().front().pos.x.pt.get(), 20);
}

// An equation too wide to leave room for its number beside it has the number on a line of its
// own below, at the number's side; one with room, or one whose number only takes up the gap
// beside it, keeps the number beside its lines.
TEST(EquationNumber, WithoutRoomBesideTheLinesItGoesBelow) {
  struct Case {
    const char* name;
    double line_width;
    FixedAlignment number_x, equation_x;
    double height, number_x_at, number_y_at;
  };
  const Case cases[] = {
      {"room", 40, FixedAlignment::End, FixedAlignment::Center, 10, 90, 2},
      {"wide centred", 95, FixedAlignment::End, FixedAlignment::Center, 16, 90, 10},
      {"wide at the start", 95, FixedAlignment::Start, FixedAlignment::Center, 16, 0, 10},
      // At the number's side the lines keep clear of it, reaching past the other edge instead.
      {"wide at the end", 95, FixedAlignment::End, FixedAlignment::End, 10, 90, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NumberPlacement p{c.number_x, FixedAlignment::Center, c.equation_x, Abs::points(100), Abs::points(20)};
    Frame n = number(10, 6);
    frame_push(n, Point{}, FrameItem::meta(Meta{Meta::Link{Destination(Str("x"))}}, Size{}));
    const Frame f = add_equation_number(one_line(c.line_width, 10), std::move(n), p);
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
