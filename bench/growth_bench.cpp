// Work that should grow in step with the document, compiled cold at two sizes each, so that
// growth faster than the work shows as a time per item that rises with the size:
// - state update/read pairs: one state updated and read once per paragraph;
// - table cells: a five-column table of one short number per cell (the figure to compare a cell
//   with is a paragraph of its text).
// The compile runs on threads of its own: the CPU figures are the whole process's, which a
// loaded machine disturbs less than the wall times; `per_item` is CPU time per pair or cell.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "zarvo/driver/compile.h"
#include "zarvo/driver/engine_setup.h"
#include "zarvo/driver/memory_world.h"
#include "zarvo/text/font_set.h"
#include "zarvo/text/par_layout.h"
#include "zarvo/utils/memo.h"
#include "zarvo/utils/reclaim.h"

namespace {

using namespace zarvo;

std::string state_document(std::int64_t pairs) {
  return "#let s = state(\"n\", 0)\n#for i in range(" + std::to_string(pairs) +
         ") {\n  s.update(n => n + 1)\n  context s.get()\n  parbreak()\n}\n";
}

std::string table_document(std::int64_t cells) {
  return "#table(columns: 5, ..range(" + std::to_string(cells) + ").map(i => [#i]))\n";
}

// The same numbers as paragraphs of their own: what the cells' text costs without a table.
std::string paragraphs_document(std::int64_t count) {
  return "#for i in range(" + std::to_string(count) + ") [#i\n\n]\n";
}

std::shared_ptr<const FontSet> fonts() {
  static const std::shared_ptr<const FontSet> set = [] {
    auto s = std::make_shared<FontSet>();
    (void)s->add_dir("/usr/share/fonts/opentype/linux-libertine");
    return std::shared_ptr<const FontSet>(std::move(s));
  }();
  return set;
}

void compile_cold(benchmark::State& state, const std::string& source) {
  install_engine();
  std::size_t pages = 0;
  for (auto _ : state) {
    state.PauseTiming();
    memo_evict(0);
    forget_paragraphs_laid_out_ahead();
    drain_dropped();
    MemoryWorld world;
    world.add_file("/main.zvo", Bytes::copy_of(source));
    world.set_fonts(fonts());
    Tracer tracer;
    state.ResumeTiming();
    auto doc = compile(world, tracer, CompileOptions{});
    if (!doc) {
      state.SkipWithError("the document did not compile");
      return;
    }
    pages = doc->paged.pages.size();
    benchmark::DoNotOptimize(doc);
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["per_item"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

void BM_StatePairs(benchmark::State& state) { compile_cold(state, state_document(state.range(0))); }
void BM_TableCells(benchmark::State& state) { compile_cold(state, table_document(state.range(0))); }
void BM_SameAsParagraphs(benchmark::State& state) { compile_cold(state, paragraphs_document(state.range(0))); }

BENCHMARK(BM_StatePairs)->Arg(3000)->Arg(6000)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();
BENCHMARK(BM_TableCells)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();
BENCHMARK(BM_SameAsParagraphs)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();

}  // namespace
