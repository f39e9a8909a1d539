/*
 * Wraps plain numbers as lengths, ratios and dictionaries, and turns values and failed results
 * into text for comparison.
 */
#pragma once

// Short ways to write the values of settings in tests.

#include <initializer_list>
#include <string_view>
#include <utility>

#include "zarvo/foundations/dictionary.h"
#include "zarvo/foundations/repr.h"

namespace zarvo::test {

inline Value pt_value(double v) { return Value::length(Length::points(v)); }
inline Value ratio_value(double v) { return Value::ratio(Ratio::of(v)); }
inline Rel rel_pt(double v) { return Rel{Ratio::of(0), Length::points(v)}; }
inline Value dict_of(std::initializer_list<std::pair<std::string_view, Value>> entries) {
  Dict d;
  for (const auto& [k, v] : entries) dict_insert(d, Str(k), v);
  return Value::dict(std::move(d));
}
inline std::string repr_of(const Value& v) { return std::string(std::string_view(value_repr(v))); }
template <class T>
std::string error_of(const StrResult<T>& r) {
  // A success gives "<ok>", so a test expecting an error fails with a readable mismatch instead of
  // reading an error that is not there.
  return r ? std::string("<ok>") : std::string(std::string_view(r.error()));
}

}  // namespace zarvo::test
