#pragma once

// The methods that change an array or dictionary held in a variable or another place
// (`push`, `pop`, `insert`, `remove`), and the accessors (`first`, `last`, `at`) that hand out
// one element as a place of its own when they are assigned to. Both read their own arguments
// and end with the check for leftover arguments; other holders of the same array or
// dictionary never see the change.

#include <string_view>

#include "zarvo/foundations/diag.h"
#include "zarvo/foundations/value.h"

namespace zarvo {

// The removed element, or none. Errors stand at `span` (the call), except argument errors.
SourceResult<Value> value_call_mutating_method(Value& place, std::string_view method, Arguments args, Span span);
// The element's slot inside the place's container, valid until the container changes again.
SourceResult<Value*> value_call_access_method(Value& place, std::string_view method, Arguments args, Span span);

}  // namespace zarvo
