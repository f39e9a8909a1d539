// Cells spanning several rows: registered when their first row comes, given the height of
// their rows region by region as regions are finished, and laid out once, over those heights,
// when their last row has been placed. An auto row in which such a cell ends grows by what the
// cell needs beyond its rows; with gutter, where gutter rows vanish at region breaks, that
// growth is found by simulating the rows still to come.

#include <algorithm>
#include <cmath>
#include <numeric>

#include "grid/grid_layouter.h"
#include "zarvo/layout/height_reads.h"
#include "zarvo/layout/layout_content.h"

namespace zarvo::grid {

// Pending cells live in the shared `rowspans` list: an entry is appended without heights, each
// placed row piece then adds to it, and the collected heights become the regions of a single
// layout call. A row has to be registered before its pieces are placed, because only entries
// already in the list are credited. The forecast stands apart from that list: it is const and
// changes only the heights vector it is handed, working from the growth entries passed with it.
void GridLayouter::register_rowspans(std::size_t y) {
  Abs dx;
  for (std::size_t i = 0; i < view.cols(); ++i) {
    const std::size_t x = visual_column(i);
    const ResolvedCell* cell = view.cell(x, y);
    if (cell && view.rowspan(*cell) >= 2) {
      // Laid out over the heights its rows took in each region.
      mark_height_read();
      PendingRowspan rowspan;
      rowspan.x = x;
      rowspan.y = y;
      rowspan.rowspan = view.rowspan(*cell);
      rowspan.dx = dx;
      rowspan.unbreakable = !cell->breakable;
      rowspans.push_back(std::move(rowspan));
    }
    // Columns without a rowspan advance dx too, so it stays the left edge of the column in visual
    // order.
    dx = dx + rcols[x];
  }
}

SourceResult<void> GridLayouter::rowspans_at_row(Engine& engine, const PlacedRow& row, bool last_piece, Abs offset,
                                                 Frame& frame, const RegionRows& rows, bool footer_placed) {
  const std::size_t region = finished.size();
  const std::size_t r = row.y;
  for (PendingRowspan& rowspan : rowspans) {
    // The first test keeps the unsigned subtraction from wrapping. With y = 2 and rowspan = 3,
    // rows 2 to 4 pass, and row 5 gives 3 >= 3 and is skipped.
    if (r < rowspan.y || r - rowspan.y >= rowspan.rowspan) continue;
    // A row whose last piece was already counted adds no height when it is placed again.
    if (rowspan.last_resolved_row && *rowspan.last_resolved_row >= r) continue;
    if (rowspan.first_region == kUnsetRegion || rowspan.first_region > region) {
      rowspan.first_region = region;
      rowspan.dy = offset;
      rowspan.region_full = regions.full;
    }
    // Heights are indexed from first_region, so a region without a piece still holds an entry.
    // With first_region 1 and region 3 there are three entries, the last being the current
    // region's.
    rowspan.heights.resize(std::max(rowspan.heights.size(), region - rowspan.first_region + 1));
    rowspan.heights.back() = rowspan.heights.back() + row.height;
    if (last_piece) rowspan.last_resolved_row = r;
  }

  const std::optional<FooterRows>& footer = view.footer();
  std::vector<PendingRowspan> due;
  auto keep = std::remove_if(rowspans.begin(), rowspans.end(), [&](PendingRowspan& rowspan) {
    const std::size_t end = rowspan.y + rowspan.rowspan;  // one past its last row
    // With y = 2 and rowspan = 2, end is 4: row 3 makes the cell due only with its last piece,
    // while any piece of row 4 does so at once.
    bool is_due = end < r + 1 || (end == r + 1 && last_piece);
    // Rows dropped before the footer that finishing placed itself are still to come.
    if (is_due && footer_placed && footer && rowspan.y < footer->start && r >= footer->start) is_due = false;
    if (is_due) due.push_back(std::move(rowspan));
    return is_due;
  });
  rowspans.erase(keep, rowspans.end());
  // Due entries have left `rowspans` by now, so an error here does not leave them pending.
  for (const PendingRowspan& rowspan : due) ZARVO_TRY_VOID(place_rowspan(engine, rowspan, &frame, &rows));
  return {};
}

SourceResult<void> GridLayouter::place_rowspan(Engine& engine, const PendingRowspan& rowspan, Frame* current,
                                               const RegionRows* current_rows) {
  if (rowspan.heights.empty()) return {};
  const ResolvedCell* cell = view.cell(rowspan.x, rowspan.y);
  if (!cell) return {};
  const Abs cell_width = spanned_width(rowspan.x, view.colspan(*cell));
  // In right-to-left grids the cell's own column is the rightmost it spans. With dx 100, a column
  // of 30 and a cell width of 80, the cell starts at 50.
  const Abs px = rtl ? rowspan.dx + rcols[rowspan.x] - cell_width : rowspan.dx;

  // The first height becomes the region's size and the others its backlog; the empty check above
  // is what makes front() and begin() + 1 valid.
  std::vector<Abs> backlog(rowspan.heights.begin() + 1, rowspan.heights.end());
  Regions r = Regions::one(Size{{cell_width, rowspan.heights.front()}}, Axes<bool>{true, true});
  r.backlog = backlog;
  const std::size_t end = std::min(rowspan.y + rowspan.rowspan, view.rows());
  bool spans_auto = false;
  for (std::size_t row = rowspan.y; row < end; ++row) spans_auto = spans_auto || view.row_is_auto(row);
  if (!rowspan.unbreakable && spans_auto) r.full = rowspan.region_full;
  ZARVO_TRY(fragment, layout_cell(engine, *cell, r));

  const std::optional<HeaderRows>& header = view.header();
  for (std::size_t i = 0; i < fragment.size(); ++i) {
    // With first_region 2 and four finished regions, pieces 0 and 1 go into finished frames 2 and
    // 3, piece 2 into the current frame if one is given, and a further piece ends the loop.
    const std::size_t target = rowspan.first_region + i;
    Frame* into = nullptr;
    const RegionRows* rows = nullptr;
    if (target < finished.size()) {
      into = &finished[target];
      rows = target < finished_rows.size() ? &finished_rows[target] : nullptr;
    } else if (target == finished.size() && current) {
      into = current;
      rows = current_rows;
    } else {
      break;
    }
    Abs py = rowspan.dy;
    if (i > 0) {
      // Later pieces start at the top of their region, below the repeated header.
      py = Abs::zero();
      if (header && header->repeat && rows) {
        for (const PlacedRow& placed : *rows) {
          if (placed.y >= header->end) break;
          py = py + placed.height;
        }
      }
    }
    frame_push_frame(*into, Point{{px, py}}, std::move(fragment[i]));
  }
  return {};
}

namespace {

// The simulated layout of the rows a rowspan still spans.
struct RowspanForecast {
  // Its size.y is the room left for rows, with header, footer and the rows simulated so far taken
  // off.
  Regions regions;
  Abs header;
  Abs footer;
  Abs total;
  // The last gutter height counted in total, kept so that a region break can take it back.
  Abs latest_gutter;
};

}  // namespace

// On entry heights holds what the auto row takes in each region; on return it also includes the
// growth. Sizes of the entries are merged by maximum, then the later rows are simulated repeatedly
// until their height and the row's growth together cover what is needed.
SourceResult<void> GridLayouter::forecast_rowspan_growth(Engine& engine, std::size_t y, std::vector<Abs>& heights,
                                                         const std::vector<RowspanGrowth>& entries,
                                                         std::size_t rows_kept, const KeptRowGroup* group) const {
  const Abs last_before = heights.empty() ? Abs::zero() : heights.back();
  std::vector<Abs> sim;
  std::size_t max_row = y;
  for (const RowspanGrowth& entry : entries) {
    std::size_t i = 0;
    for (; i < entry.sizes.size() && i < heights.size(); ++i) heights[i] = abs_max(heights[i], entry.sizes[i]);
    for (std::size_t j = 0; i < entry.sizes.size(); ++i, ++j) {
      if (j < sim.size()) {
        sim[j] = abs_max(sim[j], entry.sizes[i]);
      } else {
        sim.push_back(entry.sizes[i]);
      }
    }
    max_row = std::max(max_row, entry.y + entry.rowspan - 1);
  }
  // Raised heights before the last are kept, but without more regions or a taller last height
  // there is nothing to simulate.
  if (sim.empty() && (heights.empty() || heights.back() == last_before)) return {};

  const bool had_heights = !heights.empty();
  if (had_heights) {
    // The last height rejoins sim because the row may still grow in that region. Heights {50} and
    // sizes {60, 40, 30} give sim {60, 40, 30} and needed = 130 - 50 = 80.
    sim.insert(sim.begin(), heights.back());
    heights.pop_back();
  }
  const Abs hf = header_height + footer_height;

  // The regions reached by the heights the row takes already.
  Regions reached = regions;
  Abs avail = regions.size.y - (group ? group->height : Abs::zero());
  auto advance = [&]() {
    reached.next();
    avail = reached.size.y - hf;
  };
  for (std::size_t i = 0; i < heights.size(); ++i) advance();
  if (had_heights) avail = avail - last_before;
  Abs needed = -last_before;
  for (Abs h : sim) needed = needed + h;

  // Header and footer are measured again because their height may depend on the new region's full
  // height, and once more if regions too small for them were passed over.
  auto next_region = [&](RowspanForecast& f) -> SourceResult<void> {
    f.total = f.total - f.latest_gutter;
    f.latest_gutter = Abs::zero();
    f.regions.next();
    auto measure_parts = [&]() -> SourceResult<void> {
      if (repeated_header()) {
        ZARVO_TRY(h, probe_unbreakable_group(engine, 0, view.header()->end, f.regions.full));
        f.header = h.height;
      }
      if (repeated_footer()) {
        const std::size_t start = view.footer()->start;
        ZARVO_TRY(g, probe_unbreakable_group(engine, start, view.rows() - start, f.regions.full));
        f.footer = g.height;
      }
      return {};
    };
    ZARVO_TRY_VOID(measure_parts());
    bool moved = false;
    while (!fits(f.regions.size.y, f.header + f.footer) && !regions_in_last(f.regions, Abs::zero())) {
      f.regions.next();
      moved = true;
    }
    if (moved) ZARVO_TRY_VOID(measure_parts());
    f.regions.size.y = f.regions.size.y - (f.header + f.footer);
    return {};
  };

  Abs grown;
  bool settled = false;
  // Growing the row moves the later region breaks, which changes the gutter lost, so the
  // simulation restarts. `reached` and `avail` carry over, hence only the difference to the
  // previous growth is applied each time.
  for (int attempt = 0; attempt < 5 && !settled; ++attempt) {
    RowspanForecast f{reached, header_height, footer_height, Abs::zero(), Abs::zero()};
    f.regions.size.y = avail;
    std::size_t kept = rows_kept;
    for (std::size_t row = y + 1; row <= max_row && row < view.rows(); ++row) {
      if (!(needed > grown + f.total + Abs::points(kFitTolerance))) break;
      // Zero means no unbreakable group is open, so a break may fall before this row; inside a
      // group it may not.
      if (kept == 0) {
        ZARVO_TRY(g, probe_unbreakable_group(engine, row, std::nullopt, f.regions.full));
        while (!fits(f.regions.size.y, g.height) && !regions_in_last(f.regions, f.header + f.footer)) {
          ZARVO_TRY_VOID(next_region(f));
        }
        kept = g.rows.size();
      }
      const Sizing& s = view.row(row);
      const bool gutter_row = view.is_gutter(row);
      if (const Rel* rel = std::get_if<Rel>(&s)) {
        const Abs h = resolve_rel(*rel, f.regions.full);
        f.total = f.total + h;
        // Set before the loop so that a gutter row that itself causes the break is taken out of
        // total again; it then takes no room in the new region either.
        if (gutter_row) f.latest_gutter = h;
        bool finished_one = false;
        while (kept == 0 && !fits(f.regions.size.y, h) && !regions_in_last(f.regions, f.header + f.footer)) {
          ZARVO_TRY_VOID(next_region(f));
          finished_one = true;
        }
        if (!(gutter_row && finished_one)) f.regions.size.y = f.regions.size.y - h;
      } else if (std::holds_alternative<Fr>(s) && gutter_row) {
        f.latest_gutter = Abs::zero();
      }
      if (kept > 0) --kept;
    }

    if (!(needed > grown + f.total + Abs::points(kFitTolerance))) {
      // What the later rows cover is taken off. With needed 80 and grown 30, 50 comes off a sum of
      // 130, leaving 80: the 50 held before plus 30 of growth.
      subtract_from_end(sim, needed - grown);
      if (had_heights) {
        if (sim.empty()) {
          sim.push_back(last_before);
        } else {
          sim.front() = abs_max(sim.front(), last_before);
        }
      }
      settled = true;
      break;
    }

    // The row grows by what is missing, region after region.
    const Abs need = needed - f.total;
    Abs extra = need - grown;
    while (extra > Abs::zero() && extra > avail) {
      extra = extra - abs_max(avail, Abs::zero());
      if (reached.backlog.empty()) {
        // Only the repeated last height (if any) follows: every further region is alike, so
        // whole regions are skipped at once, and without room the rest stays here.
        const Abs room = reached.last ? *reached.last - hf : Abs::zero();
        if (!(room.pt > kFitTolerance)) {
          avail = Abs::zero();
          break;
        }
        advance();
        // One whole region is left for the loop to step through. With extra 350 and room 100,
        // whole is 3 and extra drops to 150, which fills one more region and leaves 50 for the
        // next.
        const double whole = std::floor(extra.pt.get() / room.pt.get());
        if (whole >= 2.0) extra = extra - room * (whole - 1.0);
        continue;
      }
      advance();
    }
    avail = avail - extra;
    grown = need;
  }

  // Without a stable result only relative rows that are not gutter are counted on, since gutter
  // may vanish at a break.
  if (!settled) {
    Abs relative;
    for (std::size_t row = y + 1; row <= max_row && row < view.rows(); ++row) {
      if (view.is_gutter(row)) continue;
      if (const Rel* rel = std::get_if<Rel>(&view.row(row))) relative = relative + resolve_rel(*rel, regions.full);
    }
    subtract_from_end(sim, relative);
  }
  heights.insert(heights.end(), sim.begin(), sim.end());
  return {};
}

}  // namespace zarvo::grid
