#pragma once

// Casts that built-ins of the standard library read their arguments with: the float
// constructor's conversion, types, the delimiter of delimited data, and the angle-or-function
// and outline-indent settings.

#include <variant>

#include "zarvo/foundations/diag.h"
#include "zarvo/foundations/geom.h"
#include "zarvo/foundations/value.h"

namespace zarvo {

// `float(value)`: a boolean (0.0 or 1.0), an integer or float, a ratio (its number), or a
// decimal text (a string, or a symbol's character; U+2212 reads as "-"). A text that does not
// parse fails with "invalid float: {text}", the text as given.
StrResult<double> float_constructor_cast(Value v);

// A type value's record ("expected type, found {type}").
StrResult<const TypeDescriptor*> type_from_value(Value v);

// The one ASCII character that separates the fields of delimited data, given as a string or a
// symbol: "delimiter must not be empty", "delimiter must be a single character", "delimiter
// must be an ASCII character".
StrResult<char> csv_delimiter_from_value(Value v);

// An angle, or a function (a type gives its constructor).
using AngleOrFunc = std::variant<Angle, Function>;
StrResult<AngleOrFunc> angle_or_func_from_value(Value v);

// The indent of an outline: a boolean, a relative length, or a function.
using OutlineIndent = std::variant<bool, Rel, Function>;
StrResult<OutlineIndent> bool_or_relative_or_func_from_value(Value v);

}  // namespace zarvo
