#pragma once

// Calling a user's function from a built-in with values of its own (the searchers, tests,
// mappers, folders and keys of the array methods): a fresh argument list whose every item,
// like the list itself, carries the function's span, so that errors about the call point at
// the function.

#include <span>

#include "zarvo/foundations/func_call.h"

namespace zarvo {

// Calls with the values as positional arguments, moved out of `values`.
SourceResult<Value> callback_call(Engine* engine, Context* context, const Function& func, std::span<Value> values);
SourceResult<Value> callback_call(Engine* engine, Context* context, const Function& func, Value a);
SourceResult<Value> callback_call(Engine* engine, Context* context, const Function& func, Value a, Value b);

// Calls a test with one item and casts its answer to a boolean; an answer of another type fails
// with the cast's message at the function's span.
SourceResult<bool> callback_test(Engine* engine, Context* context, const Function& func, Value item);

}  // namespace zarvo
