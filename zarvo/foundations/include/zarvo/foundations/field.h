#pragma once

// Field access on values (`value.field`), the name an import binds, and numeric literals with
// units.

#include <optional>
#include <string_view>

#include "zarvo/foundations/diag.h"
#include "zarvo/foundations/value.h"
#include "zarvo/syntax/ast.h"

namespace zarvo {

// The value of `value.field`, or the message (the caller attaches the span).
StrResult<Value> value_field(const Value& value, std::string_view field);

// The name under which `import` binds a value when no rename is given.
std::optional<Str> importable_name(const Value& value);

using NumericUnit = syntax::NumericUnit;
Value numeric_value(double number, NumericUnit unit);

// "{type} does not contain field \"{field}\"" and "cannot access fields on type {type}".
Str field_not_found_error(const TypeDescriptor& type, std::string_view field);
Str fields_not_supported_error(const TypeDescriptor& type);

}  // namespace zarvo
