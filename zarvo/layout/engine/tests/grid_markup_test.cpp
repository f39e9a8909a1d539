// Grids and tables written in markup: their children resolved into cell grids (placement,
// spans, header and footer, lines, every refusal with its hint and span), and laid out in
// the flow of a document.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "grid/grid_layouter.h"
#include "layout_harness.h"
#include "zarvo/layout/grid/grid_elems.h"
#include "zarvo/layout/grid_layout.h"
#include "zarvo/model/table.h"
#include "zarvo/visualize/shape.h"

namespace zarvo::layout_test {
namespace {

const bool kGridInstalled = (install_grid_and_table_elements(), install_grid_layouts(), true);

// The source text a span covers, cut to 16 bytes.
std::string span_text(std::string_view code, Span span) {
  auto range = text_span_range(code, EvalMode::Code, test_file(), span);
  if (!range) return "?";
  return std::string(code.substr(range->start, std::min<std::size_t>(range->end - range->start, 16)));
}

std::string error_text(std::string_view code, const DiagList& errors) {
  const Diagnostic& d = errors[0];
  std::string out = "error: " + d.message.str();
  for (const Str& h : d.hints) out += " | " + h.str();
  return out + " @ " + span_text(code, d.span);
}

// The body text of a resolved cell of either family.
std::string body_text(const ResolvedCell& cell) {
  Content body;
  if (const auto* g = content_to<GridCell>(cell.body)) body = g->body;
  if (const auto* t = content_to<TableCell>(cell.body)) body = t->body;
  const std::string text = content_plain_text(body).str();
  return text.empty() ? "_" : text;
}

// A resolved grid as text: rows separated by " / ", the slots of a row by spaces (a cell's
// body text, "_" for an empty cell, "^" for a slot covered by a cell from elsewhere), then
// the header's end, the footer's start and the lines filed per border.
std::string grid_map(const CellGrid& g) {
  const std::size_t c = g.non_gutter_column_count();
  std::string out;
  for (std::size_t i = 0; i < g.entries.size(); ++i) {
    if (i > 0) out += i % c == 0 ? " / " : " ";
    const ResolvedCell* cell = g.entries[i].as_cell();
    out += cell ? body_text(*cell) : "^";
  }
  if (g.header) out += std::string(" H") + std::to_string(g.header->end) + (g.header->repeat ? "" : "n");
  if (g.footer) out += std::string(" F") + std::to_string(g.footer->start) + (g.footer->repeat ? "" : "n");
  auto lines = [&](char kind, const std::vector<std::vector<GridLine>>& all) {
    for (const auto& border : all) {
      for (const GridLine& line : border) {
        out += std::string(" ") + kind + std::to_string(line.index) + (line.position == LineSide::After ? "a" : "");
        if (line.start != 0 || line.end) out += ":" + std::to_string(line.start);
        if (line.end) out += "-" + std::to_string(*line.end);
        if (!line.stroke) out += "x";
      }
    }
  };
  lines('h', g.hlines);
  lines('v', g.vlines);
  return out;
}

// Evaluates a grid or table and resolves it: its map, or the first error with its hints and
// the source text its span covers.
std::string resolve(std::string_view code) {
  Laying l;
  auto v = eval_string(l.engine, code, EvalMode::Code, nullptr, Span::detached(), test_file());
  if (!v) return error_text(code, v.error());
  if (!v->is(Tag::Content)) return "not content";
  const Content c = v->as_content();
  auto g = content_is<TableElem>(c) ? resolve_table_cells(c, &l.engine, l.root) : resolve_grid_cells(c, &l.engine, l.root);
  if (!g) return error_text(code, g.error());
  return grid_map(*g);
}

struct Case {
  std::string_view code;
  std::string_view expected;
};

void check_all(std::span<const Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(resolve(c.code), c.expected) << c.code;
}

// ---- placement ------------------------------------------------------------------------------

TEST(GridResolveTest, Placement) {
  const Case cases[] = {
      {"grid()", ""},
      {"grid(columns: 2, rows: 2)", "_ _ / _ _"},
      {"grid([a], [b], [c])", "a / b / c"},
      // An explicit position is passed over by the scan from the cursor.
      {"grid(columns: 2, [a], grid.cell(x: 1, y: 0)[b], [c], [d])", "a b / c d"},
      // An explicit row does not move the cursor; the later cells pass over it.
      {"grid(columns: 2, grid.cell(y: 1)[a], [b], [c], [d])", "b c / a d"},
      // An explicit column with automatic row takes the first free slot of that column.
      {"grid(columns: 2, [a], [b], [c], grid.cell(x: 0)[d])", "a b / c _ / d _"},
      {"grid(columns: 2, [a], [b], grid.cell(x: 1)[c], [d])", "a b / d c"},
      // A full-width cell spanning three rows moves the cursor past all three.
      {"grid(columns: 2, grid.cell(colspan: 2, rowspan: 3)[a], [b])", "a ^ / ^ ^ / ^ ^ / b _"},
      // A narrow rowspan moves the cursor one slot; the next row passes over its merged slot.
      {"grid(columns: 3, grid.cell(rowspan: 2)[a], [b], [c], [d], [e])", "a b c / ^ d e"},
      // Explicit rows beyond the current ones grow the grid; the rows between are empty.
      {"grid(columns: 2, [a], grid.cell(y: 3)[b])", "a _ / _ _ / _ _ / b _"},
      {"grid(columns: 2, rows: 3, [a])", "a _ / _ _ / _ _"},
      // Plain content in a table becomes a table cell; the cells keep their content.
      {"table(columns: 2, [a], [b], table.cell(colspan: 2)[c])", "a b / c ^"},
  };
  check_all(cases);
}

TEST(GridResolveTest, HeaderAndFooterRows) {
  const Case cases[] = {
      {"grid(columns: 2, grid.header([h], [i]), [a], [b], grid.footer([f]))", "h i / a b / f _ H1 F2"},
      // An empty header as the first child still takes one row.
      {"grid(grid.header(), [a])", "_ / a H1"},
      {"grid([a], grid.footer())", "a / _ F1"},
      {"grid(grid.header(repeat: false, [h]), [a], grid.footer(repeat: false, [f]))", "h / a / f H1n F2n"},
      // A header cell spanning three rows makes the header three rows tall; what follows goes
      // below it.
      {"grid(columns: 2, grid.header(grid.cell(rowspan: 3)[h], [i]), [a])", "h i / ^ _ / ^ _ / a _ H3"},
      // A footer starts on a row of its own: not beside a cell spanning down from above.
      {"grid(columns: 2, grid.cell(rowspan: 2)[a], grid.footer([f]))", "a _ / ^ _ / f _ F2"},
      // A cell placed into the header's row from outside that spans further grows the header.
      {"grid(columns: 3, grid.header([h], [i]), grid.cell(x: 2, y: 0, rowspan: 2)[s], [a])", "h i s / a _ ^ H2"},
      // With gutter the header takes the gutter after it, the footer the gutter before it.
      {"grid(gutter: 1pt, grid.header([h]), [a], [b], [c], grid.footer([f]))", "h / a / b / c / f H2 F7"},
      {"grid(gutter: 1pt, grid.header([h]), grid.footer([f]))", "h / f H2 F2"},
      // A header first cell goes to a fresh row below a partly filled one.
      {"grid(columns: 2, [a], grid.footer([f]))", "a _ / f _ F1"},
  };
  check_all(cases);
}

TEST(GridResolveTest, LinesFiledPerBorder) {
  const Case cases[] = {
      {"grid(columns: 3, grid.hline(), [a], [b], [c], grid.hline())", "a b c h0 h1"},
      // Below a partly filled row.
      {"grid(columns: 3, [a], [b], grid.hline())", "a b _ h1"},
      // Below both rows of a cell spanning them.
      {"grid(columns: 3, grid.cell(colspan: 3, rowspan: 2)[a], grid.hline())", "a ^ ^ / ^ ^ ^ h2"},
      // A row of merged slots only is passed over.
      {"grid(columns: 2, grid.cell(rowspan: 2)[a], grid.cell(rowspan: 2)[b], grid.hline(), [c])",
       "a b / ^ ^ / c _ h2"},
      // After a full row the automatic vertical line is the end border, after one cell the next.
      {"grid(columns: 2, [a], [b], grid.vline())", "a b v2"},
      {"grid(columns: 3, [a], grid.vline())", "a _ _ v1"},
      {"grid(columns: 2, grid.vline(), [a], [b])", "a b v0"},
      // The bottom position moves to the next border without gutter, stays with it.
      {"grid(rows: 3, grid.hline(y: 0, position: bottom))", "_ / _ / _ h1"},
      {"grid(rows: 3, row-gutter: 1pt, grid.hline(y: 0, position: bottom))", "_ / _ / _ h0a"},
      {"grid(rows: 3, row-gutter: 1pt, grid.hline(y: 2, position: bottom))", "_ / _ / _ h3"},
      {"grid(rows: 2, grid.hline(y: 2))", "_ / _ h2"},
      {"grid(columns: 2, grid.vline(x: 0, position: end), grid.vline(x: 1, start: 1, end: 1, stroke: none))",
       " v1 v1:1-1x"},
      // Lines of one border keep their order.
      {"grid(grid.hline(y: 1, stroke: 2pt), [a], grid.hline(y: 1, stroke: none))", "a h1 h1x"},
      // An automatic line at the start of a footer lies above the footer's first row.
      {"grid(columns: 2, [a], grid.footer(grid.hline(), [f]))", "a _ / f _ F1 h1"},
  };
  check_all(cases);
}

// ---- refusals ---------------------------------------------------------------------------------

TEST(GridResolveTest, EveryRefusalWithItsHintAndSpan) {
  const Case cases[] = {
      {"grid(columns: 2, grid.cell(x: 2)[a])", "error: cell could not be placed at invalid column 2 @ grid.cell(x: 2)["},
      {"grid(columns: 2, [a], [b], grid.cell(y: 0)[c])",
       "error: cell could not be placed in row 0 because it was full | try specifying your cells in a different order "
       "@ grid.cell(y: 0)["},
      {"grid(columns: 3, [a], [b], grid.cell(colspan: 2)[c])",
       "error: cell's colspan would cause it to exceed the available column(s) | try placing the cell in another "
       "position or reducing its colspan @ grid.cell(colspa"},
      {"grid(columns: 2, grid.cell(x: 0, y: 0)[a], grid.cell(x: 0, y: 0)[b])",
       "error: attempted to place a second cell at column 0, row 0 | try specifying your cells in a different order "
       "@ grid.cell(x: 0, "},
      {"grid(columns: 2, grid.cell(x: 1, y: 1)[a], grid.cell(x: 1, y: 0, rowspan: 2)[b])",
       "error: cell would span a previously placed cell at column 1, row 1 | try specifying your cells in a different "
       "order or reducing the cell's rowspan or colspan @ grid.cell(x: 1, "},
      {"grid(grid.header([a]), grid.header([b]))", "error: cannot have more than one header @ grid.header([b])"},
      {"grid(grid.footer([a]), grid.footer([b]))", "error: cannot have more than one footer @ grid.footer([b])"},
      {"grid([a], grid.header([h]))",
       "error: header must start at the first row | remove any rows before the header @ grid.header([h])"},
      {"grid(grid.footer([f]), [a])", "error: footer must end at the last row @ grid.footer([f])"},
      {"grid(columns: 2, grid.cell(rowspan: 2)[a], grid.footer(grid.cell(x: 1, y: 1)[f]))",
       "error: footer would conflict with a cell placed before it at column 0 row 0 | try reducing that cell's "
       "rowspan or moving the footer @ grid.footer(grid"},
      {"grid(columns: 2, grid.header(grid.cell(x: 0, y: 0)[h]), grid.footer(grid.cell(x: 1, y: 0)[f]))",
       "error: header and footer must not have common rows @ grid.footer(grid"},
      {"grid(grid.hline(start: 2, end: 1))", "error: line cannot end before it starts @ grid.hline(start"},
      {"grid(rows: 2, grid.hline(y: 3))", "error: cannot place horizontal line at invalid row 3 @ grid.hline(y: 3)"},
      {"grid(rows: 2, grid.hline(y: 2, position: bottom))",
       "error: cannot place horizontal line at the 'bottom' position of the bottom border (y = 2) | set the line's "
       "position to 'top' or place it at a smaller 'y' index @ grid.hline(y: 2,"},
      {"grid(columns: 2, grid.vline(x: 3))",
       "error: cannot place vertical line at invalid column 3 @ grid.vline(x: 3)"},
      {"grid(columns: 2, grid.vline(x: 2, position: end))",
       "error: cannot place vertical line at the 'end' position of the end border (x = 2) | set the line's position "
       "to 'start' or place it at a smaller 'x' index @ grid.vline(x: 2,"},
      // The horizontal lines are checked before the vertical ones, all after the cells.
      {"grid(grid.vline(x: 5), grid.hline(y: 5))", "error: cannot place horizontal line at invalid row 5 @ grid.hline(y: 5)"},
      // The other family's elements are refused by name, and headers and footers do not nest.
      {"table(grid.cell[a])",
       "error: cannot use `grid.cell` as a table cell; use `table.cell` instead @ grid.cell[a]"},
      {"table(grid.vline())", "error: cannot use `grid.vline` as a table line; use `table.vline` instead @ grid.vline()"},
      {"grid(table.header[a])",
       "error: cannot use `table.header` as a grid header; use `grid.header` instead @ table.header[a]"},
      {"grid(grid.header(table.header[a]))",
       "error: cannot place a table header within another header or footer @ table.header[a]"},
      {"grid(grid.header(grid.footer[a]))",
       "error: cannot place a grid footer within another footer or header @ grid.footer[a]"},
      // Field values out of range.
      {"grid(columns: 0)", "error: number must be positive @ 0"},
      {"grid(grid.cell(x: -1)[a])", "error: number must be at least zero @ -1"},
      {"grid(grid.cell(colspan: 0)[a])", "error: number must be positive @ 0"},
      {"grid(grid.hline(position: horizon))", "error: expected `top` or `bottom`, found horizon @ horizon"},
      {"grid(grid.vline(position: top))", "error: expected `start`, `left`, `right`, or `end`, found top @ top"},
  };
  check_all(cases);
}

// Sizes taken from a document are refused before anything that large is allocated.
TEST(GridResolveTest, HugePositionsAndSpansAreRefusedWithoutAllocating) {
  const Case cases[] = {
      {"grid(grid.cell(y: 10000000000)[a])", "error: cell position too large @ grid.cell(y: 100"},
      {"grid(grid.cell(rowspan: 10000000000)[a])", "error: cell position too large @ grid.cell(rowspa"},
      {"grid(columns: 4, grid.cell(x: 1, rowspan: 9223372036854775807)[a])",
       "error: cell would span an exceedingly large position | try reducing the cell's rowspan or colspan "
       "@ grid.cell(x: 1, "},
      {"grid(columns: 2, grid.cell(x: 1, rowspan: 9223372036854775807)[a])",
       "error: cell position too large @ grid.cell(x: 1, "},
      {"grid(columns: 4, grid.cell(x: 3, y: 4611686018427387904)[a])", "error: cell position too large @ grid.cell(x: 3, "},
      {"grid(columns: 2, grid.cell(y: 9223372036854775807)[a])", "error: cell position too large @ grid.cell(y: 922"},
      {"grid(grid.header(grid.cell(y: 20000000)[a]))", "error: cell position too large @ grid.cell(y: 200"},
      {"grid(columns: 100000000)", "error: too many tracks were specified @ 100000000"},
      // The bound holds for all slots together, far below what would exhaust memory.
      {"grid(columns: 300000)", "error: too many tracks were specified @ 300000"},
      {"grid(columns: 1000, rows: 1000)", "error: too many rows were specified @ grid(columns: 10"},
      {"grid(columns: 600, grid.cell(y: 500)[a])", "error: cell position too large @ grid.cell(y: 500"},
  };
  check_all(cases);
}

// ---- in the flow of a document -------------------------------------------------------------

// What a page shows, at absolute positions: the test paragraph's lines ("L x,y w") and the
// rectangles and lines drawn ("R x,y wxh", "- x,y thickness" or "| x,y thickness" for a
// horizontal or vertical line), in drawing order.
void collect(const Frame& frame, Point at, std::vector<std::string>& out) {
  auto num = [](Abs v) {
    std::string s = std::to_string(std::round(v.pt.get() * 100) / 100);
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s;
  };
  for (const FrameEntry& e : frame.items()) {
    const Point p = at + e.pos;
    const std::string pos = num(p.x) + "," + num(p.y);
    if (e.item.kind() == FrameItemKind::Group) {
      collect(e.item.as_group().frame, p, out);
    } else if (e.item.kind() == FrameItemKind::Meta && !e.item.size().x.is_zero()) {
      out.push_back("L " + pos + " " + num(e.item.size().x));
    } else if (const Shape* shape = frame_item_shape(e.item)) {
      if (shape->geometry.kind() == GeometryKind::Rect) {
        const Size size = shape->geometry.as_rect();
        out.push_back("R " + pos + " " + num(size.x) + "x" + num(size.y));
      } else if (shape->stroke) {
        const bool vertical = shape->geometry.as_line().x.is_zero();
        out.push_back(std::string(vertical ? "| " : "- ") + pos + " " + num(shape->stroke->thickness));
      }
    }
  }
}

// Every page's items as a line, pages separated by newlines; or "error: MESSAGE".
std::string page_items(std::string_view markup, bool lines_too = true) {
  Laying l;
  auto doc = l.document(markup);
  if (!doc) return "error: " + doc.error()[0].message.str();
  std::string out;
  for (const Frame& page : document_frames(*doc)) {
    std::vector<std::string> items;
    collect(page, Point{}, items);
    std::string line;
    for (const std::string& item : items) {
      if (!lines_too && (item[0] == '-' || item[0] == '|')) continue;
      line += (line.empty() ? "" : " | ") + item;
    }
    out += line + "\n";
  }
  return out;
}

constexpr std::string_view kPage = "#set page(width: 200pt, height: 100pt, margin: 10pt)\n";

TEST(GridFlowTest, GridsAndTablesLayOutTheirCellsInTheFlow) {
  // Beside each other in measured columns, followed by the paragraph after the grid.
  EXPECT_EQ(page_items(std::string(kPage) + "#grid(columns: (auto, 1fr), [AA], [BBB])\nafter"),
            "L 10,10 10 | L 20,10 15 | L 10,37.2 25\n");
  // A table pads its cells by 5pt and strokes them; a grid does neither.
  EXPECT_EQ(page_items(std::string(kPage) + "#table(columns: (50pt, 50pt), [AA], [BBB])", false),
            "L 15,15 10 | L 65,15 15\n");
  EXPECT_EQ(page_items(std::string(kPage) + "#grid(columns: (50pt, 50pt), inset: 2pt, [AA], [BBB])", false),
            "L 12,12 10 | L 62,12 15\n");
  // The table's default stroke: the two horizontal and three vertical borders of two cells.
  const std::string stroked = " | " + page_items(std::string(kPage) + "#table(columns: (50pt, 50pt), [AA], [BBB])");
  std::size_t drawn = 0;
  for (const char* kind : {" | - ", " | | "}) {
    for (std::size_t at = 0; (at = stroked.find(kind, at)) != std::string::npos; ++at) ++drawn;
  }
  EXPECT_EQ(drawn, 5u) << stroked;
  // The inset folds over the set rules and the table's default: only the left side changes.
  EXPECT_EQ(page_items(std::string(kPage) + "#set table(inset: (left: 1pt))\n#table(columns: (50pt, 50pt), [AA], [BBB])",
                       false),
            "L 11,15 10 | L 61,15 15\n");
  // The stroke folds too: a later thickness keeps an earlier paint.
  Laying l;
  const std::string folded = l.pages(std::string(kPage) + "#set table(stroke: red)\n#set table(stroke: 2pt)\n#table([A])");
  EXPECT_NE(folded.find("FixedStroke(rgb(\"#ff4136\"), 2pt)"), std::string::npos) << folded;
  // Set rules reach the fields; a fill paints every cell.
  EXPECT_EQ(page_items(std::string(kPage) + "#set grid(columns: (30pt, 30pt), fill: red)\n#grid([A], [B])", false),
            "R 10,10 30x14 | R 40,10 30x14 | L 10,10 5 | L 40,10 5\n");
}

// A cell measured for its row's height is kept for the row's layout only where that height
// changes nothing: beside a taller cell a top-aligned cell stays at the top, while a cell
// aligned to the bottom, one stretched by fractional spacing and one laid out again in a
// narrower column are placed as laying them out at the row's height places them.
TEST(GridFlowTest, MeasuredCellsKeepTheirPlaceInTheRow) {
  const std::string grid = "#grid(columns: 4, column-gutter: 5pt, block(height: 40pt), ";
  EXPECT_EQ(page_items(std::string(kPage) + grid + "[B], align(bottom)[C], [D])", false),
            "L 15,10 5 | L 25,36 5 | L 35,10 5\n");
  // Fractional spacing takes all the room there is: the row fills the page.
  EXPECT_EQ(page_items(std::string(kPage) + "#grid(columns: 2, column-gutter: 5pt, block(height: 40pt), [D #v(1fr) E])",
                       false),
            "L 15,10 5 | L 15,76 5\n");
  // Rows after rows: each keeps the frames measured for it, none of another row's.
  EXPECT_EQ(page_items(std::string(kPage) + "#grid(columns: 2, [A], [BB BB], [CCC], [D])", false),
            "L 10,10 5 | L 25,10 25 | L 10,24 15 | L 25,24 5\n");
}

// A cell's inset is the grid's to give, as a block gives its own: the padded content is laid
// out at the row's height less the inset, so aligned and placed content reaches the bottom of
// the row (5pt above its rule), with a padded grid as with a table and in a rowspan too.
TEST(GridFlowTest, PaddedCellsFillTheirRow) {
  struct Case {
    const char* grid;
    const char* expected;
  };
  const Case cases[] = {
      {"#table(columns: 2, block(height: 40pt), align(bottom)[C])", "L 25,41 5\n"},
      {"#table(columns: 2, block(height: 40pt), align(horizon)[C])", "L 25,28 5\n"},
      {"#table(columns: (auto, 20pt), block(height: 40pt), place(bottom)[P])", "L 25,41 5\n"},
      {"#grid(columns: 2, inset: 5pt, block(height: 40pt), align(bottom)[C])", "L 25,41 5\n"},
      {"#table(columns: 2, table.cell(rowspan: 2, align(bottom)[C]), block(height: 15pt), block(height: 15pt))",
       "L 15,41 5\n"},
      // The cell's own alignment and the default top stay as they were.
      {"#table(columns: 2, block(height: 40pt), table.cell(align: bottom)[C])", "L 25,41 5\n"},
      {"#table(columns: 2, block(height: 40pt), [C])", "L 25,15 5\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grid);
    EXPECT_EQ(page_items(std::string(kPage) + c.grid, false), c.expected);
  }
}

TEST(GridFlowTest, ResolutionErrorsStopTheDocument) {
  EXPECT_EQ(page_items("#grid(columns: 2, grid.cell(x: 5)[a])"), "error: cell could not be placed at invalid column 5");
}

// Ten rows of 20pt under a header and over a footer, on pages with 80pt of room: the header
// and footer on every page, two rows between them.
TEST(GridFlowTest, HeaderAndFooterRepeatOnEveryPage) {
  const std::string rows = "..range(10).map(i => block(breakable: false, height: 20pt)[r])";
  const std::string out = page_items(std::string(kPage) + "#table(inset: 0pt, stroke: none, table.header([HH]), " +
                                     rows + ", table.footer([FFF]))");
  const std::string page = "L 10,10 10 | L 10,24 5 | L 10,44 5 | L 10,64 15\n";
  std::string expected;
  for (int i = 0; i < 5; ++i) expected += page;
  EXPECT_EQ(out, expected);
  // Without repetition the header opens only the first page and the footer closes the last.
  const std::string once = page_items(std::string(kPage) +
                                      "#table(inset: 0pt, stroke: none, table.header(repeat: false, [HH]), " + rows +
                                      ", table.footer(repeat: false, [FFF]))");
  EXPECT_EQ(once, "L 10,10 10 | L 10,24 5 | L 10,44 5 | L 10,64 5\n"
                  "L 10,10 5 | L 10,30 5 | L 10,50 5 | L 10,70 5\n"
                  "L 10,10 5 | L 10,30 5 | L 10,50 5 | L 10,70 15\n");
}

TEST(GridFlowTest, AutoRowSplitsOverPages) {
  // 15 lines 21.15pt apart: four to a page of 80pt.
  const std::string out = page_items(std::string(kPage) + "#grid([" + std::string(150, 'a') + "])");
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 4) << out;
  EXPECT_EQ(out.substr(0, out.find('\n')), "L 10,10 50 | L 10,31.15 50 | L 10,52.3 50 | L 10,73.45 50");
}

TEST(GridFlowTest, UnbreakableRowspanMovesToTheNextPage) {
  // A 50pt row, then a cell over three 20pt rows that may not break: 60pt do not fit under
  // the first row, so all three rows go to the second page together.
  const std::string out = page_items(std::string(kPage) +
                                     "#grid(columns: 2, rows: (auto, 20pt), block(breakable: false, height: 50pt)[x], [], "
                                     "grid.cell(rowspan: 3, breakable: false)[S], [a], [b], [c])");
  EXPECT_EQ(out, "L 10,10 5\nL 15,10 5 | L 15,30 5 | L 10,10 5 | L 15,50 5\n");
}

TEST(GridFlowTest, FilledRowspanContinuesOverPages) {
  // A red cell over six rows of 30pt beside them: 60pt of it on the first two pages, the
  // rest on the third; its body stands on the first page only.
  const std::string out =
      page_items(std::string(kPage) + "#grid(columns: (20pt, 20pt), grid.cell(rowspan: 6, fill: red)[S], " +
                 "..range(6).map(i => block(breakable: false, height: 30pt)[r]))");
  EXPECT_EQ(out,
            "R 10,10 20x60 | L 30,10 5 | L 30,40 5 | L 10,10 5\n"
            "R 10,10 20x60 | L 30,10 5 | L 30,40 5\n"
            "R 10,10 20x60 | L 30,10 5 | L 30,40 5\n");
}

// The strokes at row borders over pages: the grid's top border repeats at the top of every
// page, every page but the last closes with the grid's bottom border, and below a repeated
// header the header's bottom stroke wins over the top stroke of the row that follows it there.
TEST(GridFlowTest, RowBorderStrokesOverPages) {
  const std::string out = page_items(
      std::string(kPage) +
      "#table(inset: 0pt, stroke: (x, y) => (x: none, top: if y == 0 { 2pt } else { 0.5pt },\n"
      "  bottom: if y == 0 { 3pt } else if y == 5 { 4pt } else { 0.5pt }), table.header([H]),\n"
      "  ..range(5).map(i => block(breakable: false, height: 30pt)[r]))");
  std::string lines;
  for (std::size_t at = 0; at < out.size();) {
    const std::size_t end = out.find('\n', at);
    std::string page;
    for (std::size_t i = at; i < end;) {
      const std::size_t next = std::min(out.find(" | ", i), end);
      if (out.compare(i, 2, "- ") == 0) page += (page.empty() ? "" : " ") + out.substr(i + 2, next - i - 2);
      i = next == end ? end : next + 3;
    }
    lines += page + "\n";
    at = end + 1;
  }
  // Page 1: the top border, under the header the next row's top (no rows were skipped), the
  // border between the rows, and the grid's bottom border. Page 2: the header repeated, its
  // own bottom stroke under it. Page 3 ends with the last row's own bottom stroke. Thinner
  // lines are drawn first.
  EXPECT_EQ(lines,
            "9.75,24 0.5 9.75,54 0.5 9,10 2 8,84 4\n"
            "9.75,54 0.5 9,10 2 8.5,24 3 8,84 4\n"
            "9,10 2 8.5,24 3 8,54 4\n");
}

// Rows that fit on no page, and headers and footers that leave no room (heights chosen so that
// sums of them are not exact in floating point): each ends after a bounded number of pages,
// with the content overflowing instead of empty pages pushed for ever.
TEST(GridFlowTest, RowsThatFitNowhereEndTheDocument) {
  const struct {
    std::string_view markup;
    std::size_t at_most_pages;
  } cases[] = {
      {"#grid(grid.header(block(height: 1.4pt)), grid.cell(breakable: false, block(breakable: false, "
       "height: 95.1pt)), [a], grid.footer(block(height: 1.8pt)))",
       3},
      {"#grid(grid.header(block(breakable: false, height: 50.3pt)), ..range(3).map(i => [r]), "
       "grid.footer(block(breakable: false, height: 40.1pt)))",
       5},
      {"#grid(grid.header(block(breakable: false, height: 90pt)), [a], grid.footer(block(breakable: false, "
       "height: 90pt)))",
       3},
      {"#grid(rows: (1fr, 100pt, 1fr), [a], [b], [c])", 3},
      {"#grid(grid.cell(rowspan: 3, breakable: false)[s], block(breakable: false, height: 70.7pt), "
       "block(breakable: false, height: 70.7pt), block(breakable: false, height: 0.1pt))",
       3},
  };
  for (const auto& c : cases) {
    const std::string out = page_items(std::string(kPage) + std::string(c.markup));
    EXPECT_FALSE(out.starts_with("error")) << out;
    const auto pages = static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n'));
    EXPECT_GE(pages, 1u) << c.markup;
    EXPECT_LE(pages, c.at_most_pages) << c.markup << "\n" << out;
  }
}

// Where no later region gives more room, a row that does not fit overflows at its natural
// height: the rows after it and a repeated footer stand below it, not over it.
TEST(GridFlowTest, RowsThatDoNotFitOverflowBelowEachOther) {
  Laying l;
  auto out = l.fragment("#grid([a], [bb], [ccc], [dddd])", Regions::one(Size::of(100, 20), Axes<bool>{false, false}));
  ASSERT_TRUE(out.has_value());
  ASSERT_EQ(out->size(), 1u);
  std::vector<std::string> items;
  collect(out->front(), Point{}, items);
  EXPECT_EQ(items, (std::vector<std::string>{"L 0,0 5", "L 0,14 10", "L 0,28 15", "L 0,42 20"}));
  // A header and a footer that leave a page no room: each page still shows its row between
  // them.
  EXPECT_EQ(page_items(std::string(kPage) + "#grid(grid.header(block(breakable: false, height: 50pt)[HH]), [a], "
                                            "[bb], grid.footer(block(breakable: false, height: 50pt)[FFF]))"),
            "L 10,10 10 | L 10,60 15\n"
            "L 10,10 10 | L 10,60 5 | L 10,74 15\n"
            "L 10,10 10 | L 10,60 10 | L 10,74 15\n");
}

// Grids nested in cells are laid out about three times per enclosing level (measured, then
// laid out): beyond ten levels the nesting is refused instead of taking hours.
TEST(GridFlowTest, DeeplyNestedGridsAreRefused) {
  const std::string nest = "#let f(n) = if n == 0 [x] else { grid(f(n - 1)) }\n";
  EXPECT_EQ(page_items(std::string(kPage) + nest + "#f(4)"), "L 10,10 5\n");
  EXPECT_EQ(page_items(std::string(kPage) + nest + "#f(11)"), "error: maximum grid nesting depth exceeded");
  EXPECT_EQ(page_items(std::string(kPage) + nest + "#f(60)"), "error: maximum grid nesting depth exceeded");
}

TEST(TableLocalNameTest, TwoLetterCodesAndTheGreekAndUkrainianAliases) {
  EXPECT_EQ(table_local_name("de"), "Tabelle");
  EXPECT_EQ(table_local_name("gr"), "Πίνακας");
  EXPECT_EQ(table_local_name("el"), "Πίνακας");
  EXPECT_EQ(table_local_name("ua"), "Таблиця");
  EXPECT_EQ(table_local_name("uk"), "Таблиця");
  EXPECT_EQ(table_local_name("zh"), "表");
  EXPECT_EQ(table_local_name("deu"), "Table");
  EXPECT_EQ(table_local_name("xx"), "Table");
  EXPECT_EQ(table_local_name(""), "Table");
}

}  // namespace
}  // namespace zarvo::layout_test
