// Set-up, column widths and the region loop of the grid layouter.

#include <algorithm>
#include <cmath>

#include "container_layouts.h"
#include "grid/grid_layouter.h"
#include "style_reads.h"
#include "zarvo/introspection/locator.h"
#include "zarvo/layout/grid_layout.h"
#include "zarvo/layout/height_reads.h"
#include "zarvo/layout/layout_content.h"
#include "zarvo/text/text_style.h"

namespace zarvo {

namespace {

// How many grid layouts enclose the current one on this thread. Each grid measures its cells
// before laying them out, so a grid nested in a cell is laid out about three times per level
// around it: the nesting is bounded to keep that power small.
thread_local std::size_t g_grid_nesting = 0;

struct NestingGuard {
  NestingGuard() { ++g_grid_nesting; }
  ~NestingGuard() { --g_grid_nesting; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
};

}  // namespace

SourceResult<Fragment> layout_cell_grid(Engine& engine, const CellGrid& grid, const StyleChain& styles,
                                        const Regions& regions, Span span, GridNesting kind) {
  const bool list = kind == GridNesting::List;
  if (g_grid_nesting >= (list ? kMaxListNesting : kMaxGridNesting)) {
    Diagnostic d = diagnostic_error_from_string(
        span, list ? "maximum list nesting depth exceeded" : "maximum grid nesting depth exceeded");
    return std::unexpected(DiagList{diagnostic_with_hint(std::move(d), "try to nest fewer grids, tables or lists")});
  }
  const NestingGuard guard;
  grid::GridLayouter layouter(grid, regions, styles, span);
  return layouter.run(engine);
}

namespace grid {

namespace {

bool finite(Abs a) { return abs_is_finite(a); }

}  // namespace

GridLayouter::GridLayouter(const CellGrid& grid, const Regions& given, const StyleChain& chain, Span at)
    : view(grid), regions(given), styles(chain), span(at) {
  regions.expand = Axes<bool>{true, false};
  rcols.assign(view.cols(), Abs::zero());
  measured.resize(view.cols());
  initial = regions.size;
  rtl = text_dir_from_styles(styles) == Direction::Rtl;
  text_size = resolve_text_size(styles);
}

Abs GridLayouter::resolve_rel(const Rel& rel, Abs base) const {
  return rel.abs.abs + resolve_em(rel.abs.em, text_size) + ratio_of(rel.rel, base);
}

Abs GridLayouter::spanned_width(std::size_t x, std::size_t colspan) const {
  Abs sum;
  const std::size_t end = x + std::min(colspan, rcols.size() - std::min(x, rcols.size()));
  for (std::size_t i = x; i < end; ++i) sum = sum + rcols[i];
  return sum;
}

bool GridLayouter::in_last_region(Abs offset) const { return regions_in_last(regions, offset); }

void GridLayouter::regions_minus_header_footer(OwnedRegions& out) const {
  const Abs hf = header_height + footer_height;
  out.regions = regions;
  if (!repeated_header() && !repeated_footer()) return;
  std::vector<Abs> backlog;
  backlog.reserve(regions.backlog.size());
  for (Abs h : regions.backlog) backlog.push_back(abs_max(h - hf, Abs::zero()));
  out.set_backlog(std::move(backlog));
  if (regions.last) {
    const Abs last = *regions.last - hf;
    if (last.pt > kFitTolerance) {
      out.regions.last = last;
    } else {
      out.regions.last.reset();
    }
  }
}

SourceResult<Fragment> GridLayouter::measure_cell(Engine& engine, const ResolvedCell& cell,
                                                  const Regions& measure) const {
  Engine inner = engine;
  std::optional<Locator> chained;
  if (engine.locator) {
    chained.emplace(engine.locator->track());
    inner.locator = &*chained;
  }
  return layout_cell(inner, cell, measure);
}

SourceResult<Fragment> GridLayouter::layout_cell(Engine& engine, const ResolvedCell& cell, const Regions& r) const {
  const Sides<RelAbs> inset = cell.inset.map([&](const Rel& side) { return layout_engine::resolve(side, styles); });
  if (inset == Sides<RelAbs>{}) return layout_fragment(engine, cell.body, styles, r);
  const Span at = cell.body.span().is_detached() ? span : cell.body.span();
  return layout_engine::layout_padded(engine, cell.body, styles, r, inset, at);
}

std::optional<Fragment> GridLayouter::take_measured(std::size_t x, std::size_t y, Abs width, Abs full,
                                                   std::span<const Abs> heights) {
  if (x >= measured.size() || !measured[x]) return std::nullopt;
  MeasuredCell cell = std::move(*measured[x]);
  measured[x].reset();
  // Bitwise equal: the measure's paragraphs were laid out at exactly this width and height.
  const auto same = [](Abs a, Abs b) { return a.pt.get() == b.pt.get(); };
  const std::size_t n = heights.size();
  if (cell.y != y || !same(cell.width, width) || !same(cell.full, full) || cell.frames.size() != n || n == 0)
    return std::nullopt;
  // One region: the measure read nothing of the height at all. Several: the cell broke where
  // the final layout breaks it, every region but the last being the one it was measured in.
  if (n == 1 && cell.broke) return std::nullopt;
  for (std::size_t i = 0; i < n; ++i) {
    if (cell.frames[i].height() > heights[i]) return std::nullopt;
    if (i + 1 < n && !same(cell.region_heights[i], heights[i])) return std::nullopt;
  }
  // The final layout fills the row: each frame takes its piece's height, its items stay at the top.
  for (std::size_t i = 0; i < n; ++i) {
    Frame& frame = cell.frames[i];
    if (frame.height() < heights[i]) frame.set_size(Size{{frame.width(), heights[i]}});
  }
  return std::move(cell.frames);
}

// ---- columns ---------------------------------------------------------------------------------

SourceResult<void> GridLayouter::measure_columns(Engine& engine) {
  const std::size_t cols = view.cols();
  const Abs region_width = regions.size.x;
  Abs rel_total;
  double fr_total = 0.0;
  bool any_fr = false;
  for (std::size_t x = 0; x < cols; ++x) {
    const Sizing& s = view.col(x);
    if (const Rel* r = std::get_if<Rel>(&s)) {
      rcols[x] = resolve_rel(*r, region_width);
      rel_total = rel_total + rcols[x];
    } else if (const Fr* f = std::get_if<Fr>(&s)) {
      fr_total += f->v.get();
      any_fr = true;
    }
  }

  const Abs available = region_width - rel_total;
  if (available >= Abs::zero()) {
    // Auto columns, left to right.
    Abs auto_total;
    std::size_t auto_count = 0;
    for (std::size_t x = 0; x < cols; ++x) {
      if (!std::holds_alternative<SizingAuto>(view.col(x))) continue;
      Abs resolved;
      for (std::size_t y = 0; y < view.rows(); ++y) {
        if (view.is_gutter(y)) continue;
        const std::optional<TrackPos> p = view.parent(x, y);
        if (!p || p->y != y) continue;
        const ResolvedCell* cell = view.cell(p->x, p->y);
        if (!cell) continue;
        const std::size_t colspan = view.colspan(*cell);
        const std::size_t span_end = std::min(p->x + colspan, cols);  // one past the last column
        if (colspan > 1) {
          std::optional<std::size_t> last_auto;
          for (std::size_t c = span_end; c > p->x; --c) {
            if (std::holds_alternative<SizingAuto>(view.col(c - 1))) {
              last_auto = c - 1;
              break;
            }
          }
          if (last_auto != x) continue;
          if (finite(region_width) && any_fr) {
            bool all_fr_inside = true;
            for (std::size_t c = 0; c < cols && all_fr_inside; ++c) {
              if (std::holds_alternative<Fr>(view.col(c)) && (c < p->x || c >= span_end)) all_fr_inside = false;
            }
            if (all_fr_inside) continue;
          }
        }
        // A cell over relative rows only is measured at their height.
        const std::size_t row_end = std::min(p->y + view.rowspan(*cell), view.rows());
        Abs height;
        bool all_rel = true;
        for (std::size_t r = p->y; r < row_end; ++r) {
          if (const Rel* rel = std::get_if<Rel>(&view.row(r))) {
            height = height + resolve_rel(*rel, regions.full);
          } else {
            all_rel = false;
            break;
          }
        }
        if (!all_rel) height = regions.full;
        const Regions measure = Regions::one(Size{{available, height}}, Axes<bool>{false, false});
        // Only the frame's width is used: a nested grid gives it without laying out its rows, and
        // what the measure reads of its own region's height tells nothing of the grid's.
        const WidthOnlyMeasure widths(true);
        const HeightReadWatch own(HeightReadWatch::Marks::Sealed);
        ZARVO_TRY(fragment, measure_cell(engine, *cell, measure));
        if (fragment.size() != 1) throw LayoutFault("a measured grid cell gave other than one frame");
        Abs taken;
        for (std::size_t c = p->x; c < span_end; ++c) taken = taken + rcols[c];
        resolved = abs_max(resolved, fragment.front().width() - taken);
      }
      rcols[x] = resolved;
      auto_total = auto_total + resolved;
      ++auto_count;
    }

    const Abs remaining = available - auto_total;
    if (remaining < Abs::zero()) {
      // Too wide: columns narrower than a fair share keep their width, the rest share what
      // is left.
      Abs redistribute = available;
      std::size_t count = auto_count;
      double last_share = -INFINITY;
      Abs share;
      while (count > 0) {
        share = redistribute / static_cast<double>(count);
        bool taken_out = false;
        for (std::size_t x = 0; x < cols; ++x) {
          if (!std::holds_alternative<SizingAuto>(view.col(x))) continue;
          if (rcols[x] <= share && rcols[x].pt.get() > last_share) {
            redistribute = redistribute - rcols[x];
            --count;
            taken_out = true;
          }
        }
        last_share = share.pt.get();
        if (!taken_out) break;
      }
      for (std::size_t x = 0; x < cols; ++x) {
        if (std::holds_alternative<SizingAuto>(view.col(x)) && rcols[x] > share) rcols[x] = share;
      }
    } else if (fr_total != 0.0 && remaining > Abs::zero()) {
      for (std::size_t x = 0; x < cols; ++x) {
        const Fr* f = std::get_if<Fr>(&view.col(x));
        if (!f) continue;
        const double ratio = f->v.get() / fr_total;
        Abs w = std::isfinite(ratio) && finite(remaining) ? remaining * ratio : Abs::zero();
        rcols[x] = abs_max(w, Abs::zero());
      }
    }
  }

  width = Abs::zero();
  for (Abs w : rcols) width = width + w;
  return {};
}

// ---- rows at a known height ------------------------------------------------------------------

SourceResult<Frame> GridLayouter::layout_single_row(Engine& engine, Abs height, std::size_t y) {
  if (!finite(width)) return std::unexpected(message_at_span(span, "cannot create grid with infinite width"));
  if (!finite(height)) return std::unexpected(message_at_span(span, "cannot create grid with infinite height"));
  const Abs full = view.row_is_auto(y) && unbreakable_rows_left == 0 ? regions.full : height;
  const Abs heights[] = {height};
  ZARVO_TRY(pieces, layout_row_pieces(engine, heights, y, full));
  return std::move(pieces.front());
}

SourceResult<std::vector<Frame>> GridLayouter::layout_row_pieces(Engine& engine, std::span<const Abs> heights,
                                                                 std::size_t y, Abs full) {
  if (!finite(width)) return std::unexpected(message_at_span(span, "cannot create grid with infinite width"));
  std::vector<Frame> pieces;
  pieces.reserve(heights.size());
  for (Abs h : heights) pieces.push_back(frame_new(Size{{width, h}}, FrameKind::Soft));
  if (heights.empty()) return pieces;
  Abs dx;
  for (std::size_t i = 0; i < view.cols(); ++i) {
    const std::size_t x = visual_column(i);
    const ResolvedCell* cell = view.cell(x, y);
    // Cells spanning several rows are laid out on their own.
    if (cell && view.rowspan(*cell) == 1) {
      const Abs cell_width = spanned_width(x, view.colspan(*cell));
      std::optional<Fragment> kept = take_measured(x, y, cell_width, full, heights);
      Fragment fragment;
      if (kept) {
        // As a layout reused from the cache would: the counts move past what the frames hold.
        if (engine.locator)
          for (const Frame& frame : *kept) engine.locator->visit_frame(frame);
        fragment = std::move(*kept);
      } else {
        Regions r = Regions::one(Size{{cell_width, heights.front()}}, Axes<bool>{true, true});
        r.backlog = heights.subspan(1);
        r.full = full;
        ZARVO_TRY(laid, layout_cell(engine, *cell, r));
        fragment = std::move(laid);
      }
      // A colspan of a right-to-left grid extends leftwards from its first column.
      const Abs px = rtl ? dx + rcols[x] - cell_width : dx;
      for (std::size_t k = 0; k < std::min(fragment.size(), pieces.size()); ++k) {
        frame_push_frame(pieces[k], Point{{px, Abs::zero()}}, std::move(fragment[k]));
      }
    }
    dx = dx + rcols[x];
  }
  return pieces;
}

void GridLayouter::push_row(Frame frame, std::size_t y, bool last_piece) {
  regions.size.y = regions.size.y - frame.height();
  lrows.emplace_back(LaidRow{std::move(frame), y, last_piece});
}

// ---- the region loop -------------------------------------------------------------------------

SourceResult<Fragment> GridLayouter::run(Engine& engine) {
  ZARVO_TRY_VOID(measure_columns(engine));
  // Measured for its width only (layout_content.h): that of its columns, as its frames would have.
  if (measuring_width_only()) return Fragment{frame_new(Size{{abs_min(width, initial.x), Abs::zero()}}, FrameKind::Soft)};
  const std::optional<HeaderRows> header = view.header();
  const std::optional<FooterRows> footer = view.footer();
  const std::size_t rows = view.rows();

  // Repeated headers and footers are placed by the regions' heights.
  if (repeated_header() || repeated_footer()) mark_height_read();
  if (repeated_footer()) ZARVO_TRY_VOID(reserve_footer(engine, footer->start));
  if (!repeated_header()) regions.size.y = regions.size.y - footer_height;

  for (std::size_t y = 0; y < rows; ++y) {
    if (repeated_header() && y < header->end) {
      if (y == 0) {
        ZARVO_TRY_VOID(place_header(engine, header->end));
        regions.size.y = regions.size.y - footer_height;
      }
    } else if (repeated_footer() && y >= footer->start) {
      if (y == footer->start) {
        regions.size.y = regions.size.y + footer_height;
        unbreakable_rows_left += rows - footer->start;
        for (std::size_t r = footer->start; r < rows; ++r) ZARVO_TRY_VOID(layout_row(engine, r));
      }
    } else {
      ZARVO_TRY_VOID(layout_row(engine, y));
    }
  }
  ZARVO_TRY_VOID(finish_region(engine, true));

  // Rowspans whose rows never all came: laid out into the regions they reached.
  std::vector<PendingRowspan> left = std::move(rowspans);
  rowspans.clear();
  for (const PendingRowspan& rowspan : left) ZARVO_TRY_VOID(place_rowspan(engine, rowspan, nullptr, nullptr));

  const std::size_t regions_done = std::min(finished.size(), finished_rows.size());
  for (std::size_t i = 0; i < regions_done; ++i) {
    if (view.cols() == 0 || finished_rows[i].empty()) continue;
    std::vector<FrameEntry> beneath = region_fills(finished_rows[i]);
    std::vector<FrameEntry> lines = region_lines(finished_rows[i], i + 1 == regions_done);
    beneath.insert(beneath.end(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
    if (!beneath.empty()) frame_prepend_entries(finished[i], beneath);
  }
  return std::move(finished);
}

SourceResult<std::size_t> GridLayouter::finish_until_fits(Engine& engine, Abs needed) {
  std::size_t count = 0;
  std::optional<std::pair<Abs, std::size_t>> after_last_finish;
  while (!fits(regions.size.y, needed) && may_progress()) {
    ZARVO_TRY_VOID(finish_region(engine, false));
    ++count;
    // Two finishes in a row that lead to the same fresh region gain nothing: the next one
    // would not either.
    const std::pair<Abs, std::size_t> now{regions.size.y, regions.backlog.size()};
    if (after_last_finish && after_last_finish->second == now.second && !differs(after_last_finish->first, now.first)) {
      break;
    }
    after_last_finish = now;
  }
  return count;
}

SourceResult<void> GridLayouter::finish_region(Engine& engine, bool last) {
  const std::optional<HeaderRows> header = view.header();
  const std::optional<FooterRows> footer = view.footer();
  const std::size_t rows = view.rows();
  auto row_of = [](const RowEntry& e) { return std::visit([](const auto& r) { return r.y; }, e); };

  // A gutter row never ends a region.
  if (view.has_gutter() && !lrows.empty() && view.is_gutter(row_of(lrows.back()))) lrows.pop_back();

  // A header alone in a region that could move on is laid out again in the next one.
  bool header_removed = false;
  if (repeated_header() && header->end < rows && !(repeated_footer() && footer->start == header->end) &&
      !lrows.empty() && row_of(lrows.back()) < header->end && may_progress()) {
    lrows.clear();
    header_removed = true;
  }

  bool footer_placed = false;
  if (!header_removed && repeated_footer()) {
    const bool has_footer_row =
        std::any_of(lrows.begin(), lrows.end(), [&](const RowEntry& e) { return row_of(e) >= footer->start; });
    if (!has_footer_row && !(lrows.empty() && may_progress() && footer->start != 0)) {
      regions.size.y = regions.size.y + footer_height;
      unbreakable_rows_left += rows - footer->start;
      for (std::size_t r = footer->start; r < rows; ++r) ZARVO_TRY_VOID(layout_row(engine, r));
      footer_placed = true;
    }
  }

  Abs used;
  double fr_total = 0.0;
  for (const RowEntry& e : lrows) {
    if (const auto* laid = std::get_if<LaidRow>(&e)) {
      used = used + laid->frame.height();
    } else {
      fr_total += std::get<FrRow>(e).fr.v.get();
    }
  }
  // Fractional rows share out the region's height; a region finished before the last is a break.
  if (fr_total > 0.0) mark_height_read();
  if (!last) mark_region_break();
  const Abs frame_width = abs_min(width, initial.x);
  // Never below 0: a header and footer taller than the region leave a negative height.
  const Abs frame_height =
      abs_max(fr_total > 0.0 && finite(initial.y) ? initial.y : abs_min(used, initial.y), Abs::zero());
  Frame output = frame_new(Size{{frame_width, frame_height}}, FrameKind::Soft);
  RegionRows placed;

  std::vector<RowEntry> entries = std::move(lrows);
  lrows.clear();
  Abs offset;
  for (RowEntry& e : entries) {
    Frame frame;
    std::size_t y = 0;
    bool last_piece = true;
    if (auto* fr = std::get_if<FrRow>(&e)) {
      y = fr->y;
      const double ratio = fr->fr.v.get() / fr_total;
      const Abs rest = regions.full - used;
      const Abs height = std::isfinite(ratio) && finite(rest) ? abs_max(rest * ratio, Abs::zero()) : Abs::zero();
      ZARVO_TRY(laid, layout_single_row(engine, height, y));
      frame = std::move(laid);
    } else {
      auto& laid = std::get<LaidRow>(e);
      frame = std::move(laid.frame);
      y = laid.y;
      last_piece = laid.last_piece;
    }
    const PlacedRow row{frame.height(), y};
    ZARVO_TRY_VOID(rowspans_at_row(engine, row, last_piece, offset, output, placed, footer_placed));
    frame_push_frame(output, Point{{Abs::zero(), offset}}, std::move(frame));
    placed.push_back(row);
    offset = offset + row.height;
  }

  push_region(std::move(output), std::move(placed));

  // The header laid out after the last region would never be finished; its empty regions
  // would only add blank frames to the grid.
  if (last) return {};
  if (repeated_footer()) ZARVO_TRY_VOID(reserve_footer(engine, footer->start));
  if (repeated_header()) ZARVO_TRY_VOID(place_header(engine, header->end));
  regions.size.y = regions.size.y - footer_height;
  return {};
}

void GridLayouter::push_region(Frame frame, RegionRows rows) {
  finished.push_back(std::move(frame));
  finished_rows.push_back(std::move(rows));
  if (regions.backlog.empty() && !regions.last) {
    // Past the last region the grid overflows into one more region like it, not into what
    // the rows left of it.
    regions.size.y = regions.full;
  } else {
    regions.next();
  }
  initial = regions.size;
}

namespace {

// Whether moving on could give a repeated header or footer more room.
bool header_footer_progress(const Regions& regions) {
  return !regions.backlog.empty() || (regions.last && differs(*regions.last, regions.size.y));
}

}  // namespace

SourceResult<void> GridLayouter::place_header(Engine& engine, std::size_t end) {
  ZARVO_TRY(group, probe_unbreakable_group(engine, 0, end, regions.full));
  bool skipped = false;
  while (unbreakable_rows_left == 0 && !fits(regions.size.y, group.height + footer_height) &&
         header_footer_progress(regions)) {
    push_region(frame_new(Size{}, FrameKind::Soft), {});
    skipped = true;
  }
  header_height = Abs::zero();
  if (skipped && repeated_footer()) {
    const std::size_t start = view.footer()->start;
    ZARVO_TRY(footer, probe_unbreakable_group(engine, start, view.rows() - start, regions.full));
    footer_height = footer.height;
  }
  unbreakable_rows_left += end;
  for (std::size_t r = 0; r < end; ++r) ZARVO_TRY_VOID(layout_row(engine, r));
  return {};
}

SourceResult<void> GridLayouter::reserve_footer(Engine& engine, std::size_t start) {
  const std::size_t amount = view.rows() - std::min(start, view.rows());
  ZARVO_TRY(group, probe_unbreakable_group(engine, start, amount, regions.full));
  if (unbreakable_rows_left == 0 && !fits(regions.size.y, group.height) && header_footer_progress(regions)) {
    while (unbreakable_rows_left == 0 && !fits(regions.size.y, group.height) && header_footer_progress(regions)) {
      push_region(frame_new(Size{}, FrameKind::Soft), {});
    }
    ZARVO_TRY(again, probe_unbreakable_group(engine, start, amount, regions.full));
    group = std::move(again);
  }
  footer_height = group.height;
  return {};
}

}  // namespace grid
}  // namespace zarvo
