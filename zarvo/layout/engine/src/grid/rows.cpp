// Laying out one row: giving up the region first when needed, keeping groups of rows
// together, and relative, auto (possibly broken over regions) and fractional rows.

#include <algorithm>

#include "grid/grid_layouter.h"
#include "zarvo/eval/deadline.h"
#include "zarvo/layout/height_reads.h"
#include "zarvo/layout/layout_content.h"

namespace zarvo::grid {

// Sizes and places grid rows one at a time, moving on to new regions as space runs out. layout_row
// drives this: at the start of a row outside any group it probes how many following rows must stay
// together, finishes regions until they fit, and then lays out the row by its kind of sizing. Auto
// rows get their heights from auto_row_heights, which the probe uses as well. The state shared
// between calls is the list of rows already laid in the region, the pending rowspans, the header
// and footer heights and the count of grouped rows still to come.
std::size_t GridLayouter::unbreakable_cells_rowspan(std::size_t y) const {
  std::size_t max = 0;
  for (std::size_t x = 0; x < view.cols(); ++x) {
    const ResolvedCell* cell = view.cell(x, y);
    if (cell && !cell->breakable) max = std::max(max, view.rowspan(*cell));
  }
  return max;
}

// Measures a group without placing it. A given amount fixes the number of rows; otherwise
// unbreakable cells extend the group as it is walked. If row 4 has such a cell over 2 rows and row
// 5 one over 3, the count goes 2, 1, then 3, 2, 1, 0, and the group is rows 4 to 7. Fractional
// rows join it but add no height.
SourceResult<KeptRowGroup> GridLayouter::probe_unbreakable_group(Engine& engine, std::size_t first,
                                                                 std::optional<std::size_t> amount, Abs base) const {
  KeptRowGroup group;
  std::size_t rows_left = amount.value_or(0);
  for (std::size_t row = first; row < view.rows(); ++row) {
    if (!amount) rows_left = std::max(rows_left, unbreakable_cells_rowspan(row));
    if (rows_left == 0) break;
    Abs height;
    const Sizing& s = view.row(row);
    if (const Rel* rel = std::get_if<Rel>(&s)) {
      height = resolve_rel(*rel, base);
    } else if (std::holds_alternative<SizingAuto>(s)) {
      // The probed rows are not in lrows yet, so the group is passed along for rowspans to count
      // their heights.
      ZARVO_TRY(measure, auto_row_heights(engine, row, false, rows_left, &group));
      if (!measure.heights.empty()) height = measure.heights.front();
    }
    group.rows.push_back(PlacedRow{height, row});
    group.height = group.height + height;
    if (--rows_left == 0) break;
  }
  return group;
}

// Handles one row, in an order that matters: give up a full region, register the rowspans, settle
// the group, then size and push. Rows are expected in ascending order, as the group count runs
// down by one per call.
SourceResult<void> GridLayouter::layout_row(Engine& engine, std::size_t y) {
  if (deadline_passed(engine)) return std::unexpected(layout_deadline_error(span));
  const bool gutter_row = view.is_gutter(y);
  // Successful exits go through here, dropped gutter rows included; otherwise the group count
  // would outlast its rows and later rows would be kept together wrongly.
  auto done = [&]() -> SourceResult<void> {
    if (unbreakable_rows_left > 0) --unbreakable_rows_left;
    return {};
  };

  if (unbreakable_rows_left == 0 && is_full() && !in_last_region() && !gutter_row) {
    ZARVO_TRY_VOID(finish_region(engine, false));
  }
  // A gutter row never opens a region; it is dropped but still counts towards its group.
  if (gutter_row && lrows.empty()) return done();

  if (!gutter_row) {
    // Comes before any measuring, since auto_row_heights looks up rowspans begun in earlier
    // regions in this list.
    register_rowspans(y);
    if (unbreakable_rows_left == 0) {
      std::optional<std::size_t> amount;
      const auto& header = view.header();
      const auto& footer = view.footer();
      // A header that does not repeat is kept whole by making its rows one group; the same goes
      // for such a footer.
      if (header && !header->repeat && y < header->end) amount = header->end;
      if (footer && !footer->repeat && y >= footer->start) amount = view.rows() - footer->start;
      ZARVO_TRY(group, probe_unbreakable_group(engine, y, amount, regions.full));
      ZARVO_TRY_VOID(finish_until_fits(engine, group.height));
      // Zero when nothing has to stay together, and the row may then break. While it is above
      // zero, rows are placed without further checks for room, because the whole group was made to
      // fit above.
      unbreakable_rows_left = group.rows.size();
    }
    if (unbreakable_rows_left > 1) {
      for (PendingRowspan& rowspan : rowspans) {
        // Only a rowspan that ends within the group can be laid out in one piece; with 4 rows
        // left, one of 3 qualifies and one of 5 does not.
        if (rowspan.y == y && rowspan.rowspan <= unbreakable_rows_left) rowspan.unbreakable = true;
      }
    }
  }

  const Sizing& sizing = view.row(y);
  if (const Rel* rel = std::get_if<Rel>(&sizing)) {
    const Abs height = resolve_rel(*rel, regions.full);
    ZARVO_TRY(frame, layout_single_row(engine, height, y));
    // Summed up row by row while the header is laid out, and later taken off the room in following
    // regions.
    if (repeated_header() && y < view.header()->end) header_height = header_height + height;
    if (unbreakable_rows_left == 0) {
      ZARVO_TRY(moved, finish_until_fits(engine, height));
      // A gutter row is never carried to the top of a region.
      if (moved > 0 && gutter_row) return done();
    }
    push_row(std::move(frame), y, true);
  } else if (const Fr* fr = std::get_if<Fr>(&sizing)) {
    // Only the fraction is recorded; no frame is laid out at this point.
    lrows.emplace_back(FrRow{*fr, y});
  } else {
    ZARVO_TRY(measure, auto_row_heights(engine, y, true, unbreakable_rows_left, nullptr));
    if (measure.skip_region) {
      ZARVO_TRY_VOID(finish_region(engine, false));
      // The first heights belonged to the region just left, so the row is measured anew. Skipping
      // is now off, so the row cannot ask for another region again.
      ZARVO_TRY(again, auto_row_heights(engine, y, false, unbreakable_rows_left, nullptr));
      measure = std::move(again);
    }
    std::vector<Abs>& heights = measure.heights;
    if (heights.size() == 1) {
      ZARVO_TRY(frame, layout_single_row(engine, heights.front(), y));
      push_row(std::move(frame), y, true);
      if (repeated_header() && y < view.header()->end) header_height = header_height + heights.front();
    } else if (heights.size() > 1) {
      // Every piece but the last fills its region.
      const bool has_fr = std::any_of(lrows.begin(), lrows.end(), [](const RowEntry& e) {
        return std::holds_alternative<FrRow>(e);
      });
      const RegionHeights regions_heights(regions);
      // With a fractional row in the current region, the first piece keeps its measured height
      // instead of being stretched over the room that is left.
      for (std::size_t i = has_fr ? 1 : 0; i + 1 < heights.size(); ++i) {
        const std::optional<Abs> region = regions_heights.at(i);
        if (!region) break;
        // The room in the current region is used as it stands; later ones lose the repeated header
        // and footer. With regions of 30 and 100 and a header and footer of 15 together, the first
        // two of three pieces grow to at least 30 and 85.
        const Abs room = i > 0 ? *region - (header_height + footer_height) : *region;
        heights[i] = abs_max(heights[i], room);
      }
      ZARVO_TRY(pieces, layout_row_pieces(engine, heights, y, regions.full));
      for (std::size_t k = 0; k < pieces.size(); ++k) {
        const bool last = k + 1 == pieces.size();
        push_row(std::move(pieces[k]), y, last);
        // Not done after the last piece, so that the next rows can follow it in the same region.
        if (!last) ZARVO_TRY_VOID(finish_region(engine, false));
      }
    }
  }
  return done();
}

// Returns one height per region the row needs, the largest any cell asks for there. rows_kept of 0
// means the row may break; above 0, cells are measured with unlimited height. An empty result
// means no cell needs room. A set skip_region means the caller must change region and measure
// again.
SourceResult<AutoRowMeasure> GridLayouter::auto_row_heights(Engine& engine, std::size_t y, bool can_skip,
                                                            std::size_t rows_kept, const KeptRowGroup* group) const {
  const bool breakable = rows_kept == 0;
  AutoRowMeasure out;
  std::vector<RowspanGrowth> growth;
  const Abs hf = header_height + footer_height;
  const std::size_t rows = view.rows();

  for (std::size_t x = 0; x < view.cols(); ++x) {
    const std::optional<TrackPos> p = view.parent(x, y);
    // Measures a colspan once, at its first column.
    if (!p || p->x != x) continue;
    const ResolvedCell* cell = view.cell(p->x, p->y);
    if (!cell) continue;
    const std::size_t rs = view.rowspan(*cell);
    const std::size_t span_end = std::min(p->y + rs, rows);  // one past the last spanned row
    if (rs > 1) {
      // A rowspan is measured only in its last auto row.
      std::optional<std::size_t> last_auto;
      for (std::size_t r = span_end; r > p->y; --r) {
        if (view.row_is_auto(r - 1)) {
          last_auto = r - 1;
          break;
        }
      }
      if (last_auto != y) continue;
    }

    OwnedRegions measure;
    std::size_t k = 0;
    Abs spanned;
    // Breakable cells see the current regions, the later ones less the repeated header and
    // footer.
    regions_minus_header_footer(measure);
    Regions& r = measure.regions;
    // A header and footer taller than the region leave it no room, never less.
    r.size.y = abs_max(r.size.y, Abs::zero());
    r.size.x = spanned_width(x, view.colspan(*cell));
    r.expand = regions.expand;
    auto unbreakable_region = [&](Abs first) {
      r.size.y = first;
      r.full = abs_inf();
      r.backlog = {};
      measure.heights.clear();
      r.last.reset();
    };
    if (rs == 1) {
      if (!breakable) unbreakable_region(abs_inf());
    } else {
      for (const RowEntry& e : lrows) {
        const auto* laid = std::get_if<LaidRow>(&e);
        if (laid && laid->y >= p->y && laid->y < span_end) spanned = spanned + laid->frame.height();
      }
      if (group) {
        for (const PlacedRow& row : group->rows) {
          // Together with the rows laid in this region, this is the height the cell already has
          // before the current row.
          if (row.y >= p->y && row.y < span_end) spanned = spanned + row.height;
        }
      }
      const PendingRowspan* pending = nullptr;
      for (const PendingRowspan& candidate : rowspans) {
        if (candidate.x == x && candidate.y == p->y) {
          pending = &candidate;
          break;
        }
      }
      // With heights 40 and 100 from earlier regions, the cell is measured in 40, then 100, then
      // the current region. k becomes 2, so the first two frames are skipped below and only what
      // falls here and later counts.
      if (pending && !pending->heights.empty()) {
        // Begun in an earlier region: measured over the heights it had there.
        std::vector<Abs> backlog(pending->heights.begin() + 1, pending->heights.end());
        backlog.push_back(breakable ? abs_max(initial.y - hf, Abs::zero()) : abs_inf());
        if (breakable) backlog.insert(backlog.end(), r.backlog.begin(), r.backlog.end());
        const std::optional<Abs> last = breakable ? r.last : std::nullopt;
        r.size.y = pending->heights.front();
        r.full = pending->region_full;
        measure.set_backlog(std::move(backlog));
        r.last = last;
        k = pending->heights.size();
      } else if (breakable) {
        // The cell began above this row, so its first region includes the height already covered,
        // which is subtracted again from the result.
        r.size.y = spanned + abs_max(regions.size.y, Abs::zero());
      } else {
        unbreakable_region(abs_inf());
      }
    }

    // A cell of one row that may break is measured at the height left: watched, so that the
    // final layout of its row can keep the frame when nothing read that height.
    const bool keepable = rs == 1 && breakable;
    // Drops what an earlier measurement left for this column, so that a stale frame cannot be
    // reused.
    if (x < measured.size()) measured[x].reset();
    std::optional<HeightReadWatch> watch;
    if (keepable) watch.emplace();
    ZARVO_TRY(laid, measure_cell(engine, *cell, r));
    const bool height_free = watch && !watch->read_beyond_breaks();
    const bool broke = watch && watch->read();
    watch.reset();
    Fragment fragment = std::move(laid);
    bool remeasured = false;
    // Where no later region gives more room, a cell that does not fit is placed here at its
    // natural height, overflowing: measured in the region it would only be cut to the room
    // left (none, under a header and footer taller than the page), and the rows after it
    // would be drawn over it.
    if (breakable && k == 0 && fragment.size() == 1 && !may_progress() && abs_is_finite(r.size.y) &&
        !(fragment.front().height().pt.get() + kFitTolerance < r.size.y.pt.get())) {
      const Regions natural_regions = Regions::one(Size{{r.size.x, abs_inf()}}, r.expand);
      ZARVO_TRY(natural, measure_cell(engine, *cell, natural_regions));
      // Choosing the natural height depended on the room left, even if the cell's content never
      // read it.
      mark_height_read();
      if (!natural.empty() && !fits(r.size.y, natural.front().height())) {
        fragment = std::move(natural);
        remeasured = true;
      }
    }
    if (height_free && !remeasured && !fragment.empty() && x < measured.size()) {
      const RegionHeights seen(r);
      std::vector<Abs> region_heights;
      region_heights.reserve(fragment.size());
      for (std::size_t i = 0; i < fragment.size(); ++i) region_heights.push_back(seen.at(i).value_or(Abs::zero()));
      // Stores the width and region heights the frames were made for along with them. Cells
      // measured again at natural height are left out, as their frames no longer match these
      // regions.
      measured[x] = MeasuredCell{y, r.size.x, r.full, fragment, std::move(region_heights), broke};
    }
    if (can_skip && breakable && may_progress() && k < fragment.size() && !fragment[k].has_items() &&
        std::any_of(fragment.begin() + static_cast<std::ptrdiff_t>(k) + 1, fragment.end(),
                    [](const Frame& f) { return f.has_items(); })) {
      mark_height_read();
      // Nothing of the cell lands here, yet content follows in a later region. Starting the row
      // there avoids leaving an empty first piece behind, and the remaining columns need no
      // measuring.
      out.skip_region = true;
      out.heights.clear();
      return out;
    }
    std::vector<Abs> sizes;
    for (std::size_t i = k; i < fragment.size(); ++i) sizes.push_back(fragment[i].height());

    if (rs > 1) {
      // With 30 already covered, a need of 25 asks for nothing, 50 leaves 20, and 20 followed by
      // 60 becomes 0 and 60: the zero must stay to keep the later height in its region.
      if (sizes.size() == 1 && sizes.front() <= spanned) {
        sizes.clear();
      } else if (!sizes.empty()) {
        sizes.front() = abs_max(sizes.front() - spanned, Abs::zero());
      }
      const std::size_t last_row = span_end - 1;
      // Later gutter rows vanish if they would open a region, so the height they cover depends on
      // where breaks fall. Such rowspans wait until the other cells have been measured.
      if (last_row != y && breakable && last_row >= y + rows_kept && view.has_gutter()) {
        growth.push_back(RowspanGrowth{p->y, rs, std::move(sizes)});
        continue;
      }
      // The relative rows after this one cover part of the height.
      Abs after;
      // No auto row can follow, since this is the rowspan's last one; fractional rows are not
      // counted.
      for (std::size_t row = y + 1; row <= last_row; ++row) {
        if (const Rel* rel = std::get_if<Rel>(&view.row(row))) after = after + resolve_rel(*rel, regions.full);
      }
      subtract_from_end(sizes, after);
    }

    // Merged region by region: 30 from one cell with 20 and 40 from another gives 30 and 40.
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      if (i < out.heights.size()) {
        out.heights[i] = abs_max(out.heights[i], sizes[i]);
      } else {
        out.heights.push_back(sizes[i]);
      }
    }
  }

  // Runs after the loop because it starts from the heights that all the other cells have settled.
  if (!growth.empty()) ZARVO_TRY_VOID(forecast_rowspan_growth(engine, y, out.heights, growth, rows_kept, group));
  return out;
}

}  // namespace zarvo::grid
