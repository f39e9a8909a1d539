// Realization of the print document of a whole novel: the generator's markup for about
// 100,000 words is evaluated once, then realized into pages, paragraphs and block spacing with
// every show rule applied, as each layout attempt does. Reports the time of one realization
// and the style lookups per second; `evaluate_novel_for_realize` gives the evaluation of the
// same document beside it, which realization must undercut.
#include <benchmark/benchmark.h>

#include <string>

#include "novel.h"
#include "print_standins.h"
#include "zarvo/eval/eval.h"
#include "zarvo/layout/elements/layout_elems.h"
#include "zarvo/realize/realize.h"
#include "zarvo/syntax/file_id.h"

namespace {

using namespace zarvo;

struct NovelDocument {
  std::string markup;
  Scope scope = standins();
  FileId id = *syntax::file_id_new(std::nullopt, syntax::project_path_new("/book.zvo"));
  NovelDocument() {
    install_layout_elements();
    const folivra::bench::NovelBook novel;
    markup = folivra::generate_book_markup(novel.request(), folivra::ImageHelpers{}).markup;
  }
  SourceResult<Value> evaluate() const {
    Route root;
    Engine engine{nullptr, &root};
    return eval_string(engine, markup, EvalMode::Markup, &scope, Span::detached(), id);
  }
};

const NovelDocument& document() {
  static const NovelDocument doc;
  return doc;
}

void evaluate_novel_for_realize(benchmark::State& state) {
  for (auto _ : state) {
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
  auto evaluated = document().evaluate();
  if (!evaluated) {
    state.SkipWithError(evaluated.error()[0].message.str().c_str());
    return;
  }
  const Content content = evaluated->as_content();
  std::uint64_t lookups = 0;
  for (auto _ : state) {
    Route root;
    Tracer tracer;
    Engine engine{nullptr, &root};
    engine.tracer.emplace(tracer);
    RealizeArenas arenas;
    const StyleChain styles;
    const std::uint64_t before = style_lookups_on_thread;
    auto realized = realize_root(engine, arenas, content, styles);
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
