// Realization of the print document of a whole novel: the generator's markup for about
// 100,000 words is evaluated once with the engine's library (in a world with the embedded fonts,
// which the drop caps measure with), then realized into pages, paragraphs and block spacing with
// every show rule applied, as the first layout attempt of an export does: every cache is emptied
// before each run. Reports the time of one realization and the style lookups per second;
// `evaluate_novel_for_realize` gives the evaluation of the same document beside it, which
// realization must undercut.
#include <benchmark/benchmark.h>

#include <string>

#include "commands/pdf/embedded_fonts.h"
#include "novel.h"
#include "zarvo/driver/engine_setup.h"
#include "zarvo/driver/memory_world.h"
#include "zarvo/eval/eval.h"
#include "zarvo/eval/tracer.h"
#include "zarvo/foundations/scope.h"
#include "zarvo/introspection/locator.h"
#include "zarvo/realize/realize.h"
#include "zarvo/utils/memo.h"

namespace {

using namespace zarvo;

struct NovelDocument {
  MemoryWorld world;
  NovelDocument() {
    install_engine();
    const folivra::bench::NovelBook novel;
    world.add_file("/main.zvo",
                   Bytes::copy_of(folivra::generate_book_markup(novel.request(), folivra::ImageHelpers{}).markup));
    world.set_fonts(folivra::embedded_font_set());
  }
  SourceResult<Content> evaluate() const {
    const Route root;
    Tracer tracer;
    Engine engine(&world, &root);
    engine.tracer.emplace(tracer);
    auto source = world_source_tracked(*engine.world, world.main());
    if (!source) return error_at(Span::detached(), std::string(source.error().view()));
    ZARVO_TRY(module, eval_source(engine, *source));
    return module_into_content(std::move(module));
  }
};

const NovelDocument& document() {
  static const NovelDocument doc;
  return doc;
}

void evaluate_novel_for_realize(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    memo_evict(0);
    state.ResumeTiming();
    auto result = document().evaluate();
    if (!result) {
      state.SkipWithError(result.error()[0].message.str().c_str());
      break;
    }
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(evaluate_novel_for_realize)->Unit(benchmark::kMillisecond);

void realize_novel(benchmark::State& state) {
  const auto evaluated = document().evaluate();
  if (!evaluated) {
    state.SkipWithError(evaluated.error()[0].message.str().c_str());
    return;
  }
  std::uint64_t lookups = 0;
  for (auto _ : state) {
    state.PauseTiming();
    memo_evict(0);
    state.ResumeTiming();
    const Route root;
    Tracer tracer;
    Locator locator;
    Engine engine(&document().world, &root);
    engine.tracer.emplace(tracer);
    engine.locator = &locator;
    RealizeArenas arenas;
    const StyleChain styles;
    const std::uint64_t before = style_lookups_on_thread;
    auto realized = realize_root(engine, arenas, *evaluated, styles);
    lookups += style_lookups_on_thread - before;
    if (!realized) {
      state.SkipWithError(realized.error()[0].message.str().c_str());
      break;
    }
    benchmark::DoNotOptimize(realized);
  }
  state.counters["lookups"] = benchmark::Counter(static_cast<double>(lookups), benchmark::Counter::kIsRate);
  state.counters["lookups_per_run"] =
      benchmark::Counter(static_cast<double>(lookups), benchmark::Counter::kAvgIterations);
}
BENCHMARK(realize_novel)->Unit(benchmark::kMillisecond);

}  // namespace
