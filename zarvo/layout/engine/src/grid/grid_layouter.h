#pragma once

// The state of laying one resolved cell grid out into regions, shared by the sources of this
// folder: set-up, column widths and the region loop (layouter.cpp), rows (rows.cpp), cells
// spanning several rows (rowspans.cpp) and the lines (lines.cpp).
//
// Positions are track indices: with gutter, content column x is track 2x and every odd track
// is a gutter track; spans count gutter tracks too (a span of n covers 2n - 1 tracks).

#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "grid/grid_view.h"
#include "zarvo/eval/eval.h"
#include "zarvo/layout/frame.h"
#include "zarvo/layout/regions.h"

namespace zarvo::grid {

// A row laid out into a frame: `last_piece` is false on every piece of a row broken over
// regions but the one in the region where it ends.
struct LaidRow {
  Frame frame;
  std::size_t y = 0;
  bool last_piece = true;
};
// A fractional row, laid out once the region it shares is finished.
struct FrRow {
  Fr fr;
  std::size_t y = 0;
};
using RowEntry = std::variant<LaidRow, FrRow>;

// A row placed in a finished region.
struct PlacedRow {
  Abs height;
  std::size_t y = 0;
};
using RegionRows = std::vector<PlacedRow>;

inline constexpr std::size_t kUnsetRegion = std::numeric_limits<std::size_t>::max();

// A cell spanning several rows, laid out once its last row has been placed, over the heights
// its rows took in each region.
struct PendingRowspan {
  std::size_t x = 0;
  std::size_t y = 0;
  std::size_t rowspan = 0;  // in tracks
  Abs dx;                   // of column x in visual order
  Abs dy;                   // of its first row within its first region
  std::size_t first_region = kUnsetRegion;
  Abs region_full;
  std::vector<Abs> heights;  // one per region from the first on
  std::optional<std::size_t> last_resolved_row;
  bool unbreakable = false;
};

// Rows that must stay in one region, with their heights.
struct KeptRowGroup {
  std::vector<PlacedRow> rows;
  Abs height;
};

// The heights an auto row takes, one per region from the current one; or the advice to start
// it in the next region instead.
struct AutoRowMeasure {
  bool skip_region = false;
  std::vector<Abs> heights;
};

// A rowspan ending in an auto row whose growth must be simulated (with gutter rows that may be
// dropped at region breaks).
struct RowspanGrowth {
  std::size_t y = 0;
  std::size_t rowspan = 0;
  std::vector<Abs> sizes;
};

// Regions together with the heights they borrow, for measurement regions made here.
struct OwnedRegions {
  std::vector<Abs> heights;
  Regions regions;
  OwnedRegions() = default;
  OwnedRegions(const OwnedRegions&) = delete;
  OwnedRegions& operator=(const OwnedRegions&) = delete;
  void set_backlog(std::vector<Abs> backlog) {
    heights = std::move(backlog);
    regions.backlog = heights;
  }
};

// Region heights in order: the current one, then the backlog, then the last height for ever.
class RegionHeights {
 public:
  explicit RegionHeights(const Regions& regions) : regions_(regions) {}
  // The height of region i (0 is the current one); none past the end.
  std::optional<Abs> at(std::size_t i) const {
    if (i == 0) return regions_.size.y;
    if (i - 1 < regions_.backlog.size()) return regions_.backlog[i - 1];
    return regions_.last;
  }

 private:
  const Regions& regions_;
};

// Not within the fit tolerance of each other.
inline bool differs(Abs a, Abs b) { return std::fabs(a.pt.get() - b.pt.get()) > kFitTolerance; }

// Whether no later region can give more room than the current one, `offset` added to the
// current height when comparing with the repeated last height. Compared within the fit
// tolerance: rounding must never make a region look as if it could still progress.
inline bool regions_in_last(const Regions& r, Abs offset) {
  return r.backlog.empty() && (!r.last || !differs(r.size.y + offset, *r.last));
}

// Drops heights from the end until `h` is used up.
inline void subtract_from_end(std::vector<Abs>& sizes, Abs h) {
  while (h > Abs::zero() && !sizes.empty()) {
    if (h >= sizes.back()) {
      h = h - sizes.back();
      sizes.pop_back();
    } else {
      sizes.back() = sizes.back() - h;
      return;
    }
  }
}

// A cell's frames measured for its row's heights by a layout that read nothing of the height
// but, perhaps, where to move on to a next region (see height_reads.h): the final layout of the
// row at that width and full height keeps them when it gives the cell the same regions up to
// its last piece, and that one at least as tall as the piece.
struct MeasuredCell {
  std::size_t y = 0;
  Abs width;
  Abs full;
  Fragment frames;
  std::vector<Abs> region_heights;  // of the regions the frames were measured in, one per frame
  bool broke = false;               // moved on to a next region somewhere inside
};

class GridLayouter {
 public:
  GridLayouter(const CellGrid& grid, const Regions& regions, const StyleChain& styles, Span span);
  // The grid is borrowed for the layouter's life.
  GridLayouter(CellGrid&& grid, const Regions& regions, const StyleChain& styles, Span span) = delete;
  SourceResult<Fragment> run(Engine& engine);

  // ---- set-up and columns (layouter.cpp) ----
  SourceResult<void> measure_columns(Engine& engine);
  SourceResult<Frame> layout_single_row(Engine& engine, Abs height, std::size_t y);
  // The cells of row y laid out over the given heights, one row frame per height; `full` is
  // the full height the cells see.
  SourceResult<std::vector<Frame>> layout_row_pieces(Engine& engine, std::span<const Abs> heights, std::size_t y,
                                                     Abs full);
  void push_row(Frame frame, std::size_t y, bool last_piece);

  // ---- regions (layouter.cpp) ----
  SourceResult<void> finish_region(Engine& engine, bool last);
  void push_region(Frame frame, RegionRows rows);
  SourceResult<void> place_header(Engine& engine, std::size_t end);
  SourceResult<void> reserve_footer(Engine& engine, std::size_t start);
  // Finishes regions while `needed` does not fit and a later region could give more room. A
  // finish that leaves the regions as they were would repeat for ever, so it ends the loop.
  // Returns how many regions were finished.
  SourceResult<std::size_t> finish_until_fits(Engine& engine, Abs needed);

  // ---- rows (rows.cpp) ----
  SourceResult<void> layout_row(Engine& engine, std::size_t y);
  SourceResult<AutoRowMeasure> auto_row_heights(Engine& engine, std::size_t y, bool can_skip, std::size_t rows_kept,
                                                const KeptRowGroup* group) const;
  SourceResult<KeptRowGroup> probe_unbreakable_group(Engine& engine, std::size_t first, std::optional<std::size_t> amount,
                                                     Abs base) const;
  std::size_t unbreakable_cells_rowspan(std::size_t y) const;

  // ---- rowspans (rowspans.cpp) ----
  void register_rowspans(std::size_t y);
  // The bookkeeping of one row placed while finishing a region, then the rowspans due there.
  SourceResult<void> rowspans_at_row(Engine& engine, const PlacedRow& row, bool last_piece, Abs offset, Frame& frame,
                                     const RegionRows& rows, bool footer_placed);
  SourceResult<void> place_rowspan(Engine& engine, const PendingRowspan& rowspan, Frame* current,
                                   const RegionRows* current_rows);
  SourceResult<void> forecast_rowspan_growth(Engine& engine, std::size_t y, std::vector<Abs>& heights,
                                             const std::vector<RowspanGrowth>& entries, std::size_t rows_kept,
                                             const KeptRowGroup* group) const;

  // ---- lines and fills (lines.cpp) ----
  std::vector<FrameEntry> region_fills(const RegionRows& rows) const;
  std::vector<FrameEntry> region_lines(const RegionRows& rows, bool in_last_region) const;

  // ---- shared helpers ----
  // Heights of a relative track: absolute + em part at the text size + ratio of `base`.
  Abs resolve_rel(const Rel& rel, Abs base) const;
  // The sum of the widths of the columns a cell at column x spans.
  Abs spanned_width(std::size_t x, std::size_t colspan) const;
  bool in_last_region(Abs offset = Abs::zero()) const;
  bool may_progress() const { return !in_last_region(header_height + footer_height); }
  bool is_full() const { return !(regions.size.y.pt > kFitTolerance); }
  bool repeated_header() const { return view.header() && view.header()->repeat; }
  bool repeated_footer() const { return view.footer() && view.footer()->repeat; }
  // The current backlog and last height with the repeated header and footer taken off, never
  // below 0; a last height left without room is dropped, so that content measured there ends
  // in the last region of the backlog (overflowing) instead of asking for more regions.
  void regions_minus_header_footer(OwnedRegions& out) const;
  // Lays a cell's body out inside its inset, the frames taking the regions' expansion.
  SourceResult<Fragment> layout_cell(Engine& engine, const ResolvedCell& cell, const Regions& regions) const;
  // Lays a cell out without claiming element locations.
  SourceResult<Fragment> measure_cell(Engine& engine, const ResolvedCell& cell, const Regions& regions) const;
  // The frames measured for the cell at column x of row y, if they can stand for the cell's
  // layout at this width and full height in regions of the given heights (taken once).
  std::optional<Fragment> take_measured(std::size_t x, std::size_t y, Abs width, Abs full, std::span<const Abs> heights);
  // The visual order of the columns.
  std::size_t visual_column(std::size_t i) const { return rtl ? view.cols() - 1 - i : i; }

  GridView view;
  Regions regions;
  std::vector<Abs> rcols;
  std::vector<RegionRows> finished_rows;
  std::vector<RowEntry> lrows;
  std::vector<PendingRowspan> rowspans;
  std::vector<Frame> finished;
  StyleChain styles;
  Span span;
  Abs width;
  std::size_t unbreakable_rows_left = 0;
  Size initial;
  Abs header_height;
  Abs footer_height;
  bool rtl = false;
  Abs text_size;
  // By column: what the last measure of an auto row left to keep.
  mutable std::vector<std::optional<MeasuredCell>> measured;
};

}  // namespace zarvo::grid
