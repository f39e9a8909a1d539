#pragma once

// Lays a resolved cell grid out into regions: the column widths are measured once for the
// whole grid, then the rows are placed top to bottom, region after region, with repeated
// headers and footers, rowspans, fills and lines. One soft frame per region used comes back.
//
// Grids and tables call it after resolving their children; lists and enumerations call it
// with a grid built from ready cells. The grid is borrowed for the call only. Measuring a
// cell never claims element locations: it lays the cell out with a locator chained to the
// engine's and thrown away afterwards, so the real layout of that cell gets the locations it
// would get without the measurement.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zarvo/foundations/diag.h"
#include "zarvo/foundations/styles.h"
#include "zarvo/layout/frame.h"
#include "zarvo/layout/regions.h"

namespace zarvo {

struct Engine;
struct CellGrid;
class Content;

// How many grid layouts (grids, tables, lists) may enclose a grid or a table. A grid measures
// its cells before laying them out, so each level of nesting multiplies the work by about three.
inline constexpr std::size_t kMaxGridNesting = 10;
// ... and a list: an outline pasted from a word processor reaches twelve levels. A list's
// label column is measured on its labels alone, so a level costs less than a grid's.
inline constexpr std::size_t kMaxListNesting = 12;

// What is laid out, for its bound of nesting.
enum class GridNesting : std::uint8_t { Grid, List };

// `span` is reported with the layouter's own errors ("cannot create grid with infinite
// width" / "... height", and "maximum grid nesting depth exceeded" beyond kMaxGridNesting or
// "maximum list nesting depth exceeded" beyond kMaxListNesting); errors of laying out cell
// bodies come back unchanged.
SourceResult<Fragment> layout_cell_grid(Engine& engine, const CellGrid& grid, const StyleChain& styles,
                                        const Regions& regions, Span span, GridNesting kind = GridNesting::Grid);

// Resolves a grid-like element's children into a cell grid under the element's styles.
using CellGridResolution = SourceResult<CellGrid> (*)(const Content& element, Engine* engine,
                                                      const StyleChain& styles);

// The layout of a grid-like element: its cell grid resolved with `resolve`, then laid out.
// Resolution errors raised outside the element's own source text get a trace point with
// `name` at the element's span; errors of the layout come back unchanged.
SourceResult<Fragment> layout_grid_container(Engine& engine, const Content& element, const StyleChain& styles,
                                             const Regions& regions, CellGridResolution resolve,
                                             std::string_view name);

// Registers the layouts of `grid` and `table`; the driver calls it once at start-up.
void install_grid_layouts() noexcept;

}  // namespace zarvo
