// Building the standard library (once per compilation request) and hashing it (once per
// build, for the cache keys). Assembly should stay well under a millisecond.

#include <benchmark/benchmark.h>

#include "zarvo/foundations/standard_library.h"

namespace zarvo {
namespace {

void BM_BuildStandardLibrary(benchmark::State& state) {
  for (auto _ : state) {
    Library lib = build_standard_library();
    benchmark::DoNotOptimize(lib);
  }
}
BENCHMARK(BM_BuildStandardLibrary)->Unit(benchmark::kMicrosecond);

void BM_HashStandardLibrary(benchmark::State& state) {
  const Library lib = build_standard_library();
  for (auto _ : state) benchmark::DoNotOptimize(library_hash(lib));
}
BENCHMARK(BM_HashStandardLibrary)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zarvo
