#pragma once

// A size relative to something that layout measures (a group's height, a base's width, a
// diagonal): a ratio of it plus an absolute amount, whose em part the caller has resolved.

#include <cmath>

#include "zarvo/foundations/cast_traits.h"
#include "zarvo/foundations/styles.h"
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

// A relative length under the styles: its em part taken of the text size (not the size scaled
// for script sizes); `auto` is 100 %.
RelSize rel_size_from(const Rel& rel, const StyleChain& styles);
RelSize rel_size_from(const AutoOr<Rel>& size, const StyleChain& styles);

}  // namespace zarvo::math
