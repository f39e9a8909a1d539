#pragma once

// The frame every built-in function runs in: it reads its parameters in declaration order
// with the argument readers, then hands what is left to the completion check, then runs the
// implementation. A failed read returns at once and leaves the unread items with the caller.

#include <string>
#include <string_view>

#include "zarvo/foundations/args.h"
#include "zarvo/foundations/descriptors.h"

namespace zarvo {

// Moves the items the readers left out of the caller's list (the caller keeps its span and no
// items) and fails on the first of them: "unexpected argument: {name}" or "unexpected
// argument".
SourceResult<void> args_finish_moved(Arguments& args);

// The failure of a built-in whose subsystem is not part of this build yet, at the call.
std::unexpected<DiagList> not_yet_available(const Arguments& args, std::string_view what);

// A required positional parameter, a method's receiver (`self`, no docs) and a named one.
ParamSpec param_positional(std::string_view name, std::string_view docs, InputSpec input);
ParamSpec param_self(const TypeDescriptor& type);
ParamSpec param_named(std::string_view name, std::string_view docs, InputSpec input, Value (*def)() = nullptr);
// A positional parameter that may be left out, with its default.
ParamSpec param_optional(std::string_view name, std::string_view docs, InputSpec input, Value (*def)());
// Every remaining positional argument.
ParamSpec param_variadic(std::string_view name, std::string_view docs, InputSpec input);
ParamList param_list(std::initializer_list<ParamSpec> params);

}  // namespace zarvo
