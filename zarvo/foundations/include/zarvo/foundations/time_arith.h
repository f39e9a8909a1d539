#pragma once

// Dates, times and durations: the calendar rules and the arithmetic the operators apply to
// them, with every overflow an error rather than a wrapped value.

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
// By a factor, or divided by a divisor (not zero), rounded to the nearest nanosecond.
StrResult<Duration> duration_scale(const Duration& a, double factor);
StrResult<Duration> duration_div(const Duration& a, double divisor);
double duration_total_seconds(const Duration& a);

// The datetime of a text in one of the forms decoded data writes dates in, exactly:
// "2024-03-01T12:30:00Z", "2024-03-01T12:30:00", "2024-03-01" and "12:30:00" (the "Z" is
// dropped; no offset is kept). None for anything else, fractions and numeric offsets included.
std::optional<Datetime> datetime_from_data_text(std::string_view text);

}  // namespace zarvo
