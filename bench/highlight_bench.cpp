// Syntax highlighting of a long C listing with the built-in grammar, line by line, and the
// style of every piece under a theme: the work of one raw block before it is laid out.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "zarvo/highlight/highlight.h"

namespace {

using namespace zarvo::highlight;

const std::vector<std::string>& listing() {
  // Ten lines repeated 100 times make 1,000. They are built on the first call only; later calls,
  // one per benchmark iteration, return the same vector by reference.
  static const std::vector<std::string> lines = [] {
    const char* kLines[] = {
        "#include <stdio.h>",
        "/* Reads numbers and prints",
        "   their running sum. */",
        "static int add(int a, int b) { return a + b; }",
        "int main(void) {",
        "  long total = 0x10; // start",
        "  for (int i = 0; i < 100; ++i) total = add(total, i * 2);",
        "  printf(\"total: %ld\\n\", total);",
        "  return 0;",
        "}",
    };
    std::vector<std::string> out;
    // The order matters: a block comment opens on the second line of the excerpt and closes on the
    // third, so its scope has to carry over from one line to the next.
    for (int k = 0; k < 100; ++k)
      for (const char* l : kLines) out.emplace_back(l);
    return out;
  }();
  return lines;
}

void BM_HighlightCListing(benchmark::State& state) {
  Theme theme;
  theme.items.push_back({*ScopeSelectors::parse("comment"), {Rgba{138, 138, 138, 255}, std::nullopt, std::nullopt}});
  theme.items.push_back({*ScopeSelectors::parse("keyword, storage.type"), {Rgba{215, 58, 73, 255}, std::nullopt, std::nullopt}});
  theme.items.push_back({*ScopeSelectors::parse("string"), {Rgba{41, 142, 13, 255}, std::nullopt, std::nullopt}});
  const SyntaxSet& set = SyntaxSet::builtin();
  const SyntaxDefinition& c = *set.find_by_token("c");
  std::size_t regions = 0;
  for (auto _ : state) {
    // A new highlighter per iteration starts every pass from the beginning-of-listing state, with
    // nothing carried over from the previous pass.
    LineHighlighter h(set, c, theme);
    for (const std::string& line : listing()) {
      auto r = h.highlight_line(line);
      // A line that fails adds nothing. The sum runs over all iterations and only keeps the
      // results in use; it is not reported.
      regions += r ? r->size() : 0;
    }
  }
  benchmark::DoNotOptimize(regions);
  // The library multiplies the 1,000 lines by the iteration count and divides by the time, so a
  // pass of 2 ms shows as 500,000 lines/s.
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(listing().size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_HighlightCListing)->Unit(benchmark::kMillisecond);

}  // namespace
