#pragma once

// The cell grid as the layouter reads it: in track indices (gutter tracks included), with the
// spans of cells counted in tracks too. Every position outside the grid answers "no cell", so
// no caller indexes past the entries.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "zarvo/layout/grid/cell_grid.h"

namespace zarvo::grid {

struct TrackPos {
  std::size_t x = 0;
  std::size_t y = 0;
  friend bool operator==(TrackPos, TrackPos) = default;
};

enum class CellSide : std::uint8_t { Left, Top, Right, Bottom };

class GridView {
 public:
  explicit GridView(const CellGrid& grid);

  const CellGrid& grid() const noexcept { return *grid_; }
  std::size_t cols() const noexcept { return cols_; }
  std::size_t rows() const noexcept { return rows_; }
  bool has_gutter() const noexcept { return gutter_; }
  bool is_gutter(std::size_t track) const noexcept { return gutter_ && track % 2 == 1; }
  const Sizing& col(std::size_t x) const;
  const Sizing& row(std::size_t y) const;
  bool row_is_auto(std::size_t y) const { return std::holds_alternative<SizingAuto>(row(y)); }

  // The cell whose own slot is at (x, y); null for gutter positions, merged slots and
  // positions outside the grid.
  const ResolvedCell* cell(std::size_t x, std::size_t y) const noexcept;
  // The position of the cell holding the slot at (x, y) (its own, or that of the cell spanning
  // over it); none for gutter positions and positions outside the grid.
  std::optional<TrackPos> parent(std::size_t x, std::size_t y) const noexcept;
  // The cell that covers the track position, gutter tracks included: a gutter position
  // belongs to a cell only when the cell spans across it.
  std::optional<TrackPos> covering(std::size_t x, std::size_t y) const noexcept;
  // Spans in tracks.
  std::size_t colspan(const ResolvedCell& cell) const noexcept;
  std::size_t rowspan(const ResolvedCell& cell) const noexcept;

  const std::optional<HeaderRows>& header() const noexcept;
  const std::optional<FooterRows>& footer() const noexcept;
  // The user lines filed under a border list index (empty past the lists).
  std::span<const GridLine> vlines(std::size_t index) const noexcept;
  std::span<const GridLine> hlines(std::size_t index) const noexcept;

  // What the lines and fills read of cells and lines; null for none.
  static const ResolvedStroke* side_stroke(const ResolvedCell& cell, CellSide side) noexcept;
  static bool side_overridden(const ResolvedCell& cell, CellSide side) noexcept;
  static const Paint* fill(const ResolvedCell& cell) noexcept;
  static const ResolvedStroke* line_stroke(const GridLine& line) noexcept;
  static bool line_after(const GridLine& line) noexcept;

 private:
  const CellGrid* grid_;
  std::size_t cols_ = 0;
  std::size_t rows_ = 0;
  bool gutter_ = false;
};

}  // namespace zarvo::grid
