/*
 * Builds the track lists of a cell grid and answers lookups by track position. With gutters, real
 * tracks sit at even indices and gutter tracks at odd ones, while the entries stay a dense
 * row-major list of real slots, so lookups halve their coordinates first. A merged entry holds the
 * index of its parent, which is turned back into track coordinates.
 */
#include "zarvo/layout/grid/cell_grid.h"

#include <algorithm>

namespace zarvo {

namespace {

// The sizing of real track j of a list: past the list its last entry, for an empty list the
// fallback.
Sizing track_at(std::span<const Sizing> list, std::size_t j, const Sizing& fallback) {
  if (list.empty()) return fallback;
  return list[std::min(j, list.size() - 1)];
}

// `count` real tracks from `list`, with a gutter track from `gutter` after each but the last.
std::vector<Sizing> build_tracks(std::size_t count, std::span<const Sizing> list, std::span<const Sizing> gutter,
                                 bool has_gutter) {
  const Sizing auto_track{SizingAuto{}};
  const Sizing zero_gutter{Rel{}};
  std::vector<Sizing> out;
  // Three tracks have two gutters between them and need 5 places; the test on count keeps 2 * 0 -
  // 1 from wrapping.
  out.reserve(has_gutter && count > 0 ? 2 * count - 1 : count);
  for (std::size_t j = 0; j < count; ++j) {
    out.push_back(track_at(list, j, auto_track));
    // When only the other axis has gutters, this list is empty and zero-sized tracks are inserted,
    // so both axes keep the same even and odd numbering.
    if (has_gutter && j + 1 < count) out.push_back(track_at(gutter, j, zero_gutter));
  }
  return out;
}

}  // namespace

const GridEntry* CellGrid::entry(std::size_t x, std::size_t y) const noexcept {
  if (x >= cols.size() || y >= rows.size()) return nullptr;
  if (is_gutter_track(x) || is_gutter_track(y)) return nullptr;
  const std::size_t c = non_gutter_column_count();
  const std::size_t rx = has_gutter ? x / 2 : x;
  const std::size_t ry = has_gutter ? y / 2 : y;
  // The division counts full rows only, so a partial last row gives null as a whole: with 3
  // columns and 7 entries, ry may be 0 or 1.
  if (c == 0 || ry >= entries.size() / c) return nullptr;
  return &entries[ry * c + rx];
}

const ResolvedCell* CellGrid::cell(std::size_t x, std::size_t y) const noexcept {
  const GridEntry* e = entry(x, y);
  return e ? e->as_cell() : nullptr;
}

std::optional<Axes<std::size_t>> CellGrid::parent_cell_position(std::size_t x, std::size_t y) const noexcept {
  const GridEntry* e = entry(x, y);
  if (!e) return std::nullopt;
  if (e->is_cell()) return Axes<std::size_t>{x, y};
  const std::size_t c = non_gutter_column_count();
  // The parent index counts real slots: with 3 columns, parent 5 is column 2, row 1, which is
  // track (4, 2) when there are gutters.
  const std::size_t parent = *e->parent();
  std::size_t px = parent % c;
  std::size_t py = parent / c;
  if (has_gutter) {
    px *= 2;
    py *= 2;
  }
  return Axes<std::size_t>{px, py};
}

const ResolvedCell* CellGrid::parent_cell(std::size_t x, std::size_t y) const noexcept {
  const auto pos = parent_cell_position(x, y);
  return pos ? cell(pos->x, pos->y) : nullptr;
}

CellGrid cell_grid_new(TrackPair tracks, TrackPair gutter, std::vector<std::vector<GridLine>> vlines,
                       std::vector<std::vector<GridLine>> hlines, std::optional<HeaderRows> header,
                       std::optional<FooterRows> footer, std::vector<GridEntry> entries) {
  CellGrid grid;
  grid.has_gutter = !gutter.x.empty() || !gutter.y.empty();
  const std::size_t c = std::max<std::size_t>(tracks.x.size(), 1);
  // Rounded up so that a partial last row still gets a track: 7 entries in 3 columns make 3 rows.
  const std::size_t entry_rows = (entries.size() + c - 1) / c;
  const std::size_t r = std::max(entry_rows, tracks.y.size());
  grid.cols = build_tracks(c, tracks.x, gutter.x, grid.has_gutter);
  grid.rows = build_tracks(r, tracks.y, gutter.y, grid.has_gutter);
  grid.entries = std::move(entries);
  grid.vlines = std::move(vlines);
  grid.hlines = std::move(hlines);
  grid.header = header;
  grid.footer = footer;
  return grid;
}

CellGrid cell_grid_from_cells(TrackPair tracks, TrackPair gutter, std::vector<ResolvedCell> cells) {
  std::vector<GridEntry> entries;
  entries.reserve(cells.size());
  for (ResolvedCell& cell : cells) entries.emplace_back(std::move(cell));
  return cell_grid_new(tracks, gutter, {}, {}, std::nullopt, std::nullopt, std::move(entries));
}

}  // namespace zarvo
