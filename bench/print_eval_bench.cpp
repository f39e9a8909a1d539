// Evaluation of the print document of a whole novel: the generator's markup for about 100,000
// words, from the page set-up and helper definitions through every chapter. Functions of the
// layout, text and introspection modules that this build does not have yet are bound to
// stand-ins that accept any arguments (set rules included) and give their body back, so the
// figure is the cost of evaluation itself.
#include <benchmark/benchmark.h>

#include <string>

#include "novel.h"
#include "print_standins.h"
#include "zarvo/eval/eval.h"
#include "zarvo/syntax/file_id.h"

namespace {

using namespace zarvo;

void evaluate_novel(benchmark::State& state) {
  const folivra::bench::NovelBook novel;
  const std::string markup = folivra::generate_book_markup(novel.request(), folivra::ImageHelpers{}).markup;
  const Scope scope = standins();
  const FileId id = *syntax::file_id_new(std::nullopt, syntax::project_path_new("/book.zvo"));
  for (auto _ : state) {
    Route root;
    Engine engine{nullptr, &root};
    auto result = eval_string(engine, markup, EvalMode::Markup, &scope, Span::detached(), id);
    if (!result) {
      state.SkipWithError(result.error()[0].message.str().c_str());
      break;
    }
    benchmark::DoNotOptimize(result);
  }
  state.counters["markup_bytes"] = static_cast<double>(markup.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * markup.size()));
}
BENCHMARK(evaluate_novel)->Unit(benchmark::kMillisecond);

}  // namespace
