#pragma once

// Resolving the children of a grid or table into a cell grid: every cell gets its column and
// row (given or found by automatic placement), the slots it spans are marked, free slots get
// empty cells, the header and footer rows are fixed and the lines are checked and filed per
// border. The family-specific steps (reading an element's fields, resolving one cell) are
// done beforehand (the prepared children) or called back (`CellResolver`), so one routine
// serves grids and tables.

#include <cstddef>
#include <optional>
#include <variant>
#include <vector>

#include "zarvo/foundations/diag.h"
#include "zarvo/layout/grid/cell_grid.h"

namespace zarvo {

// A line with its fields read through the styles and its stroke resolved.
struct PreparedLine {
  bool horizontal = true;
  std::optional<std::size_t> index;  // y (horizontal) or x (vertical); none: automatic
  std::size_t start = 0;
  std::optional<std::size_t> end;
  FinalStroke stroke;
  LineSide side = LineSide::Before;
  Span span;
};

// A cell with its placement fields read through the styles.
struct PreparedCell {
  Content cell;
  Span span;
  std::optional<std::size_t> x;
  std::optional<std::size_t> y;
  std::size_t colspan = 1;
  std::size_t rowspan = 1;
};

using PreparedItem = std::variant<PreparedLine, PreparedCell>;

// A header or footer with its items.
struct PreparedGroup {
  bool header = true;
  bool repeat = true;
  Span span;
  std::vector<PreparedItem> items;
};

using PreparedChild = std::variant<PreparedItem, PreparedGroup>;

// What a family does for one cell: evaluates the container's per-cell settings at (x, y) and
// resolves the cell with them (writing its final fields back); and makes the empty cell that
// fills a free slot.
class CellResolver {
 public:
  virtual ~CellResolver() = default;
  virtual SourceResult<ResolvedCell> resolve(Content cell, std::size_t x, std::size_t y, bool breakable) = 0;
  virtual Content empty_cell() = 0;
};

struct CellGridInput {
  TrackPair tracks;  // columns, rows
  TrackPair gutter;  // column gutter, row gutter
  std::vector<PreparedChild> children;
  Span span;  // the element's, for errors about the grid as a whole
};

// The cell grid, or the first error (exactly one diagnostic).
SourceResult<CellGrid> resolve_cell_grid(CellGridInput input, CellResolver& resolver);

// Whether the rows a cell at row y spanning `rowspan` rows may be placed in different regions
// by default: one of its row tracks is auto (past the list its last entry; an empty list is
// auto), or one of the gutters between its rows is auto (an empty list is not).
bool default_breakability(std::span<const Sizing> rows, std::span<const Sizing> row_gutter, std::size_t y,
                          std::size_t rowspan) noexcept;

}  // namespace zarvo
