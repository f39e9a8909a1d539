/*
 * Reads a borrowed cell grid on behalf of the layouter, holding a pointer to it and copies of its
 * track counts and gutter flag. Track and line lookups check their index here, while cell lookups
 * pass the position on to the grid. The static readers at the end need only a cell or a line and
 * return pointers into it.
 */
#include "grid/grid_view.h"

#include <algorithm>

namespace zarvo::grid {

namespace {

const Sizing& auto_sizing() {
  // Static because the track accessors return references, which must outlive this call.
  static const Sizing kAuto = SizingAuto{};
  return kAuto;
}

}  // namespace

// The counts are taken once, so the grid must outlive the view and keep its tracks unchanged
// meanwhile.
GridView::GridView(const CellGrid& grid)
    : grid_(&grid), cols_(grid.col_count()), rows_(grid.row_count()), gutter_(grid.has_gutter) {}

const Sizing& GridView::col(std::size_t x) const { return x < cols_ ? grid_->cols[x] : auto_sizing(); }
const Sizing& GridView::row(std::size_t y) const { return y < rows_ ? grid_->rows[y] : auto_sizing(); }

const ResolvedCell* GridView::cell(std::size_t x, std::size_t y) const noexcept { return grid_->cell(x, y); }

std::optional<TrackPos> GridView::parent(std::size_t x, std::size_t y) const noexcept {
  const std::optional<Axes<std::size_t>> p = grid_->parent_cell_position(x, y);
  if (!p) return std::nullopt;
  return TrackPos{p->x, p->y};
}

std::optional<TrackPos> GridView::covering(std::size_t x, std::size_t y) const noexcept {
  if (!gutter_) return parent(x, y);
  // A gutter track is looked up through the content track after it, and the cell found there
  // covers the gutter only if it starts at or before it. For x = 1 the lookup is at 2: a cell from
  // 0 spanning both columns matches, one starting at 2 gives none.
  const std::size_t nx = x % 2 == 1 ? x + 1 : x;
  const std::size_t ny = y % 2 == 1 ? y + 1 : y;
  const std::optional<TrackPos> p = parent(nx, ny);
  if (!p || p->x > x || p->y > y) return std::nullopt;
  return p;
}

std::size_t GridView::colspan(const ResolvedCell& cell) const noexcept {
  // A stored span of 0 counts as 1; with gutter, a span of 3 becomes 5 tracks.
  return grid_->effective_span(std::max<std::size_t>(cell.colspan, 1));
}
std::size_t GridView::rowspan(const ResolvedCell& cell) const noexcept {
  return grid_->effective_span(std::max<std::size_t>(cell.rowspan, 1));
}

const std::optional<HeaderRows>& GridView::header() const noexcept { return grid_->header; }
const std::optional<FooterRows>& GridView::footer() const noexcept { return grid_->footer; }

std::span<const GridLine> GridView::vlines(std::size_t index) const noexcept {
  if (index >= grid_->vlines.size()) return {};
  return grid_->vlines[index];
}
std::span<const GridLine> GridView::hlines(std::size_t index) const noexcept {
  if (index >= grid_->hlines.size()) return {};
  return grid_->hlines[index];
}

namespace {

template <class T>
const auto& side_of(const Sides<T>& sides, CellSide side) {
  switch (side) {
    case CellSide::Left: return sides.left;
    case CellSide::Top: return sides.top;
    case CellSide::Right: return sides.right;
    // Leaves the switch so that every path ends in a return.
    case CellSide::Bottom: break;
  }
  return sides.bottom;
}

}  // namespace

const ResolvedStroke* GridView::side_stroke(const ResolvedCell& cell, CellSide side) noexcept {
  const FinalStroke& s = side_of(cell.stroke, side);
  return s ? s->get() : nullptr;
}
bool GridView::side_overridden(const ResolvedCell& cell, CellSide side) noexcept {
  return side_of(cell.stroke_overridden, side);
}
const Paint* GridView::fill(const ResolvedCell& cell) noexcept { return cell.fill ? &*cell.fill : nullptr; }
const ResolvedStroke* GridView::line_stroke(const GridLine& line) noexcept {
  return line.stroke ? line.stroke->get() : nullptr;
}
bool GridView::line_after(const GridLine& line) noexcept { return line.position == LineSide::After; }

}  // namespace zarvo::grid
