// The cost of a memoised call: a hit (key lookup, replay of the recorded calls from the
// per-handle memory, join into the caller's constraint) and a miss (fresh recordings, the
// body, storing the entry), next to hashing a typical key.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "zarvo/utils/memo.h"

namespace bench {

struct World {
  std::vector<std::string> files = std::vector<std::string>(16, std::string(64, 'x'));
};
struct FileCall {
  std::uint16_t id;
  void hash_into(zarvo::Hasher& h) const { zarvo::hash_fields(h, id); }
};

}  // namespace bench

template <>
struct zarvo::Tracking<bench::World> {
  using Call = bench::FileCall;
  static Hash128 replay(const bench::World& w, const Call& c) { return hash_of(w.files[c.id]); }
};

namespace bench {

using zarvo::Hash128;
using zarvo::Tracked;

const std::string& read_file(const Tracked<World>& w, std::uint16_t id) {
  const std::string& text = w.untracked().files[id];
  w.record(FileCall{id}, text);
  return text;
}

// The body of both benchmarks: four recorded reads.
std::size_t measure(const Tracked<World>& w) {
  std::size_t n = 0;
  for (std::uint16_t id = 0; id < 4; ++id) n += read_file(w, id).size();
  return n;
}

void BM_MemoHit(benchmark::State& state) {
  static zarvo::Memo<std::size_t, Tracked<World>> cache("bench.hit");
  World world;
  const Tracked<World> handle(world);
  zarvo::Constraint<World> caller;  // as inside an enclosing memoised computation
  const Tracked<World> recording = handle.recording_into(&caller);
  const Hash128 key = zarvo::hash_of("hit", 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(cache.call(key, measure, recording));
  }
}
BENCHMARK(BM_MemoHit);

void BM_MemoMiss(benchmark::State& state) {
  // Bounded, as a cache of large results is: the eviction it triggers is part of the cost.
  static zarvo::Memo<std::size_t, Tracked<World>> cache("bench.miss", std::size_t{4} << 20);
  World world;
  const Tracked<World> handle(world);
  std::uint64_t n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(cache.call(zarvo::hash_of("miss", ++n), measure, handle));
  }
}
BENCHMARK(BM_MemoMiss);

void BM_HashKey(benchmark::State& state) {
  const std::string text(200, 'a');
  const std::vector<double> regions{595.0, 842.0, 1.0, 0.0};
  for (auto _ : state) {
    benchmark::DoNotOptimize(zarvo::hash_of(Hash128{1, 2}, text, regions, std::uint16_t{3}));
  }
}
BENCHMARK(BM_HashKey);

}  // namespace bench
