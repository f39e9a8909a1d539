// Matrix bodies with augmentation lines, and the stacks of vectors and case distinctions.

#include <gtest/gtest.h>

#include <limits>

#include "math_test_font.h"
#include "zarvo/math/mat.h"
#include "zarvo/visualize/shape.h"

namespace zarvo::math {
namespace {

class Matrices : public test::MathFontTest {
 protected:
  // A part with one shape at its top-left corner, so that where it lands can be seen.
  static MathFragment ink(double width, double height, double ascent) {
    MathFragment f = box(width, height, ascent);
    Shape mark{.geometry = Geometry::rect(Size::of(width, height)), .fill = Paint{}, .stroke = std::nullopt};
    frame_push(std::get<FrameFragment>(f).frame, Point{}, shape_item(std::move(mark), Span::detached()));
    return f;
  }
  static MathRow cell(double width, double height, double ascent) { return MathRow{{ink(width, height, ascent)}}; }
  static std::vector<Point> marks_of(const Frame& frame) {
    std::vector<Point> out;
    for (const FrameEntry& e : frame.items())
      if (const Shape* s = frame_item_shape(e.item); s && s->geometry.kind() != GeometryKind::Line) out.push_back(e.pos);
    return out;
  }
  // The line shapes of a frame with where they start.
  static std::vector<std::pair<Geometry, Point>> lines_of(const Frame& frame) {
    std::vector<std::pair<Geometry, Point>> out;
    for (const FrameEntry& e : frame.items())
      if (const Shape* s = frame_item_shape(e.item); s && s->geometry.kind() == GeometryKind::Line)
        out.emplace_back(s->geometry, e.pos);
    return out;
  }
};

TEST_F(Matrices, AugmentOffsetsMustNameALineInside) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::vector<std::int64_t> hline, vline;
    std::optional<std::string> message;
  };
  const std::string v = "cannot draw a vertical line after column ", h = "cannot draw a horizontal line after row ";
  const Case cases[] = {
      {{}, {2}, std::nullopt},
      {{}, {-1}, std::nullopt},
      {{1, -1}, {1, 2, -2}, std::nullopt},
      {{}, {0}, v + "0 of a matrix with 3 columns"},
      {{}, {3}, v + "3 of a matrix with 3 columns"},
      {{}, {-3}, v + "0 of a matrix with 3 columns"},
      {{}, {-4}, v + "-1 of a matrix with 3 columns"},
      {{0}, {0}, h + "0 of a matrix with 2 rows"},  // horizontal lines first
      {{2}, {}, h + "2 of a matrix with 2 rows"},
      {{1}, {1, 7}, v + "7 of a matrix with 3 columns"},
      // The extremes are refused without overflow.
      {{}, {kMin}, v + std::to_string(kMin + 3) + " of a matrix with 3 columns"},
      {{kMin}, {}, h + std::to_string(kMin + 2) + " of a matrix with 2 rows"},
      {{}, {kMax}, v + std::to_string(kMax) + " of a matrix with 3 columns"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(check_augment_offsets(cases[i].hline, cases[i].vline, 2, 3), cases[i].message) << "case " << i;
}

TEST_F(Matrices, CellsShareRowBaselinesAndCentreInTheirColumns) {
  // Two rows, two columns; row 0 reaches 6 up and 2 down, row 1 4 up and 3 down.
  std::vector<std::vector<MathRow>> rows{{cell(4, 8, 6), cell(10, 5, 4)}, {cell(8, 7, 4), cell(2, 3, 1)}};
  Frame body = layout_mat_body(rows, nullptr, Abs::points(5), Abs::points(3), Span::detached());
  EXPECT_FALSE(body.baseline_field());
  EXPECT_EQ(body.size(), Size::of(8 + 5 + 10, (6 + 2) + 3 + (4 + 3)));
  // Cells are added column by column, centred, top on the row's baseline less their ascent.
  EXPECT_EQ(marks_of(body), (std::vector<Point>{Point::of(2, 0), Point::of(0, 11), Point::of(13, 2), Point::of(17, 14)}));

  EXPECT_EQ(layout_mat_body({}, nullptr, Abs::points(5), Abs::points(5), Span::detached()).size(), Size{});
  EXPECT_EQ(layout_mat_body({{}}, nullptr, Abs::points(5), Abs::points(5), Span::detached()).size(), Size{});
}

TEST_F(Matrices, AugmentationLinesRunThroughTheGaps) {
  std::vector<std::vector<MathRow>> rows(2, std::vector<MathRow>{cell(4, 6, 4), cell(4, 6, 4), cell(4, 6, 4)});
  MatLines lines{.hline = {-1}, .vline = {2}, .stroke = mat_default_line_stroke(style_)};
  EXPECT_EQ(lines.stroke.thickness, Abs::points(0.5));
  EXPECT_EQ(lines.stroke.cap, LineCap::Square);
  Frame body = layout_mat_body(rows, &lines, Abs::points(6), Abs::points(2), Span::detached());
  auto found = lines_of(body);
  ASSERT_EQ(found.size(), 2u);
  // After the second column, in the middle of its gap, over the whole height...
  EXPECT_EQ(found[0].first, Geometry::line(Point::of(0, 14)));
  EXPECT_EQ(found[0].second, Point::of(4 + 6 + 4 + 3, 0));
  // ...and after the first row (the last but one), drawn last over the whole width.
  EXPECT_EQ(found[1].first, Geometry::line(Point::of(24, 0)));
  EXPECT_EQ(found[1].second, Point::of(0, 7));
  EXPECT_TRUE(frame_item_shape(body.items().back().item));

  // −1 names the same vertical line as 2 in three columns.
  MatLines from_end{.hline = {}, .vline = {-1}, .stroke = lines.stroke};
  EXPECT_EQ(lines_of(layout_mat_body(rows, &from_end, Abs::points(6), Abs::points(2), Span::detached()))[0].second,
            Point::of(17, 0));
}

TEST_F(Matrices, GapsThatAreNotFiniteCountAsNone) {
  std::vector<std::vector<MathRow>> rows(2, std::vector<MathRow>{cell(4, 6, 4), cell(4, 6, 4)});
  const Abs inf = Abs::points(std::numeric_limits<double>::infinity());
  Frame body = layout_mat_body(rows, nullptr, inf, inf, Span::detached());
  EXPECT_EQ(body.size(), Size::of(8, 12));
}

TEST_F(Matrices, StacksAlignAtTheStartOrInTheMiddle) {
  std::vector<MathRow> rows{cell(10, 6, 4), cell(4, 6, 4)};
  Frame centred = layout_math_stack(rows, FixedAlignment::Center, Abs::points(2), AlignmentSide::Right);
  EXPECT_EQ(centred.size(), Size::of(10, 14));
  EXPECT_EQ(marks_of(centred), (std::vector<Point>{Point::of(0, 0), Point::of(3, 8)}));
  EXPECT_EQ(*centred.baseline_field(), Abs::points(4)) << "the first line's baseline";
  Frame start = layout_math_stack(rows, FixedAlignment::Start, Abs::points(2), AlignmentSide::None);
  EXPECT_EQ(marks_of(start), (std::vector<Point>{Point::of(0, 0), Point::of(0, 8)}));

  // Branches with alignment points: without alternation the part after a point starts at the
  // shared point; matrix cells and vectors end their first part there instead.
  MathRow a{{ink(3, 6, 4), AlignFragment{}, ink(5, 6, 4)}}, b{{ink(7, 6, 4), AlignFragment{}, ink(5, 6, 4)}};
  Frame cases = layout_math_stack({a, b}, FixedAlignment::Start, Abs::points(2), AlignmentSide::None);
  EXPECT_EQ(marks_of(cases),
            (std::vector<Point>{Point::of(0, 0), Point::of(7, 0), Point::of(0, 8), Point::of(7, 8)}));
  Frame vec = layout_math_stack({a, b}, FixedAlignment::Center, Abs::points(2), AlignmentSide::Right);
  EXPECT_EQ(marks_of(vec), (std::vector<Point>{Point::of(4, 0), Point::of(7, 0), Point::of(0, 8), Point::of(7, 8)}));
}

}  // namespace
}  // namespace zarvo::math
