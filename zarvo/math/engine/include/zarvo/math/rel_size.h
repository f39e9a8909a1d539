#pragma once

// A size relative to something that layout measures (a group's height, a base's width, a
// diagonal): a ratio of it plus an absolute amount, whose em part the caller has resolved.

#include <cmath>

#include "zarvo/layout/geometry.h"

namespace zarvo::math {

struct RelSize {
  double ratio = 1.0;
  Abs absolute;
  // The size for a measured whole; a part of it that is not finite counts as 0.
  Abs of(Abs whole) const noexcept {
    const double part = whole.pt.get() * ratio;
    const Abs sum = Abs::points(std::isfinite(part) ? part : 0.0) + absolute;
    return std::isfinite(sum.pt.get()) ? sum : Abs::zero();
  }
};

}  // namespace zarvo::math
