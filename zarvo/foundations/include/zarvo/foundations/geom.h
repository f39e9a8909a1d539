#pragma once

// The numeric quantities a value can hold: absolute lengths in points, em lengths, lengths
// made of both, angles, ratios, relative lengths and fractions. They are plain values built
// on Scalar, so they never hold NaN; layout adds its geometry (sizes, points, sides) on top.

#include <variant>

#include "zarvo/utils/scalar.h"

namespace zarvo {

struct Abs {
  Scalar pt;
  static constexpr Abs zero() noexcept { return {}; }
  static constexpr Abs points(double v) noexcept { return {Scalar(v)}; }
  constexpr bool is_zero() const noexcept { return pt == Scalar(0.0); }
  friend constexpr bool operator==(Abs, Abs) noexcept = default;
};

struct Em {
  Scalar v;
  static constexpr Em zero() noexcept { return {}; }
  static constexpr Em of(double v) noexcept { return {Scalar(v)}; }
  constexpr bool is_zero() const noexcept { return v == Scalar(0.0); }
  friend constexpr bool operator==(Em, Em) noexcept = default;
};

struct Length {
  Abs abs;
  Em em;
  static constexpr Length zero() noexcept { return {}; }
  static constexpr Length points(double v) noexcept { return {Abs::points(v), Em::zero()}; }
  static constexpr Length ems(double v) noexcept { return {Abs::zero(), Em::of(v)}; }
  constexpr bool is_zero() const noexcept { return abs.is_zero() && em.is_zero(); }
  friend constexpr bool operator==(Length, Length) noexcept = default;
};

struct Angle {
  Scalar rad;
  static constexpr Angle radians(double v) noexcept { return {Scalar(v)}; }
  static constexpr Angle degrees(double v) noexcept { return {Scalar(v * 0.017453292519943295)}; }
  constexpr double to_degrees() const noexcept { return rad.get() / 0.017453292519943295; }
  friend constexpr bool operator==(Angle, Angle) noexcept = default;
};

// 1.0 is 100 %.
struct Ratio {
  Scalar v;
  static constexpr Ratio of(double v) noexcept { return {Scalar(v)}; }
  constexpr bool is_zero() const noexcept { return v == Scalar(0.0); }
  friend constexpr bool operator==(Ratio, Ratio) noexcept = default;
};

// A ratio of the surrounding size plus a length.
struct Rel {
  Ratio rel;
  Length abs;
  friend constexpr bool operator==(Rel, Rel) noexcept = default;
};

struct Fr {
  Scalar v;
  static constexpr Fr of(double v) noexcept { return {Scalar(v)}; }
  friend constexpr bool operator==(Fr, Fr) noexcept = default;
};

// Spacing between items: a relative length or a fraction of the remaining space.
using Spacing = std::variant<Rel, Fr>;

// A track size: automatic, relative, or a fraction.
struct SizingAuto {
  friend constexpr bool operator==(SizingAuto, SizingAuto) noexcept = default;
};
using Sizing = std::variant<SizingAuto, Rel, Fr>;

}  // namespace zarvo
