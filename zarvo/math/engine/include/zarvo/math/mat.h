#pragma once

// Matrices, vectors and case distinctions: laid-out cells in a grid of columns that share
// alignment points, with augmentation lines through the middle of the gaps; laid-out elements
// or branches stacked in one column.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zarvo/layout/fixed_alignment.h"
#include "zarvo/math/math_context.h"
#include "zarvo/math/math_row.h"
#include "zarvo/visualize/fixed_stroke.h"

namespace zarvo::math {

// The augmentation lines of a matrix: after which rows and columns (counting from 1; negative
// offsets count back from the end) and with which stroke.
struct MatLines {
  std::vector<std::int64_t> hline, vline;
  FixedStroke stroke;
};

// The stroke of augmentation lines where the document sets no part of it: the fill, 0.05 em
// of the math size thick, square caps.
FixedStroke mat_default_line_stroke(const GlyphStyle& style);

// The message for the first offset that names no line between the rows or the columns of the
// matrix (0, or as far from either end as the count or further), horizontal ones first.
std::optional<std::string> check_augment_offsets(std::span<const std::int64_t> hline,
                                                 std::span<const std::int64_t> vline, std::size_t rows,
                                                 std::size_t columns);

// The body of a matrix, without baseline: `rows` holds each row's laid-out cells; the first
// row's length sets the number of columns. Each column is as wide as its widest cell, cells
// without alignment points are centred in it, and all cells of a row share one baseline.
Frame layout_mat_body(const std::vector<std::vector<MathRow>>& rows, const MatLines* lines, Abs column_gap,
                      Abs row_gap, Span span);

// Laid-out elements stacked with `gap` between them, aligned within the column and at their
// alignment points as `side` says; the baseline is the first line's.
Frame layout_math_stack(const std::vector<MathRow>& rows, FixedAlignment align, Abs gap, AlignmentSide side);

// The math layouts of `mat` (augmentation offsets checked first, cells in the denominator's
// size), `vec` and `cases`, each ending between its delimiters.
SourceResult<void> layout_mat_math(const Content& element, MathContext& ctx, const StyleChain& styles);
SourceResult<void> layout_vec_math(const Content& element, MathContext& ctx, const StyleChain& styles);
SourceResult<void> layout_cases_math(const Content& element, MathContext& ctx, const StyleChain& styles);

}  // namespace zarvo::math
