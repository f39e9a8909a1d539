// How much of a compile's layout work is found done on other threads: the document of five
// chapters of forty paragraphs, each chapter a run of pages with headers and footers that
// query the document, compiled cold with the runs side by side and the flows' paragraphs laid
// out ahead each on and off. The counters give the hits and misses of the layout caches in each
// compile: with the runs side by side, the layout finds runs laid out (`layout_pages` hits) and
// bodies laid out (`layout_content` hits), and with the flows ahead, paragraphs (`layout_par`
// hits). How many are found depends on how the threads happen to run, which is why a benchmark
// reports it and no test asserts it.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <string_view>

#include "zarvo/driver/compile.h"
#include "zarvo/driver/engine_setup.h"
#include "zarvo/driver/memory_world.h"
#include "zarvo/layout/document_layout.h"
#include "zarvo/layout/par_hook.h"
#include "zarvo/text/font_set.h"
#include "zarvo/text/par_layout.h"
#include "zarvo/utils/memo.h"
#include "zarvo/utils/reclaim.h"

namespace {

using namespace zarvo;

std::string document() {
  std::string source =
      "#set page(width: 3in, height: 2in, numbering: \"1\",\n"
      "  header: context { let n = here().page(); [p#n of #counter(page).final().first() "
      "#metadata(\"head\") <head>]; if calc.rem(n, 5) == 0 [#metadata(\"extra\") <extra>] },\n"
      "  footer: context [#query(<head>).filter(h => h.location().page() < here().page()).len() "
      "#counter(heading).get().first()])\n";
  for (int c = 0; c < 5; ++c) {
    source += "#page[\n= Chapter " + std::to_string(c) + "\n";
    for (int p = 0; p < 40; ++p)
      source += "Paragraph " + std::to_string(p) + " of chapter " + std::to_string(c) + ", some words to fill.\n\n";
    source += "#context [extras: #query(<extra>).len()]\n]\n";
  }
  return source;
}

std::shared_ptr<const FontSet> fonts() {
  static const std::shared_ptr<const FontSet> set = [] {
    auto s = std::make_shared<FontSet>();
    (void)s->add_dir("/usr/share/fonts/opentype/linux-libertine");
    return std::shared_ptr<const FontSet>(std::move(s));
  }();
  return set;
}

std::pair<std::uint64_t, std::uint64_t> counts(std::string_view cache) {
  for (const MemoStats& m : memo_stats())
    if (m.name == cache) return {m.hits, m.misses};
  return {0, 0};
}

// One cold compile per iteration with the runs side by side and the flows' paragraph prefetch
// each on or off.
void compile_cold(benchmark::State& state, bool runs_ahead, bool flows_ahead) {
  install_engine();
  const std::string source = document();
  double page_hits = 0, content_hits = 0, par_hits = 0, par_misses = 0;
  for (auto _ : state) {
    state.PauseTiming();
    memo_evict(0);
    forget_paragraphs_laid_out_ahead();
    drain_dropped();
    lay_out_runs_side_by_side(runs_ahead);
    register_par_prefetch(flows_ahead ? &prefetch_paragraphs : nullptr);
    MemoryWorld world;
    world.add_file("/main.zvo", Bytes::copy_of(source));
    world.set_fonts(fonts());
    Tracer tracer;
    const auto page_before = counts("layout_pages");
    const auto content_before = counts("layout_content");
    const auto par_before = counts("layout_par");
    state.ResumeTiming();
    auto doc = compile(world, tracer, CompileOptions{});
    state.PauseTiming();
    if (!doc) {
      state.SkipWithError("the document did not compile");
      break;
    }
    page_hits += static_cast<double>(counts("layout_pages").first - page_before.first);
    content_hits += static_cast<double>(counts("layout_content").first - content_before.first);
    par_hits += static_cast<double>(counts("layout_par").first - par_before.first);
    par_misses += static_cast<double>(counts("layout_par").second - par_before.second);
    state.ResumeTiming();
  }
  lay_out_runs_side_by_side(true);
  register_par_prefetch(&prefetch_paragraphs);
  const auto per_compile = benchmark::Counter::kAvgIterations;
  state.counters["page_hits"] = benchmark::Counter(page_hits, per_compile);
  state.counters["content_hits"] = benchmark::Counter(content_hits, per_compile);
  state.counters["par_hits"] = benchmark::Counter(par_hits, per_compile);
  state.counters["par_misses"] = benchmark::Counter(par_misses, per_compile);
}

void BM_NoWorkAhead(benchmark::State& state) { compile_cold(state, false, false); }
void BM_RunsSideBySide(benchmark::State& state) { compile_cold(state, true, false); }
void BM_FlowsAhead(benchmark::State& state) { compile_cold(state, false, true); }
void BM_AllAhead(benchmark::State& state) { compile_cold(state, true, true); }

BENCHMARK(BM_NoWorkAhead)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RunsSideBySide)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FlowsAhead)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AllAhead)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
