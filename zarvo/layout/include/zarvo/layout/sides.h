#pragma once

// Settings per side (left, top, right, bottom) and per corner (top-left, top-right,
// bottom-right, bottom-left): one value for all four, or a dictionary of sides, axes or
// corners with "rest" for everything not named. Entries read from the user may be unset.

#include <optional>
#include <span>
#include <string_view>

#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/input_spec.h"
#include "zarvo/layout/geometry.h"

namespace zarvo {

template <class T>
struct Sides {
  T left{};
  T top{};
  T right{};
  T bottom{};
  static constexpr Sides splat(const T& v) { return {v, v, v, v}; }
  constexpr bool is_uniform() const { return left == top && top == right && right == bottom; }
  template <class F>
  constexpr auto map(F&& f) const -> Sides<decltype(f(left))> {
    return {f(left), f(top), f(right), f(bottom)};
  }
  friend constexpr bool operator==(const Sides&, const Sides&) = default;
};

enum class Corner : std::uint8_t { TopLeft, TopRight, BottomRight, BottomLeft };
inline constexpr Corner kCorners[] = {Corner::TopLeft, Corner::TopRight, Corner::BottomRight, Corner::BottomLeft};
constexpr Corner corner_next(Corner c) noexcept { return static_cast<Corner>((static_cast<int>(c) + 1) % 4); }
constexpr Corner corner_prev(Corner c) noexcept { return static_cast<Corner>((static_cast<int>(c) + 3) % 4); }

template <class T>
struct Corners {
  T top_left{};
  T top_right{};
  T bottom_right{};
  T bottom_left{};
  static constexpr Corners splat(const T& v) { return {v, v, v, v}; }
  constexpr const T& at(Corner c) const {
    switch (c) {
      case Corner::TopLeft: return top_left;
      case Corner::TopRight: return top_right;
      case Corner::BottomRight: return bottom_right;
      case Corner::BottomLeft: break;
    }
    return bottom_left;
  }
  constexpr bool is_uniform() const {
    return top_left == top_right && top_right == bottom_right && bottom_right == bottom_left;
  }
  template <class F>
  constexpr auto map(F&& f) const -> Corners<decltype(f(top_left))> {
    return {f(top_left), f(top_right), f(bottom_right), f(bottom_left)};
  }
  friend constexpr bool operator==(const Corners&, const Corners&) = default;
};

// The side after a corner (clockwise) and the side before it.
template <class T>
const T& side_after(const Sides<T>& s, Corner c) {
  switch (c) {
    case Corner::TopLeft: return s.top;
    case Corner::TopRight: return s.right;
    case Corner::BottomRight: return s.bottom;
    case Corner::BottomLeft: break;
  }
  return s.left;
}
template <class T>
const T& side_before(const Sides<T>& s, Corner c) {
  switch (c) {
    case Corner::TopLeft: return s.left;
    case Corner::TopRight: return s.top;
    case Corner::BottomRight: return s.right;
    case Corner::BottomLeft: break;
  }
  return s.bottom;
}

inline constexpr std::string_view kSideKeys[] = {"left", "top", "right", "bottom", "x", "y", "rest"};
inline constexpr std::string_view kCornerKeys[] = {"top-left", "top-right", "bottom-right", "bottom-left",
                                                   "left",     "top",       "right",        "bottom", "rest"};

// A dictionary split by the keys of a sides or corners setting (each key removed when found),
// with what is left of it.
struct SettingKeys {
  std::optional<Value> entries[9];  // by key, in the order of kSideKeys or kCornerKeys
  Dict leftover;
};
enum class KeyedForm : std::uint8_t { Keys, Single, Unexpected };
// Keys: a dictionary naming at least one key (or an empty one); Single: any other value;
// Unexpected: a dictionary naming none of the keys.
KeyedForm keyed_form(const Value& v, std::span<const std::string_view> keys);
SettingKeys split_keys(Dict dict, std::span<const std::string_view> keys);
// The leftover-key error, with or without the list of valid keys.
StrResult<void> reject_leftover_keys(const Dict& leftover, std::optional<std::span<const std::string_view>> valid);

// How one value becomes an entry of a sides or corners setting.
template <class T>
struct EntryCast {
  StrResult<T> (*cast)(Value v);
  bool (*castable)(const Value& v);
  InputSpec (*input)();
  // Whether a dictionary naming no side is one entry value (a stroke dictionary) rather than
  // an unexpected-key error.
  bool dict_is_entry = false;
};

namespace detail {

// One value for all four entries.
template <class R, class T>
StrResult<R> splat_entry(Value v, const EntryCast<T>& c) {
  if (!c.castable(v)) return std::unexpected(input_spec_error(c.input(), v));
  auto one = c.cast(std::move(v));
  if (!one) return std::unexpected(one.error());
  return R::splat(std::optional<T>(std::move(*one)));
}

// Casts the keys' values in `order` (the first failure ends the reading), then rejects what
// is left of the dictionary.
template <class T, std::size_t N>
StrResult<void> cast_keys(Value v, std::span<const std::string_view, N> keys, std::span<const int, N> order,
                          const EntryCast<T>& c, std::optional<T> (&read)[N]) {
  SettingKeys split = split_keys(v.as_dict(), keys);
  for (int i : order) {
    if (!split.entries[i]) continue;
    auto r = c.cast(std::move(*split.entries[i]));
    if (!r) return std::unexpected(r.error());
    read[i] = std::move(*r);
  }
  return reject_leftover_keys(split.leftover, keys);
}

}  // namespace detail

// rest; x or rest; y or rest; then each side's own key, else its axis.
template <class T>
StrResult<Sides<std::optional<T>>> sides_from_value(Value v, const EntryCast<T>& c) {
  using Out = Sides<std::optional<T>>;
  KeyedForm form = keyed_form(v, kSideKeys);
  if (form == KeyedForm::Unexpected && c.dict_is_entry) form = KeyedForm::Single;
  if (form == KeyedForm::Unexpected) return std::unexpected(reject_leftover_keys(v.as_dict(), std::nullopt).error());
  if (form == KeyedForm::Single) return detail::splat_entry<Out>(std::move(v), c);
  static constexpr int kOrder[] = {6, 4, 5, 0, 1, 2, 3};
  std::optional<T> read[7];
  if (auto r = detail::cast_keys<T, 7>(std::move(v), kSideKeys, kOrder, c, read); !r) return std::unexpected(r.error());
  const std::optional<T> x = read[4] ? read[4] : read[6];
  const std::optional<T> y = read[5] ? read[5] : read[6];
  return Out{read[0] ? read[0] : x, read[1] ? read[1] : y, read[2] ? read[2] : x, read[3] ? read[3] : y};
}

// rest; each side or else rest; then each corner's own key, else its vertical side, else its
// horizontal side.
template <class T>
StrResult<Corners<std::optional<T>>> corners_from_value(Value v, const EntryCast<T>& c) {
  using Out = Corners<std::optional<T>>;
  const KeyedForm form = keyed_form(v, kCornerKeys);
  if (form == KeyedForm::Unexpected) return std::unexpected(reject_leftover_keys(v.as_dict(), std::nullopt).error());
  if (form == KeyedForm::Single) return detail::splat_entry<Out>(std::move(v), c);
  static constexpr int kOrder[] = {8, 4, 5, 6, 7, 0, 1, 2, 3};
  std::optional<T> read[9];
  if (auto r = detail::cast_keys<T, 9>(std::move(v), kCornerKeys, kOrder, c, read); !r) return std::unexpected(r.error());
  auto side = [&](int i) { return read[i] ? read[i] : read[8]; };
  auto pick = [&](int own, int vertical, int horizontal) {
    if (read[own]) return read[own];
    if (auto v2 = side(vertical)) return v2;
    return side(horizontal);
  };
  return Out{pick(0, 5, 4), pick(1, 5, 6), pick(2, 7, 6), pick(3, 7, 4)};
}

using RelSides = Sides<std::optional<Rel>>;
using RelCorners = Corners<std::optional<Rel>>;

// Inset, outset and similar: a length, ratio or relative length, or a dictionary of sides.
StrResult<RelSides> rel_sides_from_value(Value v);
// Corner radii: a relative length, or a dictionary of corners and sides.
StrResult<RelCorners> rel_corners_from_value(Value v);
// A uniform, set record gives its one value; else a dictionary of the set entries.
Value sides_into_value(const RelSides& sides);
Value corners_into_value(const RelCorners& corners);

// Em parts resolved at the text size; unset sides stay unset.
Sides<std::optional<RelAbs>> sides_resolve(const RelSides& sides, Abs text_size) noexcept;

}  // namespace zarvo
