/*
 * Checks how a cell grid turns sizings, gutters and entries into tracks, and how lookups by track
 * index find a cell or the parent of a merged slot. With gutter, gutter tracks sit at the odd
 * indices and lookups take track indices, so the second real column is track 2.
 */
#include <gtest/gtest.h>

#include "zarvo/layout/grid/cell_grid.h"

namespace zarvo {
namespace {

ResolvedCell plain_cell(std::size_t colspan = 1, std::size_t rowspan = 1) {
  ResolvedCell cell;
  cell.colspan = colspan;
  cell.rowspan = rowspan;
  return cell;
}

Sizing pt(double v) { return Sizing{Rel{Ratio{}, Length::points(v)}}; }

// Real tracks come from the lists (their last entry repeating), gutter tracks interleave.
TEST(CellGrid, TrackListsFromSizingsAndGutter) {
  const std::vector<Sizing> cols{pt(10), Sizing{Fr::of(1)}};
  const std::vector<Sizing> col_gutter{pt(2)};
  // Six cells over two columns fill three rows, since no row sizings are given.
  std::vector<ResolvedCell> cells(6);
  CellGrid grid = cell_grid_from_cells({cols, {}}, {col_gutter, {}}, std::move(cells));
  ASSERT_TRUE(grid.has_gutter);
  ASSERT_EQ(grid.cols.size(), 3u);
  EXPECT_EQ(grid.cols[0], pt(10));
  EXPECT_EQ(grid.cols[1], pt(2));
  EXPECT_EQ(grid.cols[2], Sizing{Fr::of(1)});
  // Three rows of auto tracks, with zero-length gutter tracks although only columns had one.
  ASSERT_EQ(grid.rows.size(), 5u);
  EXPECT_TRUE(std::holds_alternative<SizingAuto>(grid.rows[0]));
  EXPECT_EQ(grid.rows[1], Sizing{Rel{}});
  EXPECT_EQ(grid.non_gutter_column_count(), 2u);
  EXPECT_EQ(grid.non_gutter_row_count(), 3u);
  EXPECT_TRUE(grid.is_gutter_track(1));
  EXPECT_FALSE(grid.is_gutter_track(2));
  // A span of 3 real tracks also covers the 2 gutter tracks between them: 3 + 2 = 5.
  EXPECT_EQ(grid.effective_span(3), 5u);
}

TEST(CellGrid, EmptyColumnsGiveOneAutoColumnAndRowsMayExceedEntries) {
  const std::vector<Sizing> rows{pt(5), pt(6), pt(7)};
  CellGrid grid = cell_grid_from_cells({{}, rows}, {{}, {}}, {plain_cell()});
  ASSERT_EQ(grid.cols.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<SizingAuto>(grid.cols[0]));
  EXPECT_EQ(grid.rows.size(), 3u);
  EXPECT_FALSE(grid.has_gutter);
  EXPECT_NE(grid.cell(0, 0), nullptr);
  // Rows 1 and 2 exist as tracks, but the one entry fills only row 0, so a lookup there must
  // accept null.
  EXPECT_EQ(grid.cell(0, 1), nullptr);  // past the entries
}

// Parent lookup doubles the parent's indices back into track indices with gutter.
TEST(CellGrid, ParentLookupThroughMergedSlots) {
  const std::vector<Sizing> two{Sizing{SizingAuto{}}, Sizing{SizingAuto{}}};
  std::vector<GridEntry> entries;
  entries.emplace_back(plain_cell(2, 2));
  entries.push_back(GridEntry::merged(0));
  entries.push_back(GridEntry::merged(0));
  entries.push_back(GridEntry::merged(0));
  // Four entries over two columns give two rows. Two column gutters are passed, but one fits
  // between two columns: 2 + 1 = 3 tracks.
  CellGrid grid = cell_grid_new({two, {}}, {two, two}, {}, {}, HeaderRows{1, true}, std::nullopt, std::move(entries));
  EXPECT_EQ(grid.cols.size(), 3u);
  EXPECT_EQ(grid.entry(1, 0), nullptr);  // gutter column
  // Track (2, 2) is real slot (1, 1), entry 3, which is merged into entry 0 at (0, 0).
  const auto pos = grid.parent_cell_position(2, 2);
  ASSERT_TRUE(pos.has_value());
  EXPECT_EQ(pos->x, 0u);
  EXPECT_EQ(pos->y, 0u);
  ASSERT_NE(grid.parent_cell(2, 2), nullptr);
  EXPECT_EQ(grid.effective_colspan_of_cell(*grid.parent_cell(2, 2)), 3u);
  // A merged slot is not a cell itself; it is reached through its parent.
  EXPECT_EQ(grid.cell(2, 0), nullptr);
  EXPECT_FALSE(grid.parent_cell_position(9, 0).has_value());
  EXPECT_EQ(grid.header, (HeaderRows{1, true}));
}

}  // namespace
}  // namespace zarvo
