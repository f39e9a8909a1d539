// Works generation: 1,000 citations of a 2,000-entry bibliography listed in full, formatted in
// one pass; then the same works asked for again (served by the memo), and a recompilation after
// an edit elsewhere in the document, which finds the works unchanged.

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "zarvo/driver/compile.h"
#include "zarvo/driver/memory_world.h"
#include "zarvo/eval/eval.h"
#include "zarvo/model/works.h"
#include "zarvo/text/font_set.h"
#include "zarvo/utils/memo.h"

namespace {

using namespace zarvo;

std::string make_bib(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    const std::string k = std::to_string(i);
    s += "@article{k" + k + ", author = {Author" + k + ", Alice and Writer" + k + ", Bob}, title = {On the Subject " +
         k + "}, journal = {Journal " + std::to_string(i % 50) + "}, volume = {" + std::to_string(i % 30 + 1) +
         "}, pages = {" + k + "--" + std::to_string(i + 10) + "}, year = {" + std::to_string(1950 + i % 70) +
         "}, doi = {10.1000/b." + k + "}}\n";
  }
  return s;
}

std::string make_main(std::size_t cites, std::size_t entries, std::string_view tail) {
  std::mt19937 rng(1);
  std::string s;
  for (std::size_t i = 0; i < cites; ++i) s += "Text @k" + std::to_string(rng() % entries) + ".\n";
  s += "#bibliography(\"refs.bib\", full: true)\n";
  s += tail;
  return s;
}

std::shared_ptr<const FontSet> fonts() {
  static const std::shared_ptr<const FontSet> set = [] {
    auto f = std::make_shared<FontSet>();
    (void)f->add_dir("/usr/share/fonts/opentype/linux-libertine");
    return std::shared_ptr<const FontSet>(std::move(f));
  }();
  return set;
}

struct Fixture {
  MemoryWorld world;
  Document doc;
  Fixture() {
    world.add_file("/main.zvo", Bytes::copy_of(make_main(1000, 2000, "")));
    world.add_file("/refs.bib", Bytes::copy_of(make_bib(2000)));
    world.set_fonts(fonts());
    Tracer tracer;
    auto out = compile(world, tracer);
    if (!out) std::abort();
    doc = std::move(*out);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// One generation from the settled index: the processor's pass and the content of every
// citation group and reference.
void BM_GenerateWorks(benchmark::State& state) {
  Fixture& f = fixture();
  Route route;
  Engine engine(&f.world, &route);
  for (auto _ : state) {
    state.PauseTiming();
    memo_evict(0);
    engine.introspector.emplace(*f.doc.introspector);
    state.ResumeTiming();
    WorksResult works = works_of_document(&engine);
    if (!works || (*works)->citations.size() != 1000) std::abort();
    benchmark::DoNotOptimize(works);
  }
}
BENCHMARK(BM_GenerateWorks)->Unit(benchmark::kMillisecond);

// The same index asked again: the memo answers without the processor.
void BM_WorksReused(benchmark::State& state) {
  Fixture& f = fixture();
  Route route;
  Engine engine(&f.world, &route);
  engine.introspector.emplace(*f.doc.introspector);
  (void)works_of_document(&engine);
  for (auto _ : state) {
    Engine again(&f.world, &route);
    again.introspector.emplace(*f.doc.introspector);
    benchmark::DoNotOptimize(works_of_document(&again));
  }
}
BENCHMARK(BM_WorksReused)->Unit(benchmark::kMillisecond);

// A whole recompilation after an edit that leaves citations and bibliography alone; the
// counter says how often the works were generated afresh (0: reused).
void BM_RecompileAfterEdit(benchmark::State& state) {
  Fixture& f = fixture();
  std::size_t round = 0;
  std::uint64_t misses_before = 0;
  const auto works_misses = [] {
    for (const MemoStats& s : memo_stats()) {
      if (s.name == "generate_works") return s.misses;
    }
    return std::uint64_t{0};
  };
  std::uint64_t fresh = 0;
  for (auto _ : state) {
    state.PauseTiming();
    f.world.add_file("/main.zvo", Bytes::copy_of(make_main(1000, 2000, "\nEdited " + std::to_string(++round) + ".\n")));
    misses_before = works_misses();
    state.ResumeTiming();
    Tracer tracer;
    auto out = compile(f.world, tracer);
    if (!out) std::abort();
    state.PauseTiming();
    fresh += works_misses() - misses_before;
    state.ResumeTiming();
  }
  state.counters["works_generated"] = static_cast<double>(fresh) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RecompileAfterEdit)->Unit(benchmark::kMillisecond);

}  // namespace
