#pragma once

// Equality and ordering of values: the `==` and `<` of the language, and what the library's
// sorting, searching and extrema use.

#include <compare>
#include <cstdint>
#include <optional>

#include "zarvo/foundations/diag.h"
#include "zarvo/foundations/value.h"

namespace zarvo {

// Never fails. Integers and floats compare by value; gradients, patterns and styles are never
// equal; NaN equals nothing.
bool value_equal(const Value& a, const Value& b);
// A class that values equal by `value_equal` always share (values of one class need not be
// equal): a search for an equal value need only look among the values of its class. Items of
// arrays and dictionaries count one level deep.
std::uint64_t value_equal_class(const Value& v);
// The ordering, or a message beginning "cannot compare ".
StrResult<std::strong_ordering> value_compare(const Value& a, const Value& b);

// The `+` and `*` of the language and the joining of the values of code blocks, loops and the
// array method `join`, for the kinds this library holds; none is neutral in `+` and in joining.
// Sums and products of dates and durations are checked (an overflow is an error). The rules
// of kinds that later modules own (strokes from a length and a paint) are theirs to add here.
StrResult<Value> op_add(Value a, Value b);
StrResult<Value> op_mul(Value a, Value b);
StrResult<Value> op_join(Value a, Value b);

// A length and a paint (a colour, gradient or pattern), in either order, add up to a stroke of
// that thickness and paint. Strokes belong to a later module, which installs the routine once;
// until then such a sum is "cannot add {} and {}".
using StrokeFromPair = StrResult<Value> (*)(Value length, Value paint);
void install_stroke_from_pair(StrokeFromPair make) noexcept;

// The quotient of two relative lengths, or nothing when their parts do not allow one.
std::optional<double> rel_try_div(const Rel& a, const Rel& b);

}  // namespace zarvo
