#pragma once

// Helpers of the colour tests: calling built-ins with literal arguments and reading the
// outcome as text.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zarvo/foundations/func_call.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/foundations/scope.h"
#include "zarvo/foundations/standard_library.h"
#include "zarvo/visualize/color.h"

namespace zarvo::test {

// The library with the colour module installed.
const Library& library();
// A member of a type's scope or of the global scope: "color.rgb", "gradient.linear", "red".
Value lookup(std::string_view path);

struct Arg {
  Arg(Value v) : value(std::move(v)) {}  // NOLINT: literal argument lists
  Arg(std::string_view n, Value v) : name(n), value(std::move(v)) {}
  std::string name;
  Value value;
};

// Each argument gets its own span (numbers 10, 20, ...); the list has span number 1.
Arguments args_of(std::vector<Arg> items);
Span arg_span(std::size_t i);
Span list_span();

// The repr of the result, or "error: " and the first message.
std::string outcome(const SourceResult<Value>& r);
SourceResult<Value> call(std::string_view path, std::vector<Arg> items);
// A method call: the receiver first.
SourceResult<Value> method(const Value& self, std::string_view path, std::vector<Arg> items);

inline Value I(std::int64_t v) { return Value::integer(v); }
inline Value F(double v) { return Value::float_(v); }
inline Value R(double percent) { return Value::ratio(Ratio::of(percent / 100.0)); }
inline Value Deg(double d) { return Value::angle(Angle::degrees(d)); }
inline Value S(std::string_view s) { return Value::str(Str(s)); }
inline Value B(bool b) { return Value::boolean(b); }
Value A(std::vector<Value> items);
inline Value C(const Color& c) { return color_value(c); }

}  // namespace zarvo::test
