// Copy and hash costs of values: plain and shared kinds, large arrays and strings. Copies of
// shared kinds cost one reference-count increment; hashing walks the content.

#include <benchmark/benchmark.h>

#include <string>

#include "zarvo/foundations/repr.h"
#include "zarvo/foundations/value.h"
#include "zarvo/foundations/value_hash.h"

namespace zarvo {
namespace {

Value big_array(std::size_t n) {
  Array a;
  a.reserve(n);
  for (std::size_t i = 0; i < n; ++i) a.push_back(Value::integer(static_cast<std::int64_t>(i)));
  return Value::array(std::move(a));
}

Value big_string(std::size_t n) { return Value::str(Str(std::string(n, 'x'))); }

void BM_CopyInt(benchmark::State& state) {
  const Value v = Value::integer(42);
  for (auto _ : state) {
    Value copy = v;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyInt);

void BM_CopyShortStr(benchmark::State& state) {
  const Value v = Value::str(Str("short text"));
  for (auto _ : state) {
    Value copy = v;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyShortStr);

// Copying a shared value costs the same whatever its size.
void BM_CopyArray(benchmark::State& state) {
  const Value v = big_array(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    Value copy = v;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyArray)->Arg(10)->Arg(1 << 20);

void BM_CopyString(benchmark::State& state) {
  const Value v = big_string(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    Value copy = v;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyString)->Arg(64)->Arg(1 << 20);

// Copy-on-write: changing a shared array copies it once.
void BM_CopyThenPush(benchmark::State& state) {
  const Value v = big_array(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    Value copy = v;
    copy.as_array_mut().push_back(Value::none());
    benchmark::DoNotOptimize(copy);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CopyThenPush)->Arg(1 << 10)->Arg(1 << 16);

void BM_HashArray(benchmark::State& state) {
  const Value v = big_array(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(value_hash128(v));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HashArray)->Arg(1 << 10)->Arg(1 << 20);

void BM_HashString(benchmark::State& state) {
  const Value v = big_string(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(value_hash128(v));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HashString)->Arg(64)->Arg(1 << 20);

// A byte buffer hashes its contents once; later hashes read the cached digest.
void BM_HashBytesCached(benchmark::State& state) {
  const Value v = Value::bytes(Bytes::adopt(std::string(static_cast<std::size_t>(state.range(0)), 'b')));
  value_hash128(v);
  for (auto _ : state) benchmark::DoNotOptimize(value_hash128(v));
}
BENCHMARK(BM_HashBytesCached)->Arg(1 << 20);

void BM_ReprArray(benchmark::State& state) {
  const Value v = big_array(40);
  for (auto _ : state) benchmark::DoNotOptimize(value_repr(v));
}
BENCHMARK(BM_ReprArray);

}  // namespace
}  // namespace zarvo
