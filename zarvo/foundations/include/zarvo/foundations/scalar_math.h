#pragma once

// Arithmetic of geometry scalars with a plain float operand: a NaN operand counts as 0 and a
// NaN result becomes 0, while infinities stay (1 / 0 is infinity, 0 / 0 and inf * 0 are 0).

#include "zarvo/utils/scalar.h"

namespace zarvo {

inline Scalar scalar_div(Scalar a, double b) noexcept { return Scalar(a.get() / Scalar(b).get()); }
inline Scalar scalar_mul(Scalar a, double b) noexcept { return Scalar(a.get() * Scalar(b).get()); }

}  // namespace zarvo
