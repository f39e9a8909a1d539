#pragma once

// The geometry of layout on top of the value quantities (Abs, Em, Length, Ratio, Rel): a pair
// per axis, sizes and points, the one fit tolerance, and how ratios and em parts become
// points. Every result follows the Scalar rules: NaN becomes 0, and a product with a base or
// text size that is not finite counts as 0.

#include <cmath>
#include <cstdint>

#include "zarvo/foundations/geom.h"

namespace zarvo {

// Arithmetic of absolute lengths (results NaN-mapped by Scalar).
constexpr Abs operator+(Abs a, Abs b) noexcept { return {a.pt + b.pt}; }
constexpr Abs operator-(Abs a, Abs b) noexcept { return {a.pt - b.pt}; }
constexpr Abs operator-(Abs a) noexcept { return {-a.pt}; }
constexpr Abs operator*(Abs a, double f) noexcept { return {a.pt * Scalar(f)}; }
constexpr Abs operator/(Abs a, double f) noexcept { return {a.pt / Scalar(f)}; }
inline auto operator<=>(Abs a, Abs b) noexcept { return a.pt <=> b.pt; }
inline Abs abs_min(Abs a, Abs b) noexcept { return {scalar_min(a.pt, b.pt)}; }
inline Abs abs_max(Abs a, Abs b) noexcept { return {scalar_max(a.pt, b.pt)}; }
inline Abs abs_magnitude(Abs a) noexcept { return {std::fabs(a.pt.get())}; }
inline bool abs_is_finite(Abs a) noexcept { return std::isfinite(a.pt.get()); }
inline Abs abs_inf() noexcept { return Abs::points(INFINITY); }

// The one tolerance of layout: something fits when available + 1e-6 pt >= needed.
inline constexpr double kFitTolerance = 1e-6;
inline bool fits(Abs available, Abs needed) noexcept {
  return Scalar(available.pt.get() + kFitTolerance) >= needed.pt;
}

template <class T>
struct Axes {
  T x{};
  T y{};
  friend constexpr bool operator==(const Axes&, const Axes&) = default;
  template <class F>
  constexpr auto map(F&& f) const -> Axes<decltype(f(x))> {
    return {f(x), f(y)};
  }
};

// Width and height.
struct Size : Axes<Abs> {
  static constexpr Size of(double w, double h) noexcept { return {{Abs::points(w), Abs::points(h)}}; }
  constexpr Abs width() const noexcept { return x; }
  constexpr Abs height() const noexcept { return y; }
  bool is_finite() const noexcept { return abs_is_finite(x) && abs_is_finite(y); }
  friend constexpr bool operator==(const Size&, const Size&) = default;
};
// A position from the top-left corner, y growing downwards.
struct Point : Axes<Abs> {
  static constexpr Point of(double px, double py) noexcept { return {{Abs::points(px), Abs::points(py)}}; }
  constexpr bool is_zero() const noexcept { return x.is_zero() && y.is_zero(); }
  friend constexpr bool operator==(const Point&, const Point&) = default;
};
constexpr Point operator+(Point a, Point b) noexcept { return {{a.x + b.x, a.y + b.y}}; }
constexpr Point operator-(Point a, Point b) noexcept { return {{a.x - b.x, a.y - b.y}}; }
constexpr Size operator+(Size a, Size b) noexcept { return {{a.x + b.x, a.y + b.y}}; }
constexpr Point to_point(Size s) noexcept { return {{s.x, s.y}}; }

// A relative length whose length part is resolved: ratio of a base plus points.
struct RelAbs {
  Ratio ratio;
  Abs abs;
  friend constexpr bool operator==(const RelAbs&, const RelAbs&) = default;
};

// A product of a float with a length that counts as 0 when it is not finite.
inline Abs finite_product(double factor, Abs base) noexcept {
  const double p = factor * base.pt.get();
  return Abs::points(std::isfinite(p) ? p : 0.0);
}
// The ratio of a whole; an infinite whole gives 0.
inline Abs ratio_of(Ratio r, Abs whole) noexcept { return finite_product(r.v.get(), whole); }
inline Abs relative_to(RelAbs r, Abs base) noexcept { return ratio_of(r.ratio, base) + r.abs; }
inline Size relative_to(Axes<RelAbs> r, Size base) noexcept {
  return {{relative_to(r.x, base.x), relative_to(r.y, base.y)}};
}

// Em parts against the current text size (which the text library resolves from the styles):
// zero em stays zero whatever the size; a non-finite product is 0.
inline Abs resolve_em(Em em, Abs text_size) noexcept {
  if (em.is_zero()) return Abs::zero();
  return finite_product(em.v.get(), text_size);
}
inline Abs resolve_length(Length l, Abs text_size) noexcept { return l.abs + resolve_em(l.em, text_size); }
inline RelAbs resolve_rel(Rel r, Abs text_size) noexcept { return {r.rel, resolve_length(r.abs, text_size)}; }
inline Axes<RelAbs> resolve_length_pair(Axes<Rel> p, Abs text_size) noexcept {
  return {resolve_rel(p.x, text_size), resolve_rel(p.y, text_size)};
}

// Float-to-integer conversions of counts, repeats and indices: NaN gives 0 and values
// beyond the target's range give its bound, never undefined behaviour.
std::int64_t saturating_i64(double v) noexcept;
std::uint64_t saturating_u64(double v) noexcept;
std::size_t saturating_count(double v, std::size_t limit) noexcept;

}  // namespace zarvo
