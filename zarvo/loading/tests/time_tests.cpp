// Datetimes, their display patterns and durations; the arithmetic through the engine-side
// operations, overflow included.

#include <gtest/gtest.h>

#include "loading_harness.h"
#include "zarvo/loading/time.h"

namespace zarvo {
namespace {

using namespace loading_test;

// Parts are checked at several levels, each with its own message. A value that does not fit its
// integer type fails first: day 300 exceeds eight bits, and month -1 is negative. Then comes the
// range of the part, so months 0 and 13 are invalid, and last the combination as a whole. A date
// needs year, month and day, and a time needs hour, minute and second; either may be absent
// altogether, but not partly given.
TEST(Datetime, Constructor) {
  // Each row pairs a source expression with the value or error message expected from it; a third
  // string, where given, repeats the part of the source that the error concerns. Year 0 accepts
  // February 29 because it is divisible by 400, while 2023 is no leap year. With only a year and
  // hour 25 given, the time error wins over the incomplete date.
  check_cases({
      {"datetime(year: 2024, month: 2, day: 29).display()", "\"2024-02-29\""},
      {"datetime(year: 2023, month: 2, day: 29)", "date is invalid"},
      {"datetime(year: 0, month: 2, day: 29).display()", "\"0000-02-29\""},
      {"datetime(year: 10000, month: 1, day: 1)", "date is invalid"},
      {"datetime(year: 3000000000, month: 1, day: 1)", "number too large", "3000000000"},
      {"datetime(month: 13, day: 1, year: 2024)", "month is invalid", "13"},
      {"datetime(month: 0, day: 1, year: 2024)", "month is invalid"},
      {"datetime(month: -1, day: 1, year: 2024)", "number must be at least zero"},
      {"datetime(year: 2024, month: 1, day: 300)", "number too large"},
      {"datetime(hour: 24, minute: 0, second: 0)", "time is invalid"},
      {"datetime(hour: 12)", "time is incomplete"},
      {"datetime(minute: 5)", "time is incomplete"},
      {"datetime(year: 2024, month: 1)", "date is incomplete"},
      {"datetime(day: 1)", "date is incomplete"},
      {"datetime()", "at least one of date or time must be fully specified"},
      {"datetime(year: 2024, hour: 25, minute: 0, second: 0)", "time is invalid"},
      {"datetime(year: \"x\", month: 1, day: 1)", "expected integer, found string", "\"x\""},
      {"datetime(year: 2024, month: 1, day: 1, hour: 0, minute: 0, second: 0).hour()", "0"},
      {"datetime(year: 2024, month: 1, day: 1).hour()", "none"},
      {"datetime(hour: 1, minute: 2, second: 3).year()", "none"},
      {"let d = datetime(year: 2024, month: 1, day: 1); (d.weekday(), d.ordinal())", "(1, 1)"},
      {"datetime(year: 2024, month: 12, day: 31).ordinal()", "366"},
      {"datetime(year: 2023, month: 12, day: 31).ordinal()", "365"},
      {"datetime.weekday(datetime(year: 2024, month: 1, day: 7))", "7"},
      {"datetime(year: 2024, month: 1, day: 1) == datetime(hour: 0, minute: 0, second: 0)", "false"},
      {"datetime.year()", "missing argument: self"},
      {"datetime.year(1)", "expected datetime, found integer"},
  });
}

TEST(Datetime, Today) {
  MemoryWorld world;
  world.add_file("/main.zvo", Bytes::copy_of(""));
  // Pins the current date so that the expected text can be exact; it has to be set before the
  // cases evaluate today().
  world.set_today(datetime_from_ymd(2026, 12, 15));
  check_cases(world, {
      {"datetime.today().display()", "\"2026-12-15\""},
      {"datetime.today(offset: \"x\")", "expected integer or auto, found string"},
  });
  // This evaluation does not use the world above, so no particular date is expected, only a
  // non-empty result.
  EXPECT_EQ(eval_code("datetime.today()").repr.empty(), false);
}

TEST(Datetime, DisplayPatterns) {
  // Patterns pass through two levels of escaping, the C++ literal and then the document's string,
  // so four backslashes here leave one in the pattern. Indices in messages count from 0 within the
  // pattern: in "[year padding:odd]" the modifier starts at 6. January 3, 2021 is a Sunday, which
  // separates the three week numberings: ISO still counts week 53 of 2020, Sunday-based weeks have
  // just reached 01, and Monday-based weeks stay at 00 until January 4. The ordinal of March 1,
  // 2024 is 31 + 29 + 1 = 61, padded to three digits.
  check_cases({
      {"datetime(hour: 9, minute: 5, second: 0).display()", "\"09:05:00\""},
      {"datetime(year: 2024, month: 3, day: 1, hour: 9, minute: 5, second: 0).display()", "\"2024-03-01 09:05:00\""},
      {"datetime(year: 2024, month: 3, day: 1).display(\"[month repr:long] [day padding:none], [year]\")",
       "\"March 1, 2024\""},
      {"datetime(year: 2024, month: 3, day: 1).display(\"[weekday]\")", "\"Friday\""},
      {"datetime(year: 2024, month: 3, day: 1).display(\"[weekday repr:monday]\")", "\"5\""},
      {"datetime(year: 2024, month: 3, day: 1).display(\"[weekday repr:short] [month repr:short]\")", "\"Fri Mar\""},
      {"datetime(year: 2024, month: 3, day: 1).display(\"[year repr:last_two]\")", "\"24\""},
      {"datetime(year: 2024, month: 3, day: 1).display(\"[YEAR]\")", "\"2024\""},
      {"datetime(year: 2024, month: 3, day: 1).display(\"[year sign:mandatory]\")", "\"+2024\""},
      {"datetime(year: -44, month: 3, day: 15).display(\"[year]\")", "\"-0044\""},
      {"datetime(year: 2024, month: 3, day: 1).display(\"[day padding:space].[ordinal]\")", "\" 1.061\""},
      {"datetime(year: 2021, month: 1, day: 3).display(\"[week_number] [week_number repr:sunday] [week_number repr:monday]\")",
       "\"53 01 00\""},
      {"datetime(hour: 18, minute: 2, second: 23).display(\"[hour repr:12][period]\")", "\"06PM\""},
      {"datetime(hour: 0, minute: 2, second: 23).display(\"[hour repr:12][period case:lower]\")", "\"12am\""},
      {"datetime(year: 2024, month: 3, day: 1).display(\"\\\\[[year]\\\\]\")", "\"[2024]\""},
      {"datetime(year: 2024, month: 3, day: 1).display(\"[optional [[year]]]/[first [[month]] [[day]]]\")", "\"2024/03\""},
      {"datetime(year: 2024, month: 3, day: 1).display(\"[hour]\")",
       "failed to format datetime (insufficient information)"},
      {"datetime(hour: 1, minute: 2, second: 3).display(\"[year]\")",
       "failed to format datetime (insufficient information)"},
      {"datetime(year: 2024, month: 3, day: 1).display(\"[year\")", "missing closing bracket for bracket at index 0",
       "\"[year\""},
      {"datetime(year: 2024, month: 3, day: 1).display(\"[yaer]\")", "invalid component name 'yaer' at index 1"},
      {"datetime(year: 2024, month: 3, day: 1).display(\"[]\")", "expected component name at index 1"},
      {"datetime(year: 2024, month: 3, day: 1).display(\"a\\\\b\")", "expected valid escape sequence at index 2"},
      {"datetime(year: 2024, month: 3, day: 1).display(\"[year padding:odd]\")",
       "invalid modifier 'padding:odd' at index 6"},
      {"datetime(year: 2024, month: 3, day: 1).display(\"[ignore]\")",
       "missing required modifier count for component at index 1"},
      {"datetime(year: 2024, month: 3, day: 1).display(pattern: \"[year]\")", "unexpected argument: pattern"},
      {"datetime(year: 2024, month: 3, day: 1).display(1)", "expected string or auto, found integer"},
  });
}

TEST(Duration, ConstructorAndMethods) {
  // The arguments are summed into one signed length, so 1 minute and -90 seconds give -30 seconds,
  // and 3 days and 12 hours give 84 hours. The printed form splits that length again into the
  // largest units that fit, which is why 14 days come back as 2 weeks. The greatest 64-bit count
  // of weeks overflows once it is converted to seconds. Comparing with an integer by == yields
  // false, not an error.
  check_cases({
      {"duration()", "duration()"},
      {"duration().hours()", "0.0"},
      {"duration(days: 3, hours: 12).hours()", "84.0"},
      {"duration(seconds: 90).minutes()", "1.5"},
      {"duration(weeks: 1) == duration(days: 7)", "true"},
      {"duration(minutes: 1, seconds: -90)", "duration(seconds: -30)"},
      {"duration(days: 14)", "duration(weeks: 2)"},
      {"duration(weeks: 9223372036854775807)", "overflow when adding durations"},
      {"duration(seconds: \"1\")", "expected integer, found string"},
      {"duration(seconds: 1) == 1", "false"},
  });
}

// Needs a real calendar date, as the result is dereferenced without a check. Month and day are
// narrowed to eight bits before the validation sees them, so 257 would arrive as 1.
Datetime date(int y, int m, int d) { return *datetime_from_ymd(y, static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(d)); }
// Fills in a time of day directly, with no range check, so callers keep to hours 0 to 23 and
// minutes and seconds 0 to 59. The date fields stay at their defaults.
Datetime time_of(int h, int mi, int s) {
  Datetime t;
  t.kind = Datetime::Kind::Time;
  t.hour = static_cast<std::uint8_t>(h);
  t.minute = static_cast<std::uint8_t>(mi);
  t.second = static_cast<std::uint8_t>(s);
  return t;
}
// The second member counts nanoseconds and is zero here.
Duration secs(std::int64_t s) { return Duration{s, 0}; }

TEST(TimeArithmetic, MovesByDurations) {
  // A plain date moves by whole days only, with the remainder cut towards zero: 23 hours or a
  // single second change nothing, and -36 hours is -1.5 days, which moves back one day to January
  // 30. Rounding down instead would give January 29.
  EXPECT_EQ(*datetime_add_duration(date(2024, 1, 31), secs(86400)), date(2024, 2, 1));
  EXPECT_EQ(*datetime_add_duration(date(2024, 1, 31), secs(23 * 3600)), date(2024, 1, 31));
  EXPECT_EQ(*datetime_sub_duration(date(2024, 1, 31), secs(1)), date(2024, 1, 31));
  EXPECT_EQ(*datetime_add_duration(date(2024, 1, 31), secs(-36 * 3600)), date(2024, 1, 30));
  // A time without a date wraps around midnight in either direction: 23:30 plus one hour is 0:30,
  // and 0:10 less 20 minutes is 23:50.
  EXPECT_EQ(*datetime_add_duration(time_of(23, 30, 0), secs(3600)), time_of(0, 30, 0));
  EXPECT_EQ(*datetime_sub_duration(time_of(0, 10, 0), secs(1200)), time_of(23, 50, 0));
  Datetime dt = date(2024, 2, 28);
  // The helper returns a plain date, so the kind must be changed too; otherwise the two hours
  // would be dropped as less than a day. With it, 23:00 on February 28 carries into the leap day
  // at 01:00.
  dt.kind = Datetime::Kind::DateTime;
  dt.hour = 23;
  Datetime expect = date(2024, 2, 29);
  expect.kind = Datetime::Kind::DateTime;
  expect.hour = 1;
  EXPECT_EQ(*datetime_add_duration(dt, secs(7200)), expect);
}

TEST(TimeArithmetic, Differences) {
  // From February 1 to March 1, 2024 is 29 days because of the leap year.
  EXPECT_EQ(*datetime_difference(date(2024, 3, 1), date(2024, 2, 1)), secs(29 * 86400));
  // The difference is signed and does not wrap around midnight: 10:00 less 12:30 is -2.5 hours, or
  // -9000 seconds.
  EXPECT_EQ(*datetime_difference(time_of(10, 0, 0), time_of(12, 30, 0)), secs(-9000));
  EXPECT_EQ(datetime_difference(date(2024, 3, 1), time_of(1, 0, 0)).error().view(), "cannot subtract time from date");
}

TEST(TimeArithmetic, OverflowIsAnError) {
  // Dates run from the start of year -9999 to the end of year 9999; one day past either end is an
  // error that names the operation.
  EXPECT_EQ(datetime_add_duration(date(9999, 12, 31), secs(86400)).error().view(), "overflow adding duration to date");
  EXPECT_EQ(datetime_sub_duration(date(-9999, 1, 1), secs(86400)).error().view(),
            "overflow subtracting duration from date");
  // This is about 1.07e14 days, so the day count itself has to be range-checked, not just the
  // resulting year.
  EXPECT_EQ(datetime_add_duration(date(2024, 1, 1), secs(INT64_MAX)).error().view(), "overflow adding duration to date");
  Datetime last = date(9999, 12, 31);
  last.kind = Datetime::Kind::DateTime;
  last.hour = 23;
  // A value with both date and time reports leaving the range with a different text than a plain
  // date does.
  EXPECT_EQ(datetime_add_duration(last, secs(3600)).error().view(), "resulting value is out of range");
  EXPECT_EQ(duration_add(secs(INT64_MAX), secs(1)).error().view(), "overflow when adding durations");
  // Neither addition of the members overflows alone: the two nanosecond parts make 1.2 seconds,
  // and the carried second pushes the total past the maximum.
  EXPECT_EQ(duration_add(Duration{INT64_MAX, 600'000'000}, Duration{0, 600'000'000}).error().view(),
            "overflow when adding durations");
  EXPECT_EQ(duration_sub(secs(INT64_MIN), secs(1)).error().view(), "overflow when subtracting durations");
  // The smallest 64-bit value has no positive counterpart.
  EXPECT_EQ(duration_neg(secs(INT64_MIN)).error().view(), "overflow when negating duration");
  EXPECT_FALSE(duration_scale(secs(INT64_MAX), 2.0).has_value());
  // NaN has no meaning as a length, so scaling yields no value instead of converting it to an
  // integer.
  EXPECT_FALSE(duration_scale(secs(1), std::numeric_limits<double>::quiet_NaN()).has_value());
}

TEST(TimeArithmetic, DurationSums) {
  // Nanoseconds reaching a full second carry over: 1.6 + 0.6 = 2.2 seconds.
  EXPECT_EQ(*duration_add(Duration{1, 600'000'000}, Duration{0, 600'000'000}), (Duration{2, 200'000'000}));
  EXPECT_EQ(*duration_sub(secs(1), Duration{0, 500'000'000}), (Duration{0, 500'000'000}));
  // Seconds and nanoseconds must agree in sign: -0.5 seconds is held as 0 and -500'000'000, not as
  // -1 and +500'000'000. The comparison depends on this single form.
  EXPECT_EQ(*duration_add(secs(-1), Duration{0, 500'000'000}), (Duration{0, -500'000'000}));
  EXPECT_EQ(*duration_scale(secs(10), 0.25), (Duration{2, 500'000'000}));
  EXPECT_EQ(*duration_scale(secs(3), 0.5), (Duration{1, 500'000'000}));
}

// The operators on datetimes and durations, as documents write them.
TEST(TimeArithmetic, Operators) {
  // The printed form of a duration shows whole seconds only, so 10 seconds / 4 prints as 2
  // seconds; rows that care about the fraction ask for seconds() and get 2.5. Dividing one
  // duration by another gives a plain number. A date and a time compare as unequal with ==, but
  // ordering them is an error. In the last row, 86400.4 seconds count as one whole day, which
  // moves March 1 to day 2.
  check_cases({
      {"datetime(year: 2024, month: 1, day: 31) + duration(days: 1)", "datetime(year: 2024, month: 2, day: 1)"},
      {"duration(hours: 23) + datetime(year: 2024, month: 1, day: 31)", "datetime(year: 2024, month: 1, day: 31)"},
      {"datetime(year: 2024, month: 1, day: 31) - duration(seconds: 1)", "datetime(year: 2024, month: 1, day: 31)"},
      {"datetime(year: 2024, month: 1, day: 31) + duration(hours: -36)", "datetime(year: 2024, month: 1, day: 30)"},
      {"datetime(hour: 23, minute: 30, second: 0) + duration(hours: 1)", "datetime(hour: 0, minute: 30, second: 0)"},
      {"datetime(hour: 0, minute: 10, second: 0) - duration(minutes: 20)", "datetime(hour: 23, minute: 50, second: 0)"},
      {"(datetime(year: 2024, month: 2, day: 28, hour: 23, minute: 0, second: 0) + duration(hours: 2)).display()",
       "\"2024-02-29 01:00:00\""},
      {"datetime(year: 2024, month: 3, day: 1) - datetime(year: 2024, month: 2, day: 1)", "duration(weeks: 4, days: 1)"},
      {"(datetime(hour: 10, minute: 0, second: 0) - datetime(hour: 12, minute: 30, second: 0)).hours()", "-2.5"},
      {"datetime(year: 2024, month: 3, day: 1) - datetime(hour: 1, minute: 0, second: 0)",
       "cannot subtract time from date"},
      {"datetime(year: 2024, month: 1, day: 1) == datetime(hour: 0, minute: 0, second: 0)", "false"},
      {"datetime(year: 2024, month: 1, day: 1) < datetime(hour: 0, minute: 0, second: 0)",
       "cannot compare date and time"},
      {"datetime(year: 2024, month: 1, day: 1) < datetime(year: 2024, month: 1, day: 2)", "true"},
      {"-datetime(year: 2024, month: 1, day: 1)", "cannot apply unary '-' to datetime"},
      {"+datetime(year: 2024, month: 1, day: 1)", "cannot apply unary '+' to datetime"},
      {"datetime(year: 2024, month: 1, day: 1) + datetime(year: 2024, month: 1, day: 1)",
       "cannot add datetime and datetime"},
      {"datetime(year: 2024, month: 1, day: 1) * 2", "cannot multiply datetime with integer"},
      {"datetime(year: 2024, month: 1, day: 1) - 1", "cannot subtract integer from datetime"},
      {"duration(days: 1) - datetime(year: 2024, month: 1, day: 1)", "cannot subtract datetime from duration"},
      {"duration(days: 1) / datetime(year: 2024, month: 1, day: 1)", "cannot divide duration by datetime"},
      {"duration(days: 1) + 1", "cannot add duration and integer"},
      {"duration(minutes: 1) + duration(seconds: 30)", "duration(minutes: 1, seconds: 30)"},
      {"duration(minutes: 1) - duration(seconds: 90)", "duration(seconds: -30)"},
      {"-duration(seconds: 90)", "duration(minutes: -1, seconds: -30)"},
      {"+duration(seconds: 90)", "cannot apply '+' to duration"},
      {"duration(hours: 1) / duration(minutes: 30)", "2.0"},
      {"duration(seconds: 10) / 4", "duration(seconds: 2)"},
      {"(duration(seconds: 10) / 4).seconds()", "2.5"},
      // Each step rounds to the nanosecond.
      {"(duration(seconds: 1) / 3 * 3).seconds()", "0.999999999"},
      {"duration(seconds: 1) * 3", "duration(seconds: 3)"},
      {"3 * duration(seconds: 1)", "duration(seconds: 3)"},
      {"(duration(seconds: 3) * 0.5).seconds()", "1.5"},
      {"(0.5 * duration(seconds: 3)).seconds()", "1.5"},
      {"duration(seconds: 1) < duration(seconds: 1) * 1.5", "true"},
      {"duration(seconds: 1) * duration(seconds: 1)", "cannot multiply duration with duration"},
      {"duration(seconds: 1) / 0", "cannot divide by zero"},
      {"duration(seconds: 1) / 0.0", "cannot divide by zero"},
      {"duration(seconds: 1) / -0.0", "cannot divide by zero"},
      {"duration(seconds: 1) / duration()", "cannot divide by zero"},
      {"(datetime(year: 2024, month: 3, day: 1) + duration(seconds: 1) * 86400.4).day()", "2"},
  });
}

// Results beyond the range of the values are errors with their own texts, never wrapped.
TEST(TimeArithmetic, OperatorOverflow) {
  // The smallest 64-bit value is written as a subtraction because its digits without the sign do
  // not fit an integer. A time of day cannot overflow: the maximum leaves 15:30:07 after whole
  // days, and 1:00 added gives 16:30:07. Subtracting the minimum from -1 yields exactly the
  // maximum, so subtraction must not negate its right operand first, which would overflow.
  check_cases({
      {"datetime(year: 9999, month: 12, day: 31) + duration(days: 1)", "overflow adding duration to date"},
      {"datetime(year: -9999, month: 1, day: 1) - duration(days: 1)", "overflow subtracting duration from date"},
      {"datetime(year: 2024, month: 1, day: 1) + duration(seconds: 9223372036854775807)",
       "overflow adding duration to date"},
      {"datetime(year: 2024, month: 1, day: 1) - duration(seconds: -9223372036854775807 - 1)",
       "overflow subtracting duration from date"},
      {"datetime(year: 9999, month: 12, day: 31, hour: 23, minute: 0, second: 0) + duration(hours: 1)",
       "resulting value is out of range"},
      {"datetime(hour: 1, minute: 0, second: 0) + duration(seconds: 9223372036854775807)",
       "datetime(hour: 16, minute: 30, second: 7)"},
      {"duration(seconds: 9223372036854775807) + duration(seconds: 1)", "overflow when adding durations"},
      {"duration(seconds: -9223372036854775807) - duration(seconds: 2)", "overflow when subtracting durations"},
      {"duration(seconds: -1) - duration(seconds: -9223372036854775807 - 1)",
       "duration(\n  weeks: 15250284452471,\n  days: 3,\n  hours: 15,\n  minutes: 30,\n  seconds: 7,\n)"},
      {"-duration(seconds: -9223372036854775807 - 1)", "overflow when negating duration"},
      {"duration(seconds: 9223372036854775807) * 2", "overflow when multiplying duration"},
      {"duration(seconds: 9223372036854775807) / 0.5", "overflow when dividing duration"},
  });
}

}  // namespace
}  // namespace zarvo
