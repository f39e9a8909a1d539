// Where a grid or a table enters layout: the element's children are resolved into a cell grid
// under the element's styles, and the cell grid is laid out by the grid layouter. Grids and
// tables share one routine; they differ only in how their children are resolved and in the
// name their errors' trace gives.

#include <string_view>

#include "zarvo/layout/grid/grid_elems.h"
#include "zarvo/layout/grid_layout.h"
#include "zarvo/layout/layout_content.h"
#include "zarvo/model/table.h"
#include "zarvo/syntax/source.h"

namespace zarvo {

namespace {

// Whether the error's span lies inside the element's own source text, looked up in the
// element's file (an error in another file, or one without a span, never does).
bool lies_inside(const std::optional<syntax::SourceFile>& source, const std::optional<syntax::ByteRange>& range,
                 Span at, Span span) {
  if (span.is_detached() || span.id() != at.id()) return false;
  if (span == at) return true;
  if (!source || !range) return true;  // nothing to compare with: taken as the element's own
  const std::optional<syntax::ByteRange> inner = source->range(span);
  return inner && inner->start >= range->start && inner->end <= range->end;
}

// Resolution errors raised outside the element's own text (a per-cell function defined in
// another file, say) get one trace point naming the element at its span.
DiagList with_element_trace(DiagList errors, Engine& engine, Span at, std::string_view name) {
  if (at.is_detached()) return errors;
  std::optional<syntax::SourceFile> source;
  std::optional<syntax::ByteRange> range;
  if (engine.world && at.id()) {
    if (auto file = world_source_tracked(*engine.world, *at.id())) {
      range = file->range(at);
      source = std::move(*file);
    }
  }
  Diagnostic* diags = errors.data_mut();
  for (std::size_t i = 0; i < errors.size(); ++i) {
    if (!lies_inside(source, range, at, diags[i].span)) diags[i].trace.push_back(TracePoint{at, Str(name)});
  }
  return errors;
}

SourceResult<Fragment> layout_container(Engine& engine, const Content& element, const StyleChain& styles,
                                        const Regions& regions, CellGridResolution resolve, std::string_view name) {
  auto grid = resolve(element, &engine, styles);
  if (!grid) return std::unexpected(with_element_trace(std::move(grid.error()), engine, element.span(), name));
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
