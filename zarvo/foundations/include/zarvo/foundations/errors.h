#pragma once

// Error messages that many places of the engine build, each from one constructor so that the
// wording is the same everywhere. The missing-key messages of dictionaries are in
// dictionary.h, the index messages of arrays in array.h, the field-access messages in field.h.

#include <cstdint>
#include <string_view>

#include "zarvo/foundations/diag.h"
#include "zarvo/foundations/value.h"

namespace zarvo {

// "byte index out of bounds (index: {index}, len: {len})", the index as requested.
Str byte_index_out_of_bounds_error(std::int64_t index, std::size_t len);
// ... followed by " and no default value was specified".
Str byte_index_out_of_bounds_no_default_error(std::int64_t index, std::size_t len);

// "unknown variable: {name}", with a hint for the literals written without a hash and for
// names that look like a subtraction.
HintedError unknown_variable_error(std::string_view name);

// "content does not contain field {field}", the field as a string repr.
Str content_missing_field_error(std::string_view field);
// ... followed by " and no default value was specified".
Str content_missing_field_no_default_error(std::string_view field);

// A content result of a native function as a value, or its message as an error at the span.
inline SourceResult<Value> content_result_at_span(StrResult<Content> result, Span span) {
  if (!result) return error_at(span, result.error());
  return Value::content(std::move(*result));
}

}  // namespace zarvo
