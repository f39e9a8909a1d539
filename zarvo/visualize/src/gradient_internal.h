#pragma once

// The stop lists of the derived gradients, shared by the gradient sources of this module.

#include <vector>

#include "zarvo/visualize/gradient.h"

namespace zarvo {

// n steps (n >= 2), each the colour sampled at i / (n - 1); the smoothness s in [0, 1] moves
// the ends of neighbouring steps towards each other by s / 4n.
std::vector<GradientStop> sharp_stops(const Gradient& g, std::uint64_t n, double s);
// n repetitions at offsets (t + i) / n; with `mirror` every odd one runs backwards at
// ((1 - t) + i) / n. Offsets never decrease and the last is exactly 1.
std::vector<GradientStop> repeat_stops(const std::vector<GradientStop>& stops, std::uint64_t n, bool mirror);

}  // namespace zarvo
