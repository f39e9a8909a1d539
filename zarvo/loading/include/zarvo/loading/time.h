#pragma once

// Dates, times and durations: the calendar rules and the arithmetic the operators apply to
// them, with every overflow an error rather than a wrapped value. The `datetime` and
// `duration` types' constructors and methods are installed with the loading functions.

#include <optional>
#include <string_view>

#include "zarvo/foundations/diag.h"
#include "zarvo/foundations/value.h"

namespace zarvo {

// A date of years -9999 to 9999; none when the three do not form one.
std::optional<Datetime> datetime_from_ymd(std::int32_t year, std::uint8_t month, std::uint8_t day);
// 1 for Monday to 7 for Sunday; none for a time.
std::optional<int> datetime_weekday(const Datetime& d);
std::optional<int> datetime_ordinal(const Datetime& d);

StrResult<Datetime> datetime_add_duration(const Datetime& d, const Duration& by);
StrResult<Datetime> datetime_sub_duration(const Datetime& d, const Duration& by);
// left - right: "cannot subtract {right kind} from {left kind}"
StrResult<Duration> datetime_difference(const Datetime& left, const Datetime& right);

StrResult<Duration> duration_add(const Duration& a, const Duration& b);
StrResult<Duration> duration_sub(const Duration& a, const Duration& b);
StrResult<Duration> duration_neg(const Duration& a);
// By a factor, rounded to the nearest nanosecond.
StrResult<Duration> duration_scale(const Duration& a, double factor);
double duration_total_seconds(const Duration& a);

// The text of a datetime under a display pattern (none: the default of its kind), or the
// pattern's parse message or the format message.
StrResult<Str> datetime_display(const Datetime& d, std::optional<std::string_view> pattern);
// Only the pattern's parse message, if any.
StrResult<void> display_pattern_check(std::string_view pattern);

}  // namespace zarvo
