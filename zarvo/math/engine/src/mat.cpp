/*
 * Lays out matrices, vectors and case distinctions: the cells are set in the denominator's size,
 * arranged in one body frame, and that frame is put between delimiters whose fragments join the
 * context's row. A matrix checks its line offsets first, then lays out its cells, and hands both
 * to layout_mat_body, which works on finished rows without the context. Vectors and cases share
 * layout_stack_math and differ in alignment and in which delimiters they pass.
 */
#include "zarvo/math/mat.h"

#include <cmath>

#include "zarvo/math/delimiter.h"
#include "zarvo/math/math_layout.h"
#include "zarvo/math/matrix_elems.h"
#include "zarvo/math/rel_size.h"
#include "zarvo/math/underover.h"
#include "zarvo/text/text_style.h"
#include "zarvo/visualize/stroke.h"
#include "zarvo/visualize/shape.h"

namespace zarvo::math {
namespace {

// A gap so large that the body's measures would not be finite counts as none.
Abs finite_gap(Abs gap) { return std::isfinite(gap.pt.get()) ? gap : Abs::zero(); }

// Whether `offset` names a line between two of `count` rows or columns. The offset is
// compared with the count on its own side of 0, never negated, so that the smallest integer
// is refused like any other offset that is too far out.
bool offset_fits(std::int64_t offset, std::int64_t count) {
  // Of 3 rows, the offsets 1, 2, -1 and -2 fit; 0, 3 and -3 would lie on the outer edge and are
  // refused.
  if (offset > 0) return offset < count;
  if (offset < 0) return offset > -count;
  return false;
}

// The row or column after which the line of an offset lies, 1-based: a negative offset counts
// from the end. (Wraps rather than overflows for offsets that do not fit, as the message shows
// the sum of the two.)
std::int64_t offset_place(std::int64_t offset, std::int64_t count) {
  // Of 3 rows, -1 gives 2, the line above the last row. A refused -5 gives -2, which goes into the
  // message as it is.
  return offset < 0 ? static_cast<std::int64_t>(static_cast<std::uint64_t>(offset) + static_cast<std::uint64_t>(count))
                    : offset;
}

void push_all(MathContext& ctx, std::vector<MathFragment> fragments) {
  for (MathFragment& f : fragments) math_context_push(ctx, std::move(f));
}

std::optional<char32_t> open_of(std::optional<Delimiter> d) {
  return d ? std::optional(delimiter_open(*d)) : std::nullopt;
}
std::optional<char32_t> close_of(std::optional<Delimiter> d) {
  return d ? std::optional(delimiter_close(*d)) : std::nullopt;
}

// Children in the denominator's size, one row each.
SourceResult<std::vector<MathRow>> layout_children(MathContext& ctx, const CowVec<Content>& children,
                                                   const StyleChain& styles) {
  const Styles smaller = style_for_denominator(styles);
  const StyleChain inner = styles.chain(smaller);
  std::vector<MathRow> rows;
  rows.reserve(children.size());
  for (const Content& child : children) {
    // The first child that fails ends the whole stack with its error.
    ZARVO_TRY(row, layout_into_math_row(ctx, child, inner));
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

// Stands in for an automatic stroke, and fills in whatever a given stroke leaves unset. The
// thickness follows the scaled font size: 0.5pt at 10pt.
FixedStroke mat_default_line_stroke(const GlyphStyle& style) {
  FixedStroke stroke;
  stroke.paint = style.fill;
  stroke.thickness = style.font_size * 0.05;
  stroke.cap = LineCap::Square;
  stroke.join = LineJoin::Miter;
  stroke.miter_limit = 4.0;
  return stroke;
}

// Returns the message for the first offset that does not fit, rows before columns, or nothing when
// all fit. A matrix without rows or columns has no place for a line, so every offset along that
// side is refused.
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

// The first row sets the number of columns: shorter rows leave their last places empty, and cells
// beyond that number are ignored. Without `lines` no line is drawn. The offsets in it must have
// passed check_augment_offsets.
Frame layout_mat_body(const std::vector<std::vector<MathRow>>& rows, const MatLines* lines, Abs column_gap,
                      Abs row_gap, Span span) {
  // Also keeps nrows - 1 below from wrapping around for no rows.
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
      // The maxima start at zero, so a row with no cells takes no height but still has its gaps.
      ascents[r] = abs_max(ascents[r], math_row_ascent(rows[r][k]));
      descents[r] = abs_max(descents[r], math_row_descent(rows[r][k]));
    }
  }
  Abs height;
  for (std::size_t r = 0; r < nrows; ++r) height = height + ascents[r] + descents[r];
  height = height + row_gap * static_cast<double>(nrows - 1);
  // The width is known only after the last column; set_size below fills it in.
  Frame frame = frame_new(Size{{Abs::zero(), height}}, FrameKind::Soft);

  // Column by column: the cells, then the vertical line after the column when one is asked for.
  Abs x;
  std::vector<MathRow> column;
  // The cells of a column are packed without the places short rows leave empty, so this holds the
  // row of each. If rows 0 and 2 reach the column, it is {0, 2}, and `next` steps through it as r
  // passes them.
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
    // Taken over the whole column, so that the alignment points of its cells fall on the same x in
    // each row.
    const RowAlignments alignments = math_row_alignments(column);
    Abs y;
    std::size_t next = 0;
    for (std::size_t r = 0; r < nrows; ++r) {
      if (next < column_rows.size() && column_rows[next] == r) {
        Frame cell = math_row_into_aligned_frame(column[next], alignments.points, AlignmentSide::Right);
        // Without alignment points the cell is centred: 20 wide in a column of 30, it starts 5 in.
        // With points it starts at the column's edge, as centring would shift the shared points
        // apart.
        const Abs cell_x = alignments.points.empty() ? x + (alignments.width - cell.width()) / 2 : x;
        // Puts the baseline of the cell at the row's largest ascent, so cells of different heights
        // stand on one line.
        const Abs cell_y = y + ascents[r] - frame_baseline(cell);
        frame_push_frame(frame, Point{{cell_x, cell_y}}, std::move(cell));
        ++next;
      }
      // Advances for a row without a cell here too; otherwise the cells below it would slide up.
      y = y + ascents[r] + descents[r] + row_gap;
    }
    const Abs x_end = x + alignments.width;
    const auto number = static_cast<std::int64_t>(k + 1);
    if (lines) {
      for (std::int64_t o : lines->vline) {
        // Of 3 columns, 1 and -2 both name the line after the first. The break draws it once when
        // both are given. A 0 would match the last column here, which is why it has to be refused
        // beforehand.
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
  // Takes back the gap added after the last column: columns of 10 and 20 with a gap of 4 leave x
  // at 38, and the width is 34.
  const Abs width = x - column_gap;
  frame.set_size(Size{{width, height}});

  // Horizontal lines over everything, through the middle of the gap below their row.
  if (lines) {
    // Drawn last because these lines need the full width.
    for (std::int64_t o : lines->hline) {
      const std::int64_t after = offset_place(o, r_count);
      if (after < 1 || after >= r_count) continue;  // refused before layout; never drawn outside
      Abs y;
      // Adds up the rows above the line; the gaps between them and half of the next one follow.
      // With rows 10 high and a gap of 2, the line after row 2 lies at 20 + 2 + 1 = 23.
      for (std::int64_t i = 0; i < after; ++i) y = y + ascents[static_cast<std::size_t>(i)] + descents[static_cast<std::size_t>(i)];
      y = y + row_gap * static_cast<double>(after - 1) + row_gap / 2;
      Shape line{.geometry = Geometry::line(Point{{width, Abs::zero()}}), .fill = std::nullopt, .stroke = lines->stroke};
      frame_push(frame, Point{{Abs::zero(), y}}, shape_item(std::move(line), span));
    }
  }
  return frame;
}

// The gap gets the same check for finiteness as in a matrix body before the rows are stacked.
Frame layout_math_stack(const std::vector<MathRow>& rows, FixedAlignment align, Abs gap, AlignmentSide side) {
  return stack_math_rows(rows, align, finite_gap(gap), 0, side);
}

SourceResult<void> layout_mat_math(const Content& element, MathContext& ctx, const StyleChain& styles) {
  const MatElem& mat = *content_to<MatElem>(element);
  const std::size_t nrows = mat.rows.size(), ncols = nrows ? mat.rows[0].size() : 0;
  const std::optional<Augment> augment = mat::augment.get(mat, styles);
  if (augment) {
    // Done before any cell is laid out, so a refused matrix costs no layout and layout_mat_body
    // meets only offsets that fit.
    if (auto message = check_augment_offsets(augment->hline.as_span(), augment->vline.as_span(), nrows, ncols))
      return error_at(element.span(), *message);
  }

  const GlyphStyle style = glyph_style(ctx, styles);
  std::optional<MatLines> lines;
  if (augment) {
    const FixedStroke fallback = mat_default_line_stroke(style);
    lines = MatLines{.hline = {augment->hline.begin(), augment->hline.end()},
                     .vline = {augment->vline.begin(), augment->vline.end()},
                     .stroke = augment->stroke.is_auto()
                                   ? fallback
                                   : stroke_unwrap_or(resolve_stroke(augment->stroke.get(), resolve_text_size(styles)),
                                                      fallback)};
  }
  // The relative part of the column gap is taken of the region's width, that of the row gap of its
  // full height.
  const Abs column_gap = rel_size_from(mat::column_gap.get(mat, styles), styles).of(ctx.regions.size.x);
  const Abs row_gap = rel_size_from(mat::row_gap.get(mat, styles), styles).of(ctx.regions.full);

  const Styles smaller = style_for_denominator(styles);
  const StyleChain cell_styles = styles.chain(smaller);
  std::vector<std::vector<MathRow>> cells;
  cells.reserve(nrows);
  for (const CowVec<Content>& row : mat.rows) {
    std::vector<MathRow>& laid = cells.emplace_back();
    // Must agree with layout_mat_body, which counts columns by the first row too; longer rows are
    // cut here, so their extra cells are never laid out.
    const std::size_t count = std::min(ncols, row.size());
    laid.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
      ZARVO_TRY(cell, layout_into_math_row(ctx, row[k], cell_styles));
      laid.push_back(std::move(cell));
    }
  }
  Frame body = layout_mat_body(cells, lines ? &*lines : nullptr, column_gap, row_gap, element.span());
  const std::optional<Delimiter> delim = mat::delim.get(mat, styles);
  // `style` was read from the matrix's own styles, not from the smaller ones of the cells, so the
  // delimiters start from the size of the surrounding formula.
  push_all(ctx, layout_delimiters(ctx.font, style, std::move(body), open_of(delim), close_of(delim), element.span()));
  return {};
}

namespace {

// The children of a vector or a case distinction stacked in one column between its delimiters.
SourceResult<void> layout_stack_math(const Content& element, MathContext& ctx, const StyleChain& styles,
                                     const CowVec<Content>& children, const Rel& gap, FixedAlignment align,
                                     AlignmentSide side, std::optional<char32_t> left, std::optional<char32_t> right) {
  // The children take the denominator's size, while the delimiters below keep the element's own. A
  // side without a character is passed on as empty.
  ZARVO_TRY(rows, layout_children(ctx, children, styles));
  Frame body = layout_math_stack(rows, align, rel_size_from(gap, styles).of(ctx.regions.full), side);
  push_all(ctx, layout_delimiters(ctx.font, glyph_style(ctx, styles), std::move(body), left, right, element.span()));
  return {};
}

}  // namespace

// The children are centred unless alignment points say otherwise. With no delimiter set, both
// sides are left empty.
SourceResult<void> layout_vec_math(const Content& element, MathContext& ctx, const StyleChain& styles) {
  const VecElem& vec = *content_to<VecElem>(element);
  const std::optional<Delimiter> delim = vec::delim.get(vec, styles);
  return layout_stack_math(element, ctx, styles, vec.children, vec::gap.get(vec, styles), FixedAlignment::Center,
                           AlignmentSide::Right, open_of(delim), close_of(delim));
}

SourceResult<void> layout_cases_math(const Content& element, MathContext& ctx, const StyleChain& styles) {
  const CasesElem& cases = *content_to<CasesElem>(element);
  // One delimiter: the opening one on the left, or reversed the closing one on the right.
  const Delimiter delim = cases::delim.get(cases, styles);
  const bool reverse = cases::reverse.get(cases, styles);
  return layout_stack_math(element, ctx, styles, cases.children, cases::gap.get(cases, styles), FixedAlignment::Start,
                           AlignmentSide::None, reverse ? std::nullopt : std::optional(delimiter_open(delim)),
                           reverse ? std::optional(delimiter_close(delim)) : std::nullopt);
}

}  // namespace zarvo::math
