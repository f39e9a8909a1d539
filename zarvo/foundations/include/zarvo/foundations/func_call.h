#pragma once

// Calling a function value, for the built-ins that call back into user code (`map`, `filter`,
// `replace` with a function, ...). Native built-ins and partial applications are called here;
// closures and element functions through the hooks that their owners (the evaluator, the
// content model) install at start-up, so this library needs neither.

#include "zarvo/foundations/diag.h"
#include "zarvo/foundations/value.h"

namespace zarvo {

struct Engine;
struct Context;

// Runs a closure or an element function with the arguments; the hook owns the argument check.
using FuncCallHook = SourceResult<Value> (*)(Engine* engine, Context* context, const Function& func,
                                             Arguments& args);

void install_closure_call(FuncCallHook hook) noexcept;
void install_element_call(FuncCallHook hook) noexcept;

// Calls the function. After a native or element function succeeded, arguments it left unread
// fail the call ("unexpected argument ...") and its result is dropped. A partial application
// passes its captured arguments first, then the given ones.
SourceResult<Value> func_call(Engine* engine, Context* context, const Function& func, Arguments args);

}  // namespace zarvo
