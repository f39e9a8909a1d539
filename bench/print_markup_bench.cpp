// Generation of the print document for a whole novel (about 100,000 words in 30 chapters of
// editor HTML), and the page estimate over the same chapters.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "novel.h"
#include "print/page_estimate.h"

namespace {

using namespace folivra;

void generate_novel(benchmark::State& state) {
  const bench::NovelBook novel;
  std::size_t bytes = 0;
  for (auto _ : state) {
    GeneratedBook book = generate_book_markup(novel.request(), ImageHelpers{});
    bytes = book.markup.size();
    benchmark::DoNotOptimize(book);
  }
  state.counters["markup_bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(generate_novel)->Unit(benchmark::kMillisecond);

void estimate_novel(benchmark::State& state) {
  const std::vector<PdfChapter> chapters = bench::novel();
  for (auto _ : state) benchmark::DoNotOptimize(estimate_page_count(chapters, FrontMatter::Include));
}
BENCHMARK(estimate_novel)->Unit(benchmark::kMillisecond);

}  // namespace
