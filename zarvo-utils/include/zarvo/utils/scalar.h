#pragma once

// A 64-bit float that never holds NaN: making one from NaN, and every arithmetic result that
// would be NaN, gives 0. Infinities stay. Every length, ratio, angle and size of the engine is
// built on it, so comparisons and hashing of those never meet NaN.

#include <compare>
#include <cstdio>
#include <cstdlib>

namespace zarvo {

class Scalar {
 public:
  constexpr Scalar() noexcept = default;
  constexpr Scalar(double v) noexcept : v_(v != v ? 0.0 : v) {}  // NOLINT: implicit by design

  constexpr double get() const noexcept { return v_; }
  constexpr explicit operator double() const noexcept { return v_; }

  friend constexpr Scalar operator+(Scalar a, Scalar b) noexcept { return a.v_ + b.v_; }
  friend constexpr Scalar operator-(Scalar a, Scalar b) noexcept { return a.v_ - b.v_; }
  friend constexpr Scalar operator*(Scalar a, Scalar b) noexcept { return a.v_ * b.v_; }
  friend constexpr Scalar operator/(Scalar a, Scalar b) noexcept { return a.v_ / b.v_; }
  constexpr Scalar operator-() const noexcept { return -v_; }
  constexpr Scalar& operator+=(Scalar o) noexcept { return *this = *this + o; }
  constexpr Scalar& operator-=(Scalar o) noexcept { return *this = *this - o; }
  constexpr Scalar& operator*=(Scalar o) noexcept { return *this = *this * o; }
  constexpr Scalar& operator/=(Scalar o) noexcept { return *this = *this / o; }

  // -0 equals 0. A NaN here would be a broken invariant.
  friend constexpr bool operator==(Scalar a, Scalar b) noexcept { return a.v_ == b.v_; }
  friend std::strong_ordering operator<=>(Scalar a, Scalar b) noexcept {
    if (a.v_ < b.v_) return std::strong_ordering::less;
    if (a.v_ > b.v_) return std::strong_ordering::greater;
    if (a.v_ == b.v_) return std::strong_ordering::equal;
    std::fputs("zarvo: float is NaN\n", stderr);
    std::abort();
  }

 private:
  double v_ = 0.0;
};

constexpr bool scalar_eq(Scalar a, Scalar b) noexcept { return a == b; }
inline Scalar scalar_min(Scalar a, Scalar b) noexcept { return b < a ? b : a; }
inline Scalar scalar_max(Scalar a, Scalar b) noexcept { return a < b ? b : a; }

}  // namespace zarvo
