// The grid layouter on a long table of cells spanning two rows each, over as many pages as it
// needs: the first column holds the rowspans, the second one cell per row. The time per
// rowspan should stay about the same from 50 to 400 rowspans (linear growth), since a rowspan
// is laid out once its last row is placed and only the pending ones are visited per row.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "zarvo/eval/eval.h"
#include "zarvo/layout/elements/layout_elems.h"
#include "zarvo/layout/grid/cell_grid.h"
#include "zarvo/layout/grid_layout.h"
#include "zarvo/layout/layout_content.h"
#include "zarvo/syntax/file_id.h"

namespace {

using namespace zarvo;

Content block_content(std::string_view markup) {
  static const FileId id = *syntax::file_id_new(std::nullopt, syntax::project_path_new("/grid.zvo"));
  Route root;
  Engine engine{nullptr, &root};
  auto v = eval_string(engine, markup, EvalMode::Markup, nullptr, Span::detached(), id);
  return v && v->is(Tag::Content) ? v->as_content() : content_empty();
}

CellGrid rowspan_table(std::size_t rowspans) {
  const Content tall = block_content("#block(width: 20pt, height: 30pt)");
  const Content line = block_content("#block(width: 40pt, height: 12pt)");
  std::vector<GridEntry> entries;
  entries.reserve(rowspans * 4);
  for (std::size_t i = 0; i < rowspans; ++i) {
    ResolvedCell span_cell;
    span_cell.body = tall;
    span_cell.rowspan = 2;
    span_cell.fill = Paint();
    const std::size_t first = entries.size();
    entries.emplace_back(std::move(span_cell));
    ResolvedCell a;
    a.body = line;
    entries.emplace_back(std::move(a));
    entries.push_back(GridEntry::merged(first));
    ResolvedCell b;
    b.body = line;
    entries.emplace_back(std::move(b));
  }
  const std::vector<Sizing> cols{SizingAuto{}, SizingAuto{}};
  const std::vector<Sizing> rows{SizingAuto{}};
  return cell_grid_new(TrackPair{cols, rows}, TrackPair{{}, {}}, {}, {}, std::nullopt, std::nullopt,
                       std::move(entries));
}

void layout_rowspans(benchmark::State& state) {
  install_layout_elements();
  install_layout_engine();
  const std::size_t count = static_cast<std::size_t>(state.range(0));
  const CellGrid grid = rowspan_table(count);
  const Regions pages = Regions::repeat(Size::of(300, 500), Axes<bool>{false, false});
  std::size_t frames = 0;
  for (auto _ : state) {
    Route root;
    Engine engine{nullptr, &root};
    auto out = layout_cell_grid(engine, grid, StyleChain{}, pages, Span::detached());
    if (!out) {
      state.SkipWithError(out.error()[0].message.str().c_str());
      return;
    }
    frames = out->size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["pages"] = static_cast<double>(frames);
  state.counters["per_rowspan"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
  state.SetComplexityN(static_cast<benchmark::IterationCount>(count));
}
BENCHMARK(layout_rowspans)->Arg(50)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
