#pragma once

// The resolved cell grid: what a grid, a table or a list hands to the grid layouter. Every
// slot holds either a cell with its final settings or a pointer to the cell that spans over
// it; the column and row track lists already hold the gutter tracks; user lines are filed per
// border; header and footer are given in row-track indices.
//
// Coordinates. A grid of C columns and R rows (without gutter) stores its entries row-major:
// slot (x, y) is entry y * C + x. With gutter the track lists interleave a gutter track after
// every column and row but the last, so real column x is track 2x and real row y is track 2y;
// the accessors below that take `x, y` take track indices and answer nothing for a gutter
// track.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "zarvo/foundations/geom.h"   // Sizing: auto, relative length or fraction
#include "zarvo/foundations/value.h"  // Content
#include "zarvo/layout/geometry.h"    // Axes
#include "zarvo/layout/sides.h"
#include "zarvo/utils/arc.h"
#include "zarvo/utils/cow_vec.h"
#include "zarvo/visualize/paint.h"
#include "zarvo/visualize/stroke.h"  // ResolvedStroke

namespace zarvo {

// The sizes of a list of tracks (columns, rows or gutters).
using TrackSizings = CowVec<Sizing>;

// A stroke of a side in a per-side setting has three states: unset (the setting says nothing
// about the side), none (explicitly no line) or a shared stroke. `S` is `Stroke` for strokes
// as read from values and `ResolvedStroke` once lengths are absolute.
template <class S>
using SideStrokeOf = std::optional<std::optional<Arc<S>>>;
using SideStrokeShared = SideStrokeOf<Stroke>;
using SideStrokeResolved = SideStrokeOf<ResolvedStroke>;

// A final stroke: none, or a shared stroke with absolute lengths.
using FinalStroke = std::optional<Arc<ResolvedStroke>>;

// One cell of a resolved grid.
struct ResolvedCell {
  // The cell element with its final fields written back; laying it out shows the cell with
  // its final inset and alignment.
  Content body;
  std::optional<Paint> fill;
  std::size_t colspan = 1;  // at least 1, in real columns (gutter not counted)
  std::size_t rowspan = 1;  // at least 1, in real rows
  // The final stroke of each side.
  Sides<FinalStroke> stroke;
  // Per side: the cell's own stroke setting gives the side a stroke (so it wins over lines).
  Sides<bool> stroke_overridden;
  // Whether the rows the cell spans may be placed in different regions.
  bool breakable = true;
  // The final inset: the grid lays the body out this far inside the cell's frame (unset sides
  // are zero).
  Sides<Rel> inset;
};

// A slot covered by a cell that starts elsewhere: `parent` is the entry index of that cell,
// always smaller than the slot's own index.
struct GridMerged {
  std::size_t parent = 0;
  friend constexpr bool operator==(GridMerged, GridMerged) noexcept = default;
};

// One slot of the grid.
class GridEntry {
 public:
  GridEntry(ResolvedCell cell) : v_(std::move(cell)) {}  // NOLINT: implicit by design
  GridEntry(GridMerged merged) : v_(merged) {}           // NOLINT
  static GridEntry merged(std::size_t parent) { return GridEntry(GridMerged{parent}); }

  bool is_cell() const noexcept { return std::holds_alternative<ResolvedCell>(v_); }
  bool is_merged() const noexcept { return !is_cell(); }
  // The cell of a cell entry; null for a merged slot.
  const ResolvedCell* as_cell() const noexcept { return std::get_if<ResolvedCell>(&v_); }
  ResolvedCell* as_cell() noexcept { return std::get_if<ResolvedCell>(&v_); }
  // The parent entry index of a merged slot; none for a cell.
  std::optional<std::size_t> parent() const noexcept {
    if (const auto* m = std::get_if<GridMerged>(&v_)) return m->parent;
    return std::nullopt;
  }

 private:
  std::variant<ResolvedCell, GridMerged> v_;
};

// On which side of its border track a line is drawn: before (top of a row border, start of
// a column border) or after (bottom, end). `After` remains only in grids with gutter.
enum class LineSide : std::uint8_t { Before, After };

// A line placed by the user, filed under its border.
struct GridLine {
  std::size_t index = 0;               // the border (row border for horizontal lines)
  std::size_t start = 0;               // first column (row) covered
  std::optional<std::size_t> end;      // exclusive; none: to the far edge of the grid
  std::optional<Arc<ResolvedStroke>> stroke;  // none: the line draws nothing
  LineSide position = LineSide::Before;
};

// The header's rows: row tracks [0, end).
struct HeaderRows {
  std::size_t end = 0;
  bool repeat = true;
  friend constexpr bool operator==(HeaderRows, HeaderRows) noexcept = default;
};
// The footer's rows: row tracks [start, row count).
struct FooterRows {
  std::size_t start = 0;
  bool repeat = true;
  friend constexpr bool operator==(FooterRows, FooterRows) noexcept = default;
};

// A grid, table or list resolved for layout; read-only once built.
struct CellGrid {
  std::vector<GridEntry> entries;  // row-major, whole rows, no gutter
  std::vector<Sizing> cols;        // column tracks, gutter tracks interleaved
  std::vector<Sizing> rows;        // row tracks, gutter tracks interleaved
  // Outer index: the border (0 the start/top edge); each inner list keeps the given order.
  std::vector<std::vector<GridLine>> vlines;
  std::vector<std::vector<GridLine>> hlines;
  std::optional<HeaderRows> header;
  std::optional<FooterRows> footer;
  bool has_gutter = false;

  // Number of column / row tracks (gutter tracks included).
  std::size_t col_count() const noexcept { return cols.size(); }
  std::size_t row_count() const noexcept { return rows.size(); }
  // Number of real columns, C (at least 1 for a grid with columns).
  std::size_t non_gutter_column_count() const noexcept {
    return has_gutter ? (cols.size() + 1) / 2 : cols.size();
  }
  std::size_t non_gutter_row_count() const noexcept {
    return has_gutter ? (rows.size() + 1) / 2 : rows.size();
  }
  // Odd tracks of a grid with gutter are gutter tracks.
  bool is_gutter_track(std::size_t index) const noexcept { return has_gutter && index % 2 == 1; }
  // Effective span in tracks: n, or 2n - 1 with gutter.
  std::size_t effective_span(std::size_t n) const noexcept {
    return has_gutter && n > 0 ? 2 * n - 1 : n;
  }
  std::size_t effective_colspan_of_cell(const ResolvedCell& cell) const noexcept {
    return effective_span(cell.colspan);
  }
  std::size_t effective_rowspan_of_cell(const ResolvedCell& cell) const noexcept {
    return effective_span(cell.rowspan);
  }

  // The entry at track position (x, y); null for a gutter track or a position past the grid.
  const GridEntry* entry(std::size_t x, std::size_t y) const noexcept;
  // The cell whose own slot is (x, y); null for merged slots, gutter tracks and positions
  // past the grid.
  const ResolvedCell* cell(std::size_t x, std::size_t y) const noexcept;
  // The track position of the cell that owns (x, y): the position itself for a cell, the
  // spanning cell's for a merged slot; none for a gutter track or a position past the grid.
  std::optional<Axes<std::size_t>> parent_cell_position(std::size_t x, std::size_t y) const noexcept;
  const ResolvedCell* parent_cell(std::size_t x, std::size_t y) const noexcept;
};

// The track pair (columns, rows) or the gutter pair (column gutter, row gutter).
struct TrackPair {
  std::span<const Sizing> x;
  std::span<const Sizing> y;
};

// Takes finished parts over and builds the two track lists: each real column j gets
// `tracks.x[j]` (past the list its last entry; an empty list gives one auto column), and with
// gutter a gutter track after every column but the last from `gutter.x` likewise (an empty
// list gives zero length); the rows likewise, as many as the entries' rows or the `tracks.y`
// list, whichever is more. A single non-empty gutter list gives gutter on both axes.
CellGrid cell_grid_new(TrackPair tracks, TrackPair gutter, std::vector<std::vector<GridLine>> vlines,
                       std::vector<std::vector<GridLine>> hlines, std::optional<HeaderRows> header,
                       std::optional<FooterRows> footer, std::vector<GridEntry> entries);

// A grid of ready cells in row-major order (whole rows: a multiple of the column count), with
// no lines, no header and no footer. Lists build theirs with it.
CellGrid cell_grid_from_cells(TrackPair tracks, TrackPair gutter, std::vector<ResolvedCell> cells);

// The most slots, tracks or lines one grid may have; larger grids are refused with an error
// instead of being allocated. Every slot becomes a resolved cell of its own (an empty one
// costs about 2 KiB), so the bound keeps the worst document near half a gigabyte.
inline constexpr std::size_t kMaxGridSlots = std::size_t{1} << 18;

}  // namespace zarvo
