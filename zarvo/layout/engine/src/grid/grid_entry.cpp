// Where a grid or a table enters layout: the element's children are resolved into a cell grid
// under the element's styles, and the cell grid is laid out by the grid layouter. Grids and
// tables share one routine; they differ only in how their children are resolved and in the
// name their errors' trace gives.

#include <string_view>

#include "zarvo/layout/grid/grid_elems.h"
#include "zarvo/layout/grid_layout.h"
#include "zarvo/layout/layout_content.h"
#include "zarvo/model/table.h"
#include "zarvo/foundations/span_within.h"

namespace zarvo {

namespace {

SourceResult<Fragment> layout_container(Engine& engine, const Content& element, const StyleChain& styles,
                                        const Regions& regions, CellGridResolution resolve, std::string_view name) {
  auto grid = resolve(element, &engine, styles);
  if (!grid) {
    // Resolution errors raised outside the element's own text (a per-cell function defined in
    // another file, say) get one trace point naming the element at its span.
    DiagList errors = std::move(grid.error());
    errors_trace_outside(&engine, errors, element.span(), name);
    return std::unexpected(std::move(errors));
  }
  return layout_cell_grid(engine, *grid, styles, regions, element.span());
}

SourceResult<Fragment> grid_layout(Engine& engine, const Content& element, const StyleChain& styles,
                                   const Regions& regions) {
  return layout_container(engine, element, styles, regions, &resolve_grid_cells, "grid");
}

SourceResult<Fragment> table_layout(Engine& engine, const Content& element, const StyleChain& styles,
                                    const Regions& regions) {
  return layout_container(engine, element, styles, regions, &resolve_table_cells, "table");
}

}  // namespace

SourceResult<Fragment> layout_grid_container(Engine& engine, const Content& element, const StyleChain& styles,
                                             const Regions& regions, CellGridResolution resolve,
                                             std::string_view name) {
  return layout_container(engine, element, styles, regions, resolve, name);
}

void install_grid_layouts() noexcept {
  register_regions_layout(GridElem::kElem, &grid_layout);
  register_regions_layout(TableElem::kElem, &table_layout);
}

}  // namespace zarvo
