#pragma once

// The stop lists of repeated and sharp gradients. A stop is any type with a `color` and a
// 64-bit `offset` (0 at the start, 1 at the end); the gradient module samples colours.

#include <algorithm>
#include <cmath>
#include <vector>

#include "zarvo/foundations/value.h"

namespace zarvo {

// n repetitions of the stops squeezed into [i / n, (i + 1) / n]; with `mirror`, every odd
// repetition runs backwards (offset 1 - t, the stops reversed so that offsets rise again).
template <class Stop>
std::vector<Stop> gradient_repeat_stops(const std::vector<Stop>& stops, std::size_t n, bool mirror) {
  std::vector<Stop> out;
  out.reserve(std::max<std::size_t>(4, n * stops.size()));
  const double count = static_cast<double>(n);
  for (std::size_t i = 0; i < n; ++i) {
    const bool mirrored = mirror && i % 2 == 1;
    std::vector<Stop> rep;
    rep.reserve(stops.size());
    for (const Stop& s : stops) {
      Stop moved = s;
      const double t = mirrored ? 1.0 - s.offset : s.offset;
      double offset = t / count + static_cast<double>(i) / count;
      if (std::isnan(offset)) offset = 0.0;
      moved.offset = offset;
      rep.push_back(moved);
    }
    if (mirrored) std::reverse(rep.begin(), rep.end());
    out.insert(out.end(), rep.begin(), rep.end());
  }
  return out;
}

// The colours of a sharp gradient of n steps: each step's sample (at i / (n - 1), not a number
// taken as 0, above 1 as 1) twice.
template <class Sample>
std::vector<Color> gradient_sharp_colors(Sample&& sample, std::size_t n) {
  std::vector<Color> out;
  out.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    double t = static_cast<double>(i) / static_cast<double>(n - 1);
    if (std::isnan(t)) t = 0.0;
    if (t > 1.0) t = 1.0;
    const Color c = sample(t);
    out.push_back(c);
    out.push_back(c);
  }
  return out;
}

}  // namespace zarvo
