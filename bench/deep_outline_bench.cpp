// A cold compile of an outline many levels deep (the last item of each level holding the next
// one): its time, and the paragraph layouts the flow asks for ("par_layouts"). A paragraph is
// laid out in its row and once for the widths of each list around it at most; a figure far
// past paragraphs × levels means some level is laid out again for every level above it.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>

#include "zarvo/driver/compile.h"
#include "zarvo/driver/engine_setup.h"
#include "zarvo/driver/memory_world.h"
#include "zarvo/layout/par_hook.h"
#include "zarvo/text/font_set.h"
#include "zarvo/text/par_layout.h"
#include "zarvo/utils/memo.h"

namespace {

using namespace zarvo;

std::atomic<std::size_t> g_par_layouts{0};
SourceResult<Fragment> counted_lines(Engine& engine, const Content& par, const StyleChain& styles, bool consecutive,
                                     Size base, bool expand_x) {
  g_par_layouts.fetch_add(1, std::memory_order_relaxed);
  return layout_par(par, engine, styles, consecutive ? Consecutive::Yes : Consecutive::No, base,
                    expand_x ? ExpandWidth::Yes : ExpandWidth::No);
}

std::string outline_source(int levels, int items, int words) {
  std::string s = "Before.\n\n";
  for (int level = 0; level < levels; ++level) {
    for (int i = 0; i < items; ++i) {
      s += std::string(2 * level, ' ') + "- ";
      for (int w = 0; w < words; ++w) s += i + 1 == items ? "deep " : "word ";
      s += "\n";
    }
  }
  return s + "\nAfter.\n";
}

std::shared_ptr<const FontSet> fonts() {
  static const std::shared_ptr<const FontSet> set = [] {
    auto s = std::make_shared<FontSet>();
    (void)s->add_dir("/usr/share/fonts/opentype/linux-libertine");
    return std::shared_ptr<const FontSet>(std::move(s));
  }();
  return set;
}

// Levels × words a level, three items a level.
void BM_DeepOutline(benchmark::State& state) {
  install_engine();
  register_par_layout(&counted_lines);
  const std::string source = outline_source(static_cast<int>(state.range(0)), 3, static_cast<int>(state.range(1)));
  std::size_t layouts = 0;
  for (auto _ : state) {
    state.PauseTiming();
    forget_layouts();
    g_par_layouts = 0;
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
    layouts = g_par_layouts.load();
    benchmark::DoNotOptimize(doc);
  }
  forget_layouts();
  state.counters["par_layouts"] = static_cast<double>(layouts);
  state.counters["paragraphs"] = static_cast<double>(3 * state.range(0) + 2);
}
BENCHMARK(BM_DeepOutline)->Args({4, 30})->Args({8, 30})->Args({12, 30})->Args({12, 40})
    ->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();

}  // namespace

