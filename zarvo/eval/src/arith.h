#pragma once

// The operators that the value library does not define: subtraction, division, the unary
// signs and containment. Each gives a value or a message without a span.

#include "zarvo/foundations/diag.h"
#include "zarvo/foundations/value.h"

namespace zarvo::eval_detail {

StrResult<Value> op_sub(Value a, Value b);
StrResult<Value> op_div(Value a, Value b);
StrResult<Value> op_neg(Value a);
StrResult<Value> op_pos(Value a);
// Whether `b` contains `a`, or "cannot apply 'in' to {} and {}".
StrResult<bool> value_contains(const Value& a, const Value& b);

}  // namespace zarvo::eval_detail
