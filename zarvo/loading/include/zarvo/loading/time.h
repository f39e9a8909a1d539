#pragma once

// Dates, times and durations as documents see them: display patterns. The arithmetic lives
// with the values (time_arith.h); the `datetime` and `duration` types' constructors and
// methods are installed with the loading functions.

#include <optional>
#include <string_view>

#include "zarvo/foundations/diag.h"
#include "zarvo/foundations/time_arith.h"
#include "zarvo/foundations/value.h"

namespace zarvo {

// The text of a datetime under a display pattern (none: the default of its kind), or the
// pattern's parse message or the format message.
StrResult<Str> datetime_display(const Datetime& d, std::optional<std::string_view> pattern);
// Only the pattern's parse message, if any.
StrResult<void> display_pattern_check(std::string_view pattern);

}  // namespace zarvo
