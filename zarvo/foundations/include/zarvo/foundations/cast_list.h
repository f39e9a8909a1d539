#pragma once

// Arrays whose items must all be of one type, converted item by item: the typed list casts,
// the per-cell settings of grids and tables, and the item casts they are made of. The items
// are visited in order and the first failing item ends the conversion with its own message,
// unchanged; the items after it are not converted.

#include <cstdint>
#include <utility>
#include <vector>
#include <variant>

#include "zarvo/foundations/cast_traits.h"

namespace zarvo {

// The shared iteration: `convert` each item of the array in order into a list, stopping at
// the first failure. Items of an array held by this call alone are moved out; a shared
// array is left as it is and its items are copied.
template <class T, class Convert>
StrResult<CowVec<T>> convert_items(Array items, Convert&& convert) {
  CowVec<T> out;
  out.reserve(items.size());
  const bool unique = items.is_unique();
  const std::size_t n = items.size();
  for (std::size_t i = 0; i < n; ++i) {
    auto r = unique ? convert(std::move(items.at_mut(i))) : convert(Value(items[i]));
    if (!r) return std::unexpected(std::move(r.error()));
    out.push_back(std::move(*r));
  }
  return out;
}

// A list of T given as an array, each item cast with T's cast (described as array). Where
// CowVec<T> is also a value kind's own type (`Array` itself, `Version` for 32-bit integers),
// that kind's cast stands instead; convert such lists with `convert_items`.
template <Castable T>
struct CastTraits<CowVec<T>> : OneKindCast<Tag::Array, kArrayType> {
  static StrResult<CowVec<T>> convert(Value v) {
    if (!castable(v)) return mismatch(input(), v);
    return convert_items<T>(v.take_array(), CastTo<T>{});
  }
};

// A per-cell setting of a grid or table: one setting for all cells, a list of settings (by
// column), or a function of the cell position that the layout calls.
template <class T>
using PerCell = std::variant<T, CowVec<T>, Function>;

// An array is a list of T (item by item), a function value is kept uncalled, a value of T is
// the single setting; described as T's alternatives, array, function.
template <Castable T>
struct CastTraits<PerCell<T>> {
  static bool castable(const Value& v) noexcept {
    return v.is(Tag::Array) || v.is(Tag::Func) || CastTraits<T>::castable(v);
  }
  static StrResult<PerCell<T>> convert(Value v) {
    if (!castable(v)) return mismatch(input(), v);
    if (v.is(Tag::Array)) {
      auto list = convert_items<T>(v.take_array(), CastTo<T>{});
      if (!list) return std::unexpected(std::move(list.error()));
      return PerCell<T>(std::in_place_index<1>, std::move(*list));
    }
    if (v.is(Tag::Func)) return PerCell<T>(std::in_place_index<2>, v.as_func());
    auto single = CastTraits<T>::convert(std::move(v));
    if (!single) return std::unexpected(std::move(single.error()));
    return PerCell<T>(std::in_place_index<0>, std::move(*single));
  }
  static InputSpec input() {
    return CastTraits<T>::input() | InputSpec::of(kArrayType) | InputSpec::of(kFuncType);
  }
};

// An OpenType feature tag from a string (a symbol gives its character): the first four bytes,
// the first most significant, a shorter text padded with spaces; the empty text gives 0.
struct FeatureTag {
  std::uint32_t tag = 0;
  friend bool operator==(FeatureTag, FeatureTag) = default;
};
FeatureTag feature_tag_from_text(std::string_view text) noexcept;
template <>
struct CastTraits<FeatureTag> {
  static bool castable(const Value& v) noexcept { return CastTraits<Str>::castable(v); }
  static StrResult<FeatureTag> convert(Value v);
  static InputSpec input() { return InputSpec::of(kStrType); }
};

// One byte of the array form of the `bytes` constructor: an integer from 0 to 255, else
// "number must be between 0 and 255".
struct ByteItem {
  std::uint8_t byte = 0;
  friend bool operator==(ByteItem, ByteItem) = default;
};
template <>
struct CastTraits<ByteItem> : OneKindCast<Tag::Int, kIntType> {
  static StrResult<ByteItem> convert(Value v);
};

// A dash length: a length, or "dot" for a dot as long as the stroke is thick.
template <>
struct CastTraits<DashLength> {
  static bool castable(const Value& v) noexcept {
    return v.is(Tag::Length) || (v.is(Tag::Str) && v.as_str() == "dot");
  }
  static StrResult<DashLength> convert(Value v) { return dash_length_from_value(std::move(v)); }
  static InputSpec input() { return InputSpec::value(Value::str(Str("dot")), "") | InputSpec::of(kLengthType); }
};

// The pairs (start + i, item) of an array, counted in signed 64-bit arithmetic; a count that
// leaves that range fails with "array index is too large".
StrResult<Array> array_enumerate_pairs(const Array& items, std::int64_t start);

}  // namespace zarvo
