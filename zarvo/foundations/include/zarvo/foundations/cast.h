#pragma once

// Casts from values to the engine types that built-ins need. A cast consumes the value and
// gives the engine value or one message; the argument readers attach the argument's span.

#include <cstdint>
#include <variant>

#include "zarvo/foundations/diag.h"
#include "zarvo/foundations/geom.h"
#include "zarvo/foundations/input_spec.h"
#include "zarvo/foundations/value.h"

namespace zarvo {

struct TypeDescriptor;

// The standard message for a value that a description does not accept.
inline std::unexpected<Str> mismatch(const InputSpec& spec, const Value& found) {
  return std::unexpected(input_spec_error(spec, found));
}
// ... for a description of one type.
std::unexpected<Str> mismatch_type(const TypeDescriptor& type, const Value& found);

StrResult<std::int64_t> int_from_value(Value v);
StrResult<double> float_from_value(Value v);
StrResult<bool> bool_from_value(Value v);
StrResult<std::uint8_t> byte_from_value(Value v);
StrResult<std::int32_t> i32_from_value(Value v);
StrResult<std::uint32_t> uint32_from_value(Value v);
StrResult<std::uint64_t> nonneg_int_from_value(Value v);
// `int(value)`: booleans, integers, floats (truncated, saturating, NaN 0) and decimal texts.
StrResult<std::int64_t> int_construct(Value v);

StrResult<Str> str_from_value(Value v);  // a symbol gives its character
// Lengths and relative lengths are finite: an infinite part fails with kInfiniteSizeMessage.
inline constexpr std::string_view kInfiniteSizeMessage = "cannot lay out content of infinite size";
StrResult<Length> length_from_value(Value v);
StrResult<Rel> relative_from_value(Value v);
StrResult<double> fraction_from_value(Value v);
StrResult<Content> content_from_value(Value v);
// A function; a type gives its constructor.
StrResult<Function> func_from_value(Value v);
StrResult<Dict> dict_from_value(Value v);

// An integer or a float kept apart.
struct Num {
  enum class Kind : std::uint8_t { Int, Float };
  Kind kind = Kind::Int;
  std::int64_t i = 0;
  double f = 0;

  static Num of_int(std::int64_t v) { return {Kind::Int, v, 0}; }
  static Num of_float(double v) { return {Kind::Float, 0, v}; }
  bool is_int() const noexcept { return kind == Kind::Int; }
  double as_float() const noexcept { return is_int() ? static_cast<double>(i) : f; }
  Value into_value() const { return is_int() ? Value::integer(i) : Value::float_(f); }
};
StrResult<Num> number_from_value(Value v);

// An integer, a float (radians) or an angle.
using AngleLike = std::variant<std::int64_t, double, Angle>;
StrResult<AngleLike> int_or_float_or_angle_from_value(Value v);
// `calc.abs`: the magnitude, of the argument's own kind.
StrResult<Value> abs_input_from_value(Value v);

StrResult<Spacing> spacing_from_value(Value v);
StrResult<Sizing> sizing_from_value(Value v);

// A list marker: the markers as content, or a function that makes them.
using ListMarker = std::variant<CowVec<Content>, Function>;
StrResult<ListMarker> list_marker_from_value(Value v);
// A bullet list item: an item stays as it is, other content becomes the body of a new one.
StrResult<Content> list_item_from_value(Value v);

// A dash length: a length, or the line's own thickness ("dot").
struct DashDot {
  friend bool operator==(DashDot, DashDot) = default;
};
using DashLength = std::variant<Length, DashDot>;
struct DashPattern {
  CowVec<DashLength> array;
  Length phase;
};
bool dash_pattern_castable(const Value& v) noexcept;
StrResult<DashLength> dash_length_from_value(Value v);
Value dash_pattern_into_value(const DashPattern& pattern);

// The accepted inputs of a stroke: length, color, gradient, pattern, dictionary, stroke.
InputSpec stroke_input_spec(const TypeDescriptor& stroke_type);

}  // namespace zarvo
