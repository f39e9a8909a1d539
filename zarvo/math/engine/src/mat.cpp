#include "zarvo/math/mat.h"

#include <cmath>

#include "zarvo/math/underover.h"
#include "zarvo/visualize/shape.h"

namespace zarvo::math {
namespace {

// A gap so large that the body's measures would not be finite counts as none.
Abs finite_gap(Abs gap) { return std::isfinite(gap.pt.get()) ? gap : Abs::zero(); }

// Whether `offset` names a line between two of `count` rows or columns. The offset is
// compared with the count on its own side of 0, never negated, so that the smallest integer
// is refused like any other offset that is too far out.
bool offset_fits(std::int64_t offset, std::int64_t count) {
  if (offset > 0) return offset < count;
  if (offset < 0) return offset > -count;
  return false;
}

// The row or column after which the line of an offset lies, 1-based: a negative offset counts
// from the end. (Wraps rather than overflows for offsets that do not fit, as the message shows
// the sum of the two.)
std::int64_t offset_place(std::int64_t offset, std::int64_t count) {
  return offset < 0 ? static_cast<std::int64_t>(static_cast<std::uint64_t>(offset) + static_cast<std::uint64_t>(count))
                    : offset;
}

}  // namespace

FixedStroke mat_default_line_stroke(const GlyphStyle& style) {
  FixedStroke stroke;
  stroke.paint = style.fill;
  stroke.thickness = style.font_size * 0.05;
  stroke.cap = LineCap::Square;
  stroke.join = LineJoin::Miter;
  stroke.miter_limit = 4.0;
  return stroke;
}

std::optional<std::string> check_augment_offsets(std::span<const std::int64_t> hline,
                                                 std::span<const std::int64_t> vline, std::size_t rows,
                                                 std::size_t columns) {
  const auto r = static_cast<std::int64_t>(rows), c = static_cast<std::int64_t>(columns);
  for (std::int64_t o : hline) {
    if (!offset_fits(o, r))
      return "cannot draw a horizontal line after row " + std::to_string(offset_place(o, r)) + " of a matrix with " +
             std::to_string(r) + " rows";
  }
  for (std::int64_t o : vline) {
    if (!offset_fits(o, c))
      return "cannot draw a vertical line after column " + std::to_string(offset_place(o, c)) + " of a matrix with " +
             std::to_string(c) + " columns";
  }
  return std::nullopt;
}

Frame layout_mat_body(const std::vector<std::vector<MathRow>>& rows, const MatLines* lines, Abs column_gap,
                      Abs row_gap, Span span) {
  if (rows.empty() || rows.front().empty()) return frame_new(Size{}, FrameKind::Soft);
  column_gap = finite_gap(column_gap);
  row_gap = finite_gap(row_gap);
  const std::size_t nrows = rows.size(), ncols = rows.front().size();
  const auto r_count = static_cast<std::int64_t>(nrows), c_count = static_cast<std::int64_t>(ncols);

  // Each row's ascent and descent over its cells.
  std::vector<Abs> ascents(nrows), descents(nrows);
  for (std::size_t r = 0; r < nrows; ++r) {
    const std::size_t cells = std::min(ncols, rows[r].size());
    for (std::size_t k = 0; k < cells; ++k) {
      ascents[r] = abs_max(ascents[r], math_row_ascent(rows[r][k]));
      descents[r] = abs_max(descents[r], math_row_descent(rows[r][k]));
    }
  }
  Abs height;
  for (std::size_t r = 0; r < nrows; ++r) height = height + ascents[r] + descents[r];
  height = height + row_gap * static_cast<double>(nrows - 1);
  Frame frame = frame_new(Size{{Abs::zero(), height}}, FrameKind::Soft);

  // Column by column: the cells, then the vertical line after the column when one is asked for.
  Abs x;
  std::vector<MathRow> column;
  std::vector<std::size_t> column_rows;
  for (std::size_t k = 0; k < ncols; ++k) {
    column.clear();
    column_rows.clear();
    for (std::size_t r = 0; r < nrows; ++r) {
      if (k < rows[r].size()) {
        column.push_back(rows[r][k]);
        column_rows.push_back(r);
      }
    }
    const RowAlignments alignments = math_row_alignments(column);
    Abs y;
    std::size_t next = 0;
    for (std::size_t r = 0; r < nrows; ++r) {
      if (next < column_rows.size() && column_rows[next] == r) {
        Frame cell = math_row_into_aligned_frame(column[next], alignments.points, AlignmentSide::Right);
        const Abs cell_x = alignments.points.empty() ? x + (alignments.width - cell.width()) / 2 : x;
        const Abs cell_y = y + ascents[r] - frame_baseline(cell);
        frame_push_frame(frame, Point{{cell_x, cell_y}}, std::move(cell));
        ++next;
      }
      y = y + ascents[r] + descents[r] + row_gap;
    }
    const Abs x_end = x + alignments.width;
    const auto number = static_cast<std::int64_t>(k + 1);
    if (lines) {
      for (std::int64_t o : lines->vline) {
        if (o == number || o == number - c_count) {
          Shape line{.geometry = Geometry::line(Point{{Abs::zero(), height}}), .fill = std::nullopt,
                     .stroke = lines->stroke};
          frame_push(frame, Point{{x_end + column_gap / 2, Abs::zero()}}, shape_item(std::move(line), span));
          break;
        }
      }
    }
    x = x_end + column_gap;
  }
  const Abs width = x - column_gap;
  frame.set_size(Size{{width, height}});

  // Horizontal lines over everything, through the middle of the gap below their row.
  if (lines) {
    for (std::int64_t o : lines->hline) {
      const std::int64_t after = offset_place(o, r_count);
      if (after < 1 || after >= r_count) continue;  // refused before layout; never drawn outside
      Abs y;
      for (std::int64_t i = 0; i < after; ++i) y = y + ascents[static_cast<std::size_t>(i)] + descents[static_cast<std::size_t>(i)];
      y = y + row_gap * static_cast<double>(after - 1) + row_gap / 2;
      Shape line{.geometry = Geometry::line(Point{{width, Abs::zero()}}), .fill = std::nullopt, .stroke = lines->stroke};
      frame_push(frame, Point{{Abs::zero(), y}}, shape_item(std::move(line), span));
    }
  }
  return frame;
}

Frame layout_math_stack(const std::vector<MathRow>& rows, FixedAlignment align, Abs gap, AlignmentSide side) {
  return stack_math_rows(rows, align, finite_gap(gap), 0, side);
}

}  // namespace zarvo::math
