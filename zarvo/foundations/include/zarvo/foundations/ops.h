#pragma once

// Equality and ordering of values: the `==` and `<` of the language, and what the library's
// sorting, searching and extrema use.

#include <compare>

#include "zarvo/foundations/diag.h"
#include "zarvo/foundations/value.h"

namespace zarvo {

// Never fails. Integers and floats compare by value; gradients, patterns and styles are never
// equal; NaN equals nothing.
bool value_equal(const Value& a, const Value& b);
// The ordering, or a message beginning "cannot compare ".
StrResult<std::strong_ordering> value_compare(const Value& a, const Value& b);

}  // namespace zarvo
