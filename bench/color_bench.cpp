// The colour work of a PDF export: converting colours for the writer (CMYK through the ICC
// transform) and sampling gradients for shading functions.
#include <benchmark/benchmark.h>

#include "zarvo/visualize/color.h"
#include "zarvo/visualize/gradient.h"

namespace {

using namespace zarvo;

void BM_RgbToOklab(benchmark::State& state) {
  float x = 0.1f;
  for (auto _ : state) {
    x = x > 0.9f ? 0.1f : x + 0.001f;
    benchmark::DoNotOptimize(color_to_oklab(make_rgb(x, 0.5f, 1 - x)));
  }
}
BENCHMARK(BM_RgbToOklab);

void BM_CmykToRgb(benchmark::State& state) {
  float x = 0.1f;
  for (auto _ : state) {
    x = x > 0.9f ? 0.1f : x + 0.001f;
    benchmark::DoNotOptimize(color_to_rgb(make_color(ColorVariant::Cmyk, x, 0.2f, 1 - x, 0.1f)));
  }
}
BENCHMARK(BM_CmykToRgb);

void BM_SampleStops(benchmark::State& state) {
  std::vector<GradientStop> stops;
  const auto n = static_cast<std::size_t>(state.range(0));
  for (std::size_t i = 0; i < n; ++i) {
    stops.push_back({make_rgb(i % 2 ? 1.0f : 0.0f, 0.3f, 0.6f), static_cast<double>(i) / static_cast<double>(n - 1)});
  }
  double t = 0;
  for (auto _ : state) {
    t = t > 1 ? 0 : t + 0.0007;
    benchmark::DoNotOptimize(sample_stops(stops, ColorSpace::Oklab, t));
  }
}
BENCHMARK(BM_SampleStops)->Arg(2)->Arg(256);

}  // namespace
