// The fills and lines of one finished region. A line runs along every column and row border
// where some stroke applies: a user line, a cell's own stroke of that side, or the grid's
// stroke every cell received. Where they meet they are folded by priority; a line is split
// into segments where it would cross a merged cell or its stroke or priority changes. Thicker
// and higher-priority lines are drawn later, on top.

#include <algorithm>
#include <functional>

#include "grid/grid_layouter.h"
#include "zarvo/visualize/shape.h"
#include "zarvo/visualize/stroke.h"

namespace zarvo::grid {

namespace {

// Turns the rows placed in a region into filled rectangles and stroke lines, positioned from where
// the region's first row and column start. region_fills handles the cell backgrounds on its own.
// region_lines walks the vertical and then the horizontal borders: it gathers the user lines of a
// border, and border_segments asks a callback, track by track, for the stroke that combine makes
// of those lines and the cells on both sides. The segments collect in one list, which is sorted
// before it is returned; that sort compares the numeric values of this enum, so their order
// matters.
enum class LinePriority : std::uint8_t { GridDefault = 0, CellOverride = 1, UserLine = 2 };

struct StrokeSegment {
  ResolvedStroke stroke;
  Abs offset;
  Abs length;
  LinePriority priority;
};

// What the user lines at one track say: nothing, explicitly no line, or a stroke.
struct UserStroke {
  // Kept apart from the stroke because "no line" must suppress the cells' own strokes, while
  // nothing specified lets them through.
  bool specified = false;
  std::optional<ResolvedStroke> stroke;  // none: no line
};

// A column or placed row along a border. Indices count grid tracks and may jump, since a region
// can hold rows 0, 1 and 7; positions must therefore come from summed sizes.
struct Track {
  std::size_t index;
  Abs size;
};

using StrokeAt = std::function<std::optional<std::pair<ResolvedStroke, LinePriority>>(std::size_t track, const UserStroke&)>;

// Part by part, the inner part winning where it is set.
template <class T>
AutoOr<T> fold_part(const AutoOr<T>& inner, const AutoOr<T>& outer) {
  // If both are auto the result stays auto, so a later fold can still fill it in.
  return inner.is_custom() ? inner : outer;
}
ResolvedStroke fold_stroke(const ResolvedStroke& inner, const ResolvedStroke& outer) {
  return ResolvedStroke{fold_part(inner.paint, outer.paint), fold_part(inner.thickness, outer.thickness),
                        fold_part(inner.cap, outer.cap),     fold_part(inner.join, outer.join),
                        fold_part(inner.dash, outer.dash),   fold_part(inner.miter_limit, outer.miter_limit)};
}

// Whether a line covers track t (spans count gutter tracks; a line never reaches into the
// gutter after its last track).
bool line_covers(const GridLine& line, std::size_t t, bool gutter) {
  // Line bounds count content tracks, and with gutter content track n sits at 2n. Start 1 and end
  // 3 cover tracks 2, 3 and 4: two content tracks and the gutter between them, but not gutter 5.
  // An end of 0 is handled separately because 2 * 0 - 1 would wrap around in unsigned arithmetic.
  const std::size_t f = gutter ? 2 : 1;
  if (t < f * line.start) return false;
  if (!line.end) return true;
  const std::size_t end = *line.end;
  const std::size_t e = gutter ? (end == 0 ? 0 : 2 * end - 1) : end;
  return t < e;
}

// Walks the tracks in order with at most one open segment, which grows while stroke and priority
// stay equal. Tracks must come in drawing order. Sizes 10, 20 and 30 with no stroke on the middle
// one give segments at offset 0, length 10, and at offset 30, length 30.
std::vector<StrokeSegment> border_segments(const std::vector<Track>& tracks, const std::vector<const GridLine*>& lines,
                                           bool gutter, const StrokeAt& stroke_at) {
  std::vector<StrokeSegment> out;
  std::optional<StrokeSegment> open;
  Abs offset;
  for (const Track& track : tracks) {
    UserStroke user;
    for (const GridLine* line : lines) {
      if (!line_covers(*line, track.index, gutter)) continue;
      // A null stroke means the user asked for no line here. Lines are folded in list order, so
      // the order in which the caller adds candidates decides which one wins.
      const ResolvedStroke* s = GridView::line_stroke(*line);
      if (!user.specified) {
        user.specified = true;
        if (s) user.stroke = *s;
      } else if (!s) {
        // Forgets the strokes gathered so far: a later line starts afresh instead of inheriting
        // parts from before the "no line".
        user.stroke.reset();
      } else {
        user.stroke = user.stroke ? fold_stroke(*s, *user.stroke) : *s;
      }
    }
    auto here = stroke_at(track.index, user);
    if (here) {
      if (open && open->stroke == here->first && open->priority == here->second) {
        open->length = open->length + track.size;
      } else {
        if (open) out.push_back(std::move(*open));
        open = StrokeSegment{std::move(here->first), offset, track.size, here->second};
      }
    } else if (open) {
      out.push_back(std::move(*open));
      // Moving out of the optional's value leaves the optional engaged; without this reset the
      // spent segment would be pushed a second time.
      open.reset();
    }
    // Advances over tracks without a stroke too, or the segments after a gap would sit too early.
    offset = offset + track.size;
  }
  if (open) out.push_back(std::move(*open));
  return out;
}

// The final stroke at a border from the two cells beside it and the user lines.
std::optional<std::pair<ResolvedStroke, LinePriority>> combine(const ResolvedStroke* first, bool first_over, const ResolvedStroke* second,
                                                       bool second_over, bool first_wins, const UserStroke& user) {
  // An overridden side on either cell raises the priority, even if the other cell's stroke wins
  // the fold.
  const LinePriority priority = user.specified                 ? LinePriority::UserLine
                                : (first_over || second_over) ? LinePriority::CellOverride
                                                               : LinePriority::GridDefault;
  std::optional<ResolvedStroke> cell;
  if (first && second) {
    // The loser still supplies the parts the winner leaves auto, so a cell that sets only a paint
    // can take its thickness from its neighbour.
    cell = first_wins ? fold_stroke(*first, *second) : fold_stroke(*second, *first);
  } else if (first) {
    cell = *first;
  } else if (second) {
    cell = *second;
  }
  std::optional<ResolvedStroke> final;
  if (user.specified) {
    // When the user lines end in "no line", the result stays empty and the cell strokes are
    // dropped as well.
    if (user.stroke) final = cell ? fold_stroke(*user.stroke, *cell) : *user.stroke;
  } else {
    final = std::move(cell);
  }
  if (!final) return std::nullopt;
  return std::pair{std::move(*final), priority};
}

// Carries the two sort keys beside the entry, so that sorting need not look into the finished
// shape.
struct LineItem {
  FrameEntry entry;
  Abs thickness;
  LinePriority priority;
};

}  // namespace

// Goes column by column and draws one rectangle per cell with a fill, at the cell's first column
// and its first row in this region. A cell that spans regions gets a separate rectangle in each
// region where it covers a placed row.
std::vector<FrameEntry> GridLayouter::region_fills(const RegionRows& rows) const {
  std::vector<FrameEntry> out;
  Abs dx;
  for (std::size_t i = 0; i < view.cols(); ++i) {
    const std::size_t x = visual_column(i);
    Abs dy;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const PlacedRow& row = rows[r];
      const std::optional<TrackPos> cov = view.covering(x, row.y);
      bool visit = cov && cov->x == x && cov->y <= row.y;
      if (visit && cov->y < row.y) {
        // Started in an earlier row: drawn from the first of this region's rows it covers.
        for (std::size_t j = 0; j < r; ++j) {
          // An earlier placed row at or past the cell's start has already drawn it. For a cell
          // over rows 3 to 5 in a region holding rows 0, 4 and 5, row 4 draws it, as 0 lies before
          // 3, and row 5 skips it.
          if (rows[j].y >= cov->y) {
            visit = false;
            break;
          }
        }
      }
      const ResolvedCell* cell = visit ? view.cell(cov->x, cov->y) : nullptr;
      const Paint* paint = cell ? GridView::fill(*cell) : nullptr;
      if (paint) {
        const Abs w = spanned_width(x, view.colspan(*cell));
        Abs h;
        const std::size_t rs = view.rowspan(*cell);
        if (rs == 1) {
          h = row.height;
        } else {
          for (std::size_t j = r; j < rows.size(); ++j) {
            // Adds up just the spanned rows present in this region. The first test also keeps the
            // unsigned subtraction from wrapping for rows above the cell.
            if (rows[j].y >= cov->y && rows[j].y - cov->y < rs) h = h + rows[j].height;
          }
        }
        // Right to left, a colspan extends leftwards from its first column, so the right edges are
        // aligned: with dx 50, a column 20 wide and w 45, the rectangle starts at 25.
        const Abs px = rtl ? dx + rcols[x] - w : dx;
        Shape shape{Geometry::rect(Size{{w, h}}), *paint, std::nullopt};
        out.push_back(FrameEntry{Point{{px, dy}}, shape_item(std::move(shape), span)});
      }
      dy = dy + row.height;
    }
    dx = dx + rcols[x];
  }
  return out;
}

// Border k lies before track k, and the border numbered by the track count closes the grid. Both
// passes only append to items; the drawing order is settled at the end.
std::vector<FrameEntry> GridLayouter::region_lines(const RegionRows& rows, bool in_last_region) const {
  const bool gutter = view.has_gutter();
  const std::size_t cols = view.cols();
  const std::size_t row_count = view.rows();
  const std::optional<HeaderRows>& header = view.header();
  const std::optional<FooterRows>& footer = view.footer();
  const bool header_repeated = header && header->repeat;
  const bool footer_repeated = footer && footer->repeat;

  // With gutter, two borders share one list of user lines. For 5 tracks (3 content, 2 gutter),
  // borders 0 to 5 map to lists 0, 0, 1, 1, 2 and 3. expects_after then tells the pair apart:
  // borders 1 and 3 take the lines marked as after, while the closing border 5 does not, although
  // it is odd.
  auto list_index = [&](std::size_t k, std::size_t count) { return gutter ? (k == count ? k / 2 + 1 : k / 2) : k; };
  auto expects_after = [&](std::size_t k, std::size_t count) { return gutter && k % 2 == 1 && k != count; };
  auto candidates = [&](std::span<const GridLine> list, bool after, std::vector<const GridLine*>& into) {
    for (const GridLine& line : list) {
      if (GridView::line_after(line) == after) into.push_back(&line);
    }
  };
  auto cell_at = [&](std::optional<TrackPos> pos) { return pos ? view.cell(pos->x, pos->y) : nullptr; };

  std::vector<LineItem> items;
  // A segment drawn half its thickness longer at both ends, so that crossing lines overlap.
  auto emit = [&](const ResolvedStroke& stroke, LinePriority priority, Point pos, Abs length, bool vertical) {
    // Auto parts get their defaults only here, after all folding; resolved earlier, they would
    // hide values set by the other strokes.
    const FixedStroke fixed = stroke_unwrap_or(stroke);
    const Abs t = fixed.thickness;
    const Abs half = t / 2.0;
    const Point at = vertical ? Point{{pos.x, pos.y - half}} : Point{{pos.x - half, pos.y}};
    const Point end = vertical ? Point{{Abs::zero(), length + t}} : Point{{length + t, Abs::zero()}};
    Shape shape{Geometry::line(end), std::nullopt, fixed};
    items.push_back(LineItem{FrameEntry{at, shape_item(std::move(shape), span)}, t, priority});
  };

  // Vertical lines: along every column border, through the region's rows.
  std::vector<Track> row_tracks;
  for (const PlacedRow& row : rows) row_tracks.push_back(Track{row.y, row.height});
  Abs dx;
  for (std::size_t k = 0; k <= cols; ++k) {
    if (k > 0) dx = dx + rcols[k - 1];
    const Abs xpos = rtl ? width - dx : dx;
    std::vector<const GridLine*> lines;
    candidates(view.vlines(list_index(k, cols)), expects_after(k, cols), lines);
    auto stroke_at = [&](std::size_t y, const UserStroke& user) -> std::optional<std::pair<ResolvedStroke, LinePriority>> {
      if (k != 0 && k != cols) {
        const std::optional<TrackPos> cov = view.covering(k, y);
        // The cell over column k starts further left, so this border runs through its inside. The
        // outermost borders skip the test, as no cell can cross them.
        if (cov && cov->x < k) return std::nullopt;  // would cross a colspan
      }
      const ResolvedCell* left = k > 0 ? cell_at(view.covering(k - 1, y)) : nullptr;
      const ResolvedCell* right = k < cols ? cell_at(view.covering(k, y)) : nullptr;
      const ResolvedStroke* ls = left ? GridView::side_stroke(*left, CellSide::Right) : nullptr;
      const bool lo = left && GridView::side_overridden(*left, CellSide::Right);
      const ResolvedStroke* rs = right ? GridView::side_stroke(*right, CellSide::Left) : nullptr;
      const bool ro = right && GridView::side_overridden(*right, CellSide::Left);
      // The left cell wins only if it alone overrides its side; if both or neither do, the right
      // cell wins.
      return combine(ls, lo, rs, ro, lo && !ro, user);
    };
    for (const StrokeSegment& seg : border_segments(row_tracks, lines, gutter, stroke_at)) {
      emit(seg.stroke, seg.priority, Point{{xpos, seg.offset}}, seg.length, true);
    }
  }

  // Horizontal lines: along the border above each placed row and below the last one.
  std::vector<Track> col_tracks;
  for (std::size_t x = 0; x < cols; ++x) col_tracks.push_back(Track{x, rcols[x]});
  std::vector<std::size_t> borders;
  for (const PlacedRow& row : rows) borders.push_back(row.y);
  // The closing border is added in regions that end before the last row too, which is how their
  // bottom edge gets a line.
  borders.push_back(row_count);
  Abs ypos;
  for (std::size_t i = 0; i < borders.size(); ++i) {
    if (i > 0) ypos = ypos + rows[i - 1].height;
    const std::size_t y = borders[i];
    // The row placed directly above, which need not be y - 1: after a repeated header, rows in
    // between can be absent.
    const std::optional<std::size_t> prev = i > 0 ? std::optional<std::size_t>(borders[i - 1]) : std::nullopt;
    const bool under_header = header_repeated && prev && *prev < header->end && y > header->end;
    std::vector<const GridLine*> lines;
    // Where rows were left out between the two neighbours, the lines below the upper one apply as
    // well. They go in first, so the lines at y fold over them. Lines right at the header's end
    // are held back for the step below.
    if (prev && *prev + 1 != y && !(under_header && *prev + 1 == header->end)) {
      candidates(view.hlines(list_index(*prev + 1, row_count)), expects_after(*prev + 1, row_count), lines);
    }
    candidates(view.hlines(list_index(y, row_count)), expects_after(y, row_count), lines);
    // A region that starts past row 0 also takes the grid's top lines, added after those of y so
    // that they win.
    if (!prev && y != 0) candidates(view.hlines(0), false, lines);
    if (under_header) {
      const Rel* gap = std::get_if<Rel>(&view.row(*prev));
      const bool zero_gap = gap && gap->rel.is_zero() && gap->abs.is_zero();
      // These lines come last and so win over those above. With gutter they join only if the row
      // above is a relative row of zero size, whose upper and lower borders coincide.
      if (!gutter || zero_gap) {
        candidates(view.hlines(list_index(header->end, row_count)), expects_after(header->end, row_count), lines);
      }
    }

    auto stroke_at = [&](std::size_t x, const UserStroke& user) -> std::optional<std::pair<ResolvedStroke, LinePriority>> {
      if (y != 0 && y != row_count) {
        const std::optional<TrackPos> cov = view.covering(x, y);
        if (cov && cov->y < y) {
          // A rowspan crosses the border unless its earlier rows lie in earlier regions.
          for (const PlacedRow& row : rows) {
            // The first placed row at or past the cell's start decides. For a cell starting at row
            // 3 and the border at 5, a region with rows 4 and 5 drops the line, while one with
            // rows 0 and 5 keeps it.
            if (row.y >= cov->y) {
              if (row.y < y) return std::nullopt;
              break;
            }
          }
        }
      }
      const ResolvedCell* top = nullptr;
      const ResolvedStroke* ts = nullptr;
      bool to = false;
      // At the top of a later region, the top strokes of the grid's first row stand in for a row
      // above.
      const bool top_border_case = !prev && y != 0;
      if (top_border_case) {
        top = cell_at(view.covering(x, 0));
        if (top) {
          ts = GridView::side_stroke(*top, CellSide::Top);
          to = GridView::side_overridden(*top, CellSide::Top);
        }
      } else if (prev) {
        top = cell_at(view.covering(x, *prev));
        if (top) {
          ts = GridView::side_stroke(*top, CellSide::Bottom);
          to = GridView::side_overridden(*top, CellSide::Bottom);
        }
      }
      // In a region that is not the last and stops short of the grid's last row, the closing
      // border takes the bottom strokes of that last row.
      const bool bottom_border_rule = !in_last_region && (!prev || *prev + 1 != row_count) && y == row_count;
      const ResolvedCell* bottom = nullptr;
      const ResolvedStroke* bs = nullptr;
      bool bo = false;
      if (bottom_border_rule) {
        bottom = cell_at(view.covering(x, row_count - 1));
        if (bottom) {
          bs = GridView::side_stroke(*bottom, CellSide::Bottom);
          bo = GridView::side_overridden(*bottom, CellSide::Bottom);
        }
      } else if (y < row_count) {
        bottom = cell_at(view.covering(x, y));
        if (bottom) {
          bs = GridView::side_stroke(*bottom, CellSide::Top);
          bo = GridView::side_overridden(*bottom, CellSide::Top);
        }
      }
      const bool header_rule = header_repeated && prev && *prev < header->end && y > header->end;
      // True where rows are left out just before a repeated footer, so that the footer's top
      // stroke wins over the row placed above it.
      const bool footer_rule = footer_repeated && prev.value_or(0) + 1 < footer->start && y >= footer->start;
      bool top_wins = false;
      // The grid's bottom edge and the footer favour the lower stroke, and they are tested first.
      // Otherwise the upper one wins at a region's top edge, under a repeated header, or when it
      // alone is overridden.
      if (!(bottom_border_rule || footer_rule)) top_wins = top_border_case || header_rule || (to && !bo);
      return combine(ts, to, bs, bo, top_wins, user);
    };
    for (const StrokeSegment& seg : border_segments(col_tracks, lines, gutter, stroke_at)) {
      // Offsets were summed from logical column 0, so right to left the whole segment is mirrored:
      // width 100, offset 10 and length 30 give 60.
      const Abs xoff = rtl ? width - seg.offset - seg.length : seg.offset;
      emit(seg.stroke, seg.priority, Point{{xoff, ypos}}, seg.length, false);
    }
  }

  // Thickness comes first, so a thin user line lies under a thicker default one; priority only
  // settles equal thickness. The sort must be stable: remaining ties keep the order of emission,
  // with horizontal lines over vertical ones.
  std::stable_sort(items.begin(), items.end(), [](const LineItem& a, const LineItem& b) {
    if (a.thickness != b.thickness) return a.thickness < b.thickness;
    return a.priority < b.priority;
  });
  std::vector<FrameEntry> out;
  out.reserve(items.size());
  for (LineItem& item : items) out.push_back(std::move(item.entry));
  return out;
}

}  // namespace zarvo::grid
