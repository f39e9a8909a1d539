/*
 * Converts doubles to integers without the undefined behaviour of an out-of-range cast: NaN
 * becomes 0, and values beyond the target range clamp to its nearest bound.
 */
#include "zarvo/layout/geometry.h"

#include <limits>

namespace zarvo {

std::int64_t saturating_i64(double v) noexcept {
  if (v != v) return 0;
  // 2^63 is exactly representable; anything at or above it saturates.
  if (v >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  // Here v lies strictly between the bounds, so the cast is defined; it truncates toward zero,
  // -2.7 giving -2.
  return static_cast<std::int64_t>(v);
}

std::uint64_t saturating_u64(double v) noexcept {
  if (v != v || v <= 0) return 0;
  if (v >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(v);
}

std::size_t saturating_count(double v, std::size_t limit) noexcept {
  const std::uint64_t n = saturating_u64(v);
  return n > limit ? limit : static_cast<std::size_t>(n);
}

}  // namespace zarvo
