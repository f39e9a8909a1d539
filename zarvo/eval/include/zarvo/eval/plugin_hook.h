#pragma once

// Calls of a plugin's functions from code (`plugin.name(..)`): the evaluator owns the call
// expression, the loading module owns plugins and installs the routine once at start-up.
// Until then a plugin value has no callable members.

#include <string_view>

#include "zarvo/foundations/diag.h"
#include "zarvo/foundations/value.h"

namespace zarvo {

// Calls the function `name` of `plugin` with the call's arguments; its own messages are
// reported at `call_span`, the span of the whole call expression.
using PluginCallHook = SourceResult<Value> (*)(const Value& plugin, std::string_view name, Arguments& args,
                                               Span call_span);
void install_plugin_call(PluginCallHook call) noexcept;

}  // namespace zarvo
