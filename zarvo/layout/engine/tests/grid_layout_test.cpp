// The grid layouter on cell grids built directly: column widths, rows over regions, kept
// groups, repeated headers and footers, rowspans, fills and the priorities of lines.

#include <cmath>

#include "grid/grid_layouter.h"
#include "layout_harness.h"
#include "zarvo/layout/grid_layout.h"
#include "zarvo/text/text_elem.h"
#include "zarvo/visualize/shape.h"

namespace zarvo::layout_test {
namespace {

Sizing auto_track() { return SizingAuto{}; }
Sizing pt(double v) { return Rel{Ratio{}, Length::points(v)}; }
Sizing pct(double v) { return Rel{Ratio::of(v), Length{}}; }
Sizing fr(double v) { return Fr::of(v); }

// A cell holding an unbreakable block of the given size in a flow (or any markup).
ResolvedCell cell_of(Laying& l, std::string_view markup, std::size_t colspan = 1, std::size_t rowspan = 1) {
  ResolvedCell c;
  c.body = l.eval(markup);
  c.colspan = colspan;
  c.rowspan = rowspan;
  return c;
}
ResolvedCell block(Laying& l, double w, double h, std::size_t colspan = 1, std::size_t rowspan = 1) {
  return cell_of(l, "#v(0pt)#block(breakable: false, width: " + std::to_string(w) + "pt, height: " + std::to_string(h) + "pt)", colspan,
                 rowspan);
}
ResolvedCell empty(Laying& l) { return cell_of(l, ""); }

struct Tracks {
  std::vector<Sizing> cols;
  std::vector<Sizing> rows;
  std::vector<Sizing> col_gutter = {};
  std::vector<Sizing> row_gutter = {};
};

CellGrid grid_of(const Tracks& t, std::vector<GridEntry> entries, std::optional<HeaderRows> header = std::nullopt,
                 std::optional<FooterRows> footer = std::nullopt) {
  return cell_grid_new(TrackPair{t.cols, t.rows}, TrackPair{t.col_gutter, t.row_gutter}, {}, {}, header, footer,
                       std::move(entries));
}

std::vector<GridEntry> entries_of(std::vector<ResolvedCell> cells) {
  std::vector<GridEntry> out;
  for (ResolvedCell& c : cells) out.emplace_back(std::move(c));
  return out;
}

// The leaves of a frame at their absolute positions: hard frames (not entered) and sized
// metadata (the test paragraph's lines).
struct Leaf {
  double x, y, w, h;
};
void collect(const Frame& frame, Point at, std::vector<Leaf>& out) {
  for (const FrameEntry& e : frame.items()) {
    const Point p = at + e.pos;
    if (e.item.kind() == FrameItemKind::Group) {
      const Frame& f = e.item.as_group().frame;
      if (f.kind() == FrameKind::Hard) {
        out.push_back({p.x.pt.get(), p.y.pt.get(), f.width().pt.get(), f.height().pt.get()});
      } else {
        collect(f, p, out);
      }
    } else if (e.item.kind() == FrameItemKind::Meta && !e.item.size().x.is_zero()) {
      out.push_back({p.x.pt.get(), p.y.pt.get(), e.item.size().x.pt.get(), e.item.size().y.pt.get()});
    }
  }
}
std::vector<Leaf> leaves(const Frame& frame) {
  std::vector<Leaf> out;
  collect(frame, Point{}, out);
  return out;
}

// The shapes of a frame's own items, with their positions.
struct Drawn {
  Point pos;
  const Shape* shape;
};
std::vector<Drawn> shapes(const Frame& frame) {
  std::vector<Drawn> out;
  for (const FrameEntry& e : frame.items()) {
    if (const Shape* s = frame_item_shape(e.item)) out.push_back({e.pos, s});
  }
  return out;
}

std::vector<double> widths_of(Laying& l, const CellGrid& grid, double region_width) {
  grid::GridLayouter layouter(grid, Regions::one(Size::of(region_width, 1000), Axes<bool>{false, false}), l.root,
                              Span::detached());
  EXPECT_TRUE(layouter.measure_columns(l.engine).has_value());
  std::vector<double> out;
  for (Abs w : layouter.rcols) out.push_back(w.pt.get());
  return out;
}

Regions pages(double w, double h, std::vector<Abs>& backlog, std::size_t count) {
  backlog.assign(count - 1, Abs::points(h));
  Regions r = Regions::one(Size::of(w, h), Axes<bool>{false, false});
  r.backlog = backlog;
  return r;
}

// ---- columns ---------------------------------------------------------------------------------

TEST(GridColumnsTest, MeasuredWidthsOfAutoRelativeAndFractionalColumns) {
  Laying l;
  // (auto, 1fr) in 400pt with the widest auto cell 100pt.
  EXPECT_EQ(widths_of(l, grid_of({{auto_track(), fr(1)}, {}}, entries_of({block(l, 100, 10), empty(l),
                                                                            block(l, 60, 10), empty(l)})),
                      400),
            (std::vector<double>{100, 300}));
  // Two auto columns of 300pt and 50pt in 200pt: the narrow one keeps its width, the wide one
  // gets the rest; a fractional column gets nothing.
  EXPECT_EQ(widths_of(l, grid_of({{auto_track(), auto_track(), fr(1)}, {}},
                                 entries_of({block(l, 300, 10), block(l, 50, 10), block(l, 10, 10)})),
                      200),
            (std::vector<double>{150, 50, 0}));
  // Relative columns wider than the region leave auto and fractional columns at 0.
  EXPECT_EQ(widths_of(l, grid_of({{pct(0.6), pct(0.6), auto_track(), fr(1)}, {}},
                                 entries_of({empty(l), empty(l), block(l, 30, 10), empty(l)})),
                      100),
            (std::vector<double>{60, 60, 0, 0}));
}

TEST(GridColumnsTest, SpanningCellsWidenOnlyTheirLastAutoColumn) {
  Laying l;
  // Spanning the auto column and the only fractional column: no widening.
  std::vector<GridEntry> e = entries_of({block(l, 20, 10), empty(l), block(l, 200, 10, 2)});
  e.push_back(GridEntry::merged(2));
  EXPECT_EQ(widths_of(l, grid_of({{auto_track(), fr(1)}, {}}, std::move(e)), 400), (std::vector<double>{20, 380}));
  // (1fr, auto, 1fr): spanning the auto and the right fractional column widens the auto one.
  std::vector<GridEntry> f = entries_of({empty(l), block(l, 20, 10), empty(l), empty(l), block(l, 200, 10, 2)});
  f.push_back(GridEntry::merged(4));
  EXPECT_EQ(widths_of(l, grid_of({{fr(1), auto_track(), fr(1)}, {}}, std::move(f)), 400),
            (std::vector<double>{100, 200, 100}));
  // Two auto columns: measured for the right one, less the left one's width.
  std::vector<GridEntry> g = entries_of({block(l, 40, 10), empty(l), block(l, 100, 10, 2)});
  g.push_back(GridEntry::merged(2));
  EXPECT_EQ(widths_of(l, grid_of({{auto_track(), auto_track()}, {}}, std::move(g)), 400),
            (std::vector<double>{40, 60}));
  // An auto gutter column holds no cell.
  EXPECT_EQ(widths_of(l, grid_of({{auto_track(), auto_track()}, {}, {auto_track()}, {}},
                                 entries_of({block(l, 40, 10), block(l, 30, 10)})),
                      400),
            (std::vector<double>{40, 0, 30}));
}

TEST(GridColumnsTest, InfiniteTracksAreErrors) {
  Laying l;
  const Regions one = Regions::one(Size::of(400, 400), Axes<bool>{false, false});
  auto message = [&](const CellGrid& g) {
    auto out = layout_cell_grid(l.engine, g, l.root, one, Span::detached());
    return out ? std::string("ok") : out.error()[0].message.str();
  };
  EXPECT_EQ(message(grid_of({{auto_track()}, {pt(INFINITY)}}, entries_of({empty(l)}))),
            "cannot create grid with infinite height");
  EXPECT_EQ(message(grid_of({{pt(INFINITY)}, {pt(10)}}, entries_of({empty(l)}))),
            "cannot create grid with infinite width");
}

// The drop cap of the print document: the letter beside the paragraph, a gutter of 0.1em.
TEST(GridLayoutTest, DropCapLetterBesideTheParagraph) {
  Laying l;
  const CellGrid g = grid_of({{auto_track(), fr(1)}, {}, {pt(1.1)}, {}},
                             entries_of({block(l, 30, 30), cell_of(l, std::string(95, 'a'))}));
  auto out = layout_cell_grid(l.engine, g, l.root, Regions::one(Size::of(400, 500), Axes<bool>{false, false}),
                              Span::detached());
  ASSERT_TRUE(out.has_value());
  ASSERT_EQ(out->size(), 1u);
  const Frame& f = out->front();
  EXPECT_EQ(f.width(), Abs::points(400));
  // Ten lines of 14pt, 7.15pt apart, beside a 30pt letter.
  EXPECT_NEAR(f.height().pt.get(), 9 * 21.15 + 14, 1e-9);
  const std::vector<Leaf> ls = leaves(f);
  ASSERT_EQ(ls.size(), 11u);
  EXPECT_EQ(ls[0].x, 0);
  EXPECT_EQ(ls[0].w, 30);
  for (std::size_t i = 1; i < ls.size(); ++i) {
    EXPECT_DOUBLE_EQ(ls[i].x, 31.1);
    EXPECT_NEAR(ls[i].y, 21.15 * static_cast<double>(i - 1), 1e-9);
  }
}

// ---- rows over regions -----------------------------------------------------------------------

TEST(GridRowsTest, FractionalRowsShareTheRegion) {
  Laying l;
  const Regions one = Regions::one(Size::of(200, 500), Axes<bool>{false, false});
  auto heights = [&](std::vector<Sizing> rows) {
    std::vector<ResolvedCell> cells;
    for (std::size_t i = 0; i < rows.size(); ++i) cells.push_back(block(l, 10, 50));
    auto out = layout_cell_grid(l.engine, grid_of({{auto_track()}, std::move(rows)}, entries_of(std::move(cells))),
                                l.root, one, Span::detached());
    return out ? out->front().height().pt.get() : -1.0;
  };
  EXPECT_EQ(heights({auto_track(), fr(1), auto_track()}), 500);
  EXPECT_EQ(heights({auto_track(), auto_track()}), 100);
}

TEST(GridRowsTest, AutoRowSplitsOverRegions) {
  Laying l;
  std::vector<Abs> backlog;
  const CellGrid g = grid_of({{auto_track()}, {}}, entries_of({cell_of(l, std::string(150, 'a'))}));
  auto out = layout_cell_grid(l.engine, g, l.root, pages(100, 60, backlog, 5), Span::detached());
  ASSERT_TRUE(out.has_value());
  // 15 lines of 14pt, 21.15pt apart: three to a 60pt region; every piece but the last fills
  // its region.
  ASSERT_EQ(out->size(), 5u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ((*out)[i].height(), Abs::points(60)) << i;
  EXPECT_NEAR((*out)[4].height().pt.get(), 2 * 21.15 + 14, 1e-9);
  for (const Frame& f : *out) EXPECT_EQ(leaves(f).size(), 3u);
}

TEST(GridRowsTest, UnbreakableRowspanMovesItsRowsTogether) {
  Laying l;
  std::vector<Abs> backlog;
  ResolvedCell tall = block(l, 10, 10, 1, 3);
  tall.breakable = false;
  std::vector<GridEntry> e = entries_of({block(l, 10, 50), empty(l), std::move(tall), block(l, 10, 10)});
  e.push_back(GridEntry::merged(2));
  e.emplace_back(block(l, 10, 10));
  e.push_back(GridEntry::merged(2));
  e.emplace_back(block(l, 10, 10));
  const CellGrid g =
      grid_of({{auto_track(), auto_track()}, {auto_track(), pt(30), pt(30), pt(30)}}, std::move(e));
  grid::GridLayouter layouter(g, pages(100, 100, backlog, 3), l.root, Span::detached());
  auto out = layouter.run(l.engine);
  ASSERT_TRUE(out.has_value());
  ASSERT_EQ(out->size(), 2u);
  EXPECT_EQ((*out)[0].height(), Abs::points(50));
  EXPECT_EQ((*out)[1].height(), Abs::points(90));
  ASSERT_EQ(layouter.finished_rows[1].size(), 3u);
  EXPECT_EQ(layouter.finished_rows[1][0].y, 1u);
}

// A repeated header of one row and ten data rows of 30pt on pages of 100pt: two data rows per
// page under the header; a repeated footer likewise closes every page.
TEST(GridRowsTest, RepeatedHeaderAndFooterOnEveryPage) {
  Laying l;
  for (const bool footer : {false, true}) {
    std::vector<Abs> backlog;
    std::vector<ResolvedCell> cells{block(l, 10, 20)};
    for (int i = 0; i < 10; ++i) cells.push_back(block(l, 10, 30));
    if (footer) cells.push_back(block(l, 10, 15));
    const std::size_t rows = cells.size();
    const CellGrid g = grid_of({{auto_track()}, {}}, entries_of(std::move(cells)), HeaderRows{1, true},
                               footer ? std::optional<FooterRows>(FooterRows{rows - 1, true}) : std::nullopt);
    grid::GridLayouter layouter(g, pages(100, 100, backlog, 10), l.root, Span::detached());
    auto out = layouter.run(l.engine);
    ASSERT_TRUE(out.has_value());
    std::string dump;
    for (std::size_t i = 0; i < out->size(); ++i) {
      dump += std::to_string((*out)[i].height().pt.get()) + ":";
      for (const grid::PlacedRow& r : layouter.finished_rows[i]) dump += " " + std::to_string(r.y);
      dump += "\n";
    }
    ASSERT_EQ(out->size(), 5u) << footer << "\n" << dump;
    for (std::size_t i = 0; i < out->size(); ++i) {
      const grid::RegionRows& here = layouter.finished_rows[i];
      ASSERT_EQ(here.size(), footer ? 4u : 3u);
      EXPECT_EQ(here.front().y, 0u);
      EXPECT_EQ(here[1].y, 2 * i + 1);
      if (footer) {
        EXPECT_EQ(here.back().y, rows - 1) << i;
      }
      EXPECT_EQ((*out)[i].height(), Abs::points(footer ? 95 : 80));
    }
  }
}

// A page with room for the header only gives it up: a frame of zero height, and the header and
// the first data row start the next page.
TEST(GridRowsTest, LoneHeaderMovesToTheNextPage) {
  Laying l;
  std::vector<Abs> backlog{Abs::points(100), Abs::points(100)};
  Regions r = Regions::one(Size::of(100, 50), Axes<bool>{false, false});
  r.backlog = backlog;
  const CellGrid g = grid_of({{auto_track()}, {}}, entries_of({block(l, 10, 20), block(l, 10, 40), block(l, 10, 40)}),
                             HeaderRows{1, true});
  grid::GridLayouter layouter(g, r, l.root, Span::detached());
  auto out = layouter.run(l.engine);
  ASSERT_TRUE(out.has_value());
  ASSERT_EQ(out->size(), 2u);
  EXPECT_EQ((*out)[0].height(), Abs::zero());
  EXPECT_TRUE(layouter.finished_rows[0].empty());
  ASSERT_EQ(layouter.finished_rows[1].size(), 3u);
  EXPECT_EQ((*out)[1].height(), Abs::points(100));
}

// A gutter row never ends a page: dropped there, and the next page starts with content.
TEST(GridRowsTest, GutterRowAtThePageEndIsDropped) {
  Laying l;
  std::vector<Abs> backlog;
  std::vector<ResolvedCell> cells;
  for (int i = 0; i < 4; ++i) cells.push_back(block(l, 10, 40));
  const CellGrid g = grid_of({{auto_track()}, {}, {}, {pt(10)}}, entries_of(std::move(cells)));
  grid::GridLayouter layouter(g, pages(100, 100, backlog, 3), l.root, Span::detached());
  auto out = layouter.run(l.engine);
  ASSERT_TRUE(out.has_value());
  ASSERT_EQ(out->size(), 2u);
  EXPECT_EQ((*out)[0].height(), Abs::points(90));
  ASSERT_EQ(layouter.finished_rows[0].size(), 3u);
  EXPECT_EQ(layouter.finished_rows[1].front().y, 4u);
}

// Right-to-left text mirrors the columns: column 0 (and its fill) at the right edge, and the
// cells' blocks start at the right of their cells.
TEST(GridLayoutTest, RightToLeftMirrorsTheColumns) {
  Laying l;
  struct Case {
    std::optional<Direction> dir;
    const char* lang;
    double first_x;                  // column 0 (50pt wide)
    double narrow_x, wide_x;  // its 10pt block, and the 20pt block of column 1 (30pt wide)
  };
  const Case cases[] = {
      {Direction::Rtl, "en", 30, 70, 10}, {std::nullopt, "ar", 30, 70, 10}, {std::nullopt, "en", 0, 0, 50}};
  for (const Case& c : cases) {
    Styles styles;
    if (c.dir) styles.set(text::dir.property(TextDir::custom(*c.dir)));
    styles.set(text::lang.property(*Lang::parse(c.lang)));
    const StyleChain chain = StyleChain{}.chain(styles);
    ResolvedCell first = block(l, 10, 10);
    first.fill = Paint();
    const CellGrid g = grid_of({{pt(50), pt(30)}, {}}, entries_of({std::move(first), block(l, 20, 10)}));
    auto out = layout_cell_grid(l.engine, g, chain, Regions::one(Size::of(200, 100), Axes<bool>{false, false}),
                                Span::detached());
    ASSERT_TRUE(out.has_value());
    const std::vector<Leaf> ls = leaves(out->front());
    ASSERT_EQ(ls.size(), 2u);
    for (const Leaf& leaf : ls) {
      // Column 0 holds the 10pt block, column 1 the 20pt one.
      EXPECT_EQ(leaf.x, leaf.w == 10 ? c.narrow_x : c.wide_x) << c.lang;
    }
    const std::vector<Drawn> drawn = shapes(out->front());
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.front().pos.x.pt.get(), c.first_x) << c.lang;
  }
}

// ---- regions that cannot progress -------------------------------------------------------------

// Pages of 50pt under a header of 1.4pt and a footer of 1.8pt: 50 - 1.4 - 1.8 + 3.2 is not
// exactly 50 in floating point, yet no later page gives more room. A group taller than every
// page is placed (overflowing) instead of pushing empty pages for ever.
TEST(GridRegionsTest, RoundingNeverMakesTheLastRegionProgress) {
  Laying l;
  ResolvedCell tall = block(l, 10, 60);
  tall.breakable = false;
  std::vector<ResolvedCell> cells;
  cells.push_back(block(l, 10, 1.4));
  cells.push_back(std::move(tall));
  cells.push_back(block(l, 10, 10));
  cells.push_back(block(l, 10, 1.8));
  const CellGrid g = grid_of({{auto_track()}, {}}, entries_of(std::move(cells)), HeaderRows{1, true},
                             FooterRows{3, true});
  auto out = layout_cell_grid(l.engine, g, l.root, Regions::repeat(Size::of(100, 50), Axes<bool>{false, false}),
                              Span::detached());
  ASSERT_TRUE(out.has_value());
  ASSERT_LE(out->size(), 3u);
  EXPECT_GE(out->size(), 2u);
}

// A header and footer taller than every page, and later pages smaller than them: each page
// still takes rows; nothing loops and no frame gets a negative size.
TEST(GridRegionsTest, HeaderAndFooterTallerThanThePages) {
  Laying l;
  for (const bool repeat_last : {true, false}) {
    std::vector<ResolvedCell> cells;
    cells.push_back(block(l, 10, 30.1));
    for (int i = 0; i < 4; ++i) cells.push_back(cell_of(l, std::string(60, 'a')));
    cells.push_back(block(l, 10, 25.3));
    const CellGrid g = grid_of({{auto_track()}, {}}, entries_of(std::move(cells)), HeaderRows{1, true},
                               FooterRows{5, true});
    std::vector<Abs> backlog{Abs::points(30), Abs::points(30)};
    Regions r = Regions::one(Size::of(100, 100), Axes<bool>{false, false});
    r.backlog = backlog;
    if (repeat_last) r.last = Abs::points(50);
    auto out = layout_cell_grid(l.engine, g, l.root, r, Span::detached());
    ASSERT_TRUE(out.has_value());
    EXPECT_LE(out->size(), 12u);
    for (const Frame& f : *out) {
      EXPECT_GE(f.height(), Abs::zero()) << repeat_last << " " << frame_dump(f);
      EXPECT_TRUE(f.size().is_finite());
    }
  }
}

// ---- rowspans and fills ----------------------------------------------------------------------

// A filled cell spanning three rows of 40pt over pages of 100pt: its body is laid out once, in
// two pieces; each page gets one rectangle as high as the rows it holds.
TEST(GridRowspanTest, FilledRowspanAcrossPages) {
  Laying l;
  std::vector<Abs> backlog;
  ResolvedCell span_cell = cell_of(l, "#block(width: 10pt, height: 10pt)", 1, 3);
  span_cell.fill = Paint();
  std::vector<GridEntry> e;
  e.emplace_back(std::move(span_cell));
  e.emplace_back(block(l, 5, 5));
  e.push_back(GridEntry::merged(0));
  e.emplace_back(block(l, 5, 5));
  e.push_back(GridEntry::merged(0));
  e.emplace_back(block(l, 5, 5));
  const CellGrid g = grid_of({{pt(50), pt(50)}, {pt(40)}}, std::move(e));
  auto out = layout_cell_grid(l.engine, g, l.root, pages(100, 100, backlog, 3), Span::detached());
  ASSERT_TRUE(out.has_value());
  ASSERT_EQ(out->size(), 2u);
  const double expected[] = {80, 40};
  for (std::size_t i = 0; i < 2; ++i) {
    const std::vector<Drawn> drawn = shapes((*out)[i]);
    ASSERT_FALSE(drawn.empty());
    ASSERT_EQ(drawn.front().shape->geometry.kind(), GeometryKind::Rect);
    EXPECT_EQ(drawn.front().pos, Point{});
    EXPECT_EQ(drawn.front().shape->geometry.as_rect(), Size::of(50, expected[i]));
  }
  // The body's block stands once, on the first page, and the first-column cells beside it.
  const std::vector<Leaf> first = leaves((*out)[0]);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(leaves((*out)[1]).size(), 1u);
}

// ---- lines -----------------------------------------------------------------------------------

FinalStroke stroke_pt(double thickness) {
  ResolvedStroke s;
  s.thickness = AutoOr<Abs>::custom(Abs::points(thickness));
  return make_arc<ResolvedStroke>(s);
}

// The thicknesses of the vertical lines of a one-row grid of two 100pt cells, in drawing
// order, keyed by their border position.
std::vector<std::pair<double, double>> vertical_lines(Laying& l, bool left_over, bool right_over,
                                                      std::vector<GridLine> user) {
  ResolvedCell a = block(l, 10, 10);
  ResolvedCell b = block(l, 10, 10);
  a.stroke.left = stroke_pt(0.75);
  a.stroke.right = stroke_pt(1);
  a.stroke_overridden.right = left_over;
  b.stroke.left = stroke_pt(2);
  b.stroke_overridden.left = right_over;
  b.stroke.right = stroke_pt(0.5);
  std::vector<std::vector<GridLine>> vlines(2);
  vlines[1] = std::move(user);
  const std::vector<Sizing> cols{pt(100), pt(100)};
  const CellGrid g = cell_grid_new(TrackPair{cols, {}}, TrackPair{{}, {}}, std::move(vlines), {}, std::nullopt,
                                   std::nullopt, entries_of({std::move(a), std::move(b)}));
  auto out = layout_cell_grid(l.engine, g, l.root, Regions::one(Size::of(300, 100), Axes<bool>{false, false}),
                              Span::detached());
  std::vector<std::pair<double, double>> found;
  if (!out) return found;
  for (const Drawn& d : shapes(out->front())) {
    if (d.shape->geometry.kind() != GeometryKind::Line || !d.shape->stroke) continue;
    const double t = d.shape->stroke->thickness.pt.get();
    found.emplace_back(d.pos.x.pt.get() + (d.shape->geometry.as_line().x.is_zero() ? 0 : t / 2), t);
  }
  return found;
}

TEST(GridLinesTest, PrioritiesAtAColumnBorder) {
  Laying l;
  using Lines = std::vector<std::pair<double, double>>;
  GridLine thick{1, 0, std::nullopt, stroke_pt(3), LineSide::Before};
  GridLine no_line{1, 0, std::nullopt, std::nullopt, LineSide::Before};
  ResolvedStroke red_only;
  red_only.paint = AutoOr<Paint>::custom(Paint());
  GridLine paint_only{1, 0, std::nullopt, make_arc<ResolvedStroke>(red_only), LineSide::Before};
  struct Case {
    bool left_over, right_over;
    std::vector<GridLine> user;
    double at_border;  // thickness at x = 100; 0: no line
  };
  const Case cases[] = {
      {false, false, {}, 2},             // neither overrides: the cell after the line wins
      {true, false, {}, 1},              // only the left cell overrides: it wins
      {false, true, {}, 2},              // only the right one
      {true, true, {}, 2},               // both: the cell after the line
      {true, false, {thick}, 3},         // a user line wins over the cells
      {true, false, {paint_only}, 1},    // folded over the cells' stroke
      {false, false, {thick, no_line}, 0},  // a later line of none removes it
  };
  for (const Case& c : cases) {
    const Lines lines = vertical_lines(l, c.left_over, c.right_over, c.user);
    double at = 0;
    for (const auto& [x, t] : lines) {
      if (x == 100) at = t;
    }
    EXPECT_EQ(at, c.at_border) << c.left_over << c.right_over << c.user.size();
    // Thinner lines first, so thicker ones are drawn on top.
    for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_LE(lines[i - 1].second, lines[i].second);
  }
}

TEST(GridLinesTest, ColspanInterruptsTheBorderLine) {
  Laying l;
  ResolvedCell wide = block(l, 10, 10, 2);
  wide.stroke.left = stroke_pt(1);
  ResolvedCell a = block(l, 10, 10);
  ResolvedCell b = block(l, 10, 10);
  a.stroke.right = stroke_pt(1);
  std::vector<GridEntry> e;
  e.emplace_back(std::move(a));
  e.emplace_back(std::move(b));
  e.emplace_back(std::move(wide));
  e.push_back(GridEntry::merged(2));
  e.emplace_back(block(l, 10, 10));
  e.emplace_back(block(l, 10, 10));
  std::vector<std::vector<GridLine>> vlines(2);
  vlines[1].push_back(GridLine{1, 0, std::nullopt, stroke_pt(2), LineSide::Before});
  const std::vector<Sizing> cols{pt(100), pt(100)};
  const std::vector<Sizing> rows{pt(20)};
  const CellGrid g = cell_grid_new(TrackPair{cols, rows}, TrackPair{{}, {}}, std::move(vlines), {}, std::nullopt,
                                   std::nullopt, std::move(e));
  auto out = layout_cell_grid(l.engine, g, l.root, Regions::one(Size::of(300, 100), Axes<bool>{false, false}),
                              Span::detached());
  ASSERT_TRUE(out.has_value());
  std::vector<std::pair<double, double>> segments;  // (top, length) of the lines at x = 100
  for (const Drawn& d : shapes(out->front())) {
    if (d.shape->geometry.kind() != GeometryKind::Line) continue;
    const Point end = d.shape->geometry.as_line();
    if (!end.x.is_zero() || d.pos.x != Abs::points(100)) continue;
    segments.emplace_back(d.pos.y.pt.get() + 1, end.y.pt.get() - 2);
  }
  // Through the first row, interrupted by the colspan, resumed below it.
  EXPECT_EQ(segments, (std::vector<std::pair<double, double>>{{0, 20}, {40, 20}}));
}

// Lines filed past the grid's borders, or starting past its last track, draw nothing and read
// nothing out of range; lines of the border lists that exist still draw.
TEST(GridLinesTest, LinesBeyondTheGridDrawNothing) {
  Laying l;
  const std::size_t huge = std::size_t{1} << 62;
  for (const bool gutter : {false, true}) {
    std::vector<std::vector<GridLine>> vlines(9);
    vlines[0].push_back(GridLine{0, 0, huge, stroke_pt(1), LineSide::Before});
    vlines[1].push_back(GridLine{1, huge, std::nullopt, stroke_pt(1), LineSide::After});
    vlines[8].push_back(GridLine{8, 0, std::nullopt, stroke_pt(1), LineSide::Before});
    std::vector<std::vector<GridLine>> hlines(7);
    hlines[6].push_back(GridLine{6, 0, std::nullopt, stroke_pt(1), LineSide::After});
    const std::vector<Sizing> cols{pt(100), pt(100)};
    const std::vector<Sizing> rows{pt(20)};
    const std::vector<Sizing> gap{pt(gutter ? 5 : 0)};
    const CellGrid g = cell_grid_new(TrackPair{cols, rows}, TrackPair{gutter ? gap : std::vector<Sizing>{}, {}},
                                     std::move(vlines), std::move(hlines), std::nullopt, std::nullopt,
                                     entries_of({empty(l), empty(l), empty(l), empty(l)}));
    auto out = layout_cell_grid(l.engine, g, l.root, Regions::one(Size::of(300, 100), Axes<bool>{false, false}),
                                Span::detached());
    ASSERT_TRUE(out.has_value());
    std::size_t lines = 0;
    for (const Drawn& d : shapes(out->front())) {
      if (d.shape->geometry.kind() != GeometryKind::Line) continue;
      ++lines;
      // Only the start border's line, through both rows.
      EXPECT_EQ(d.pos.x, Abs::points(0)) << gutter;
      EXPECT_TRUE(d.shape->geometry.as_line().x.is_zero()) << gutter;
    }
    EXPECT_EQ(lines, 1u) << gutter;
  }
}

}  // namespace
}  // namespace zarvo::layout_test
