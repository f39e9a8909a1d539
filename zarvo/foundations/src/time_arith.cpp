// Calendar arithmetic on the proleptic Gregorian calendar (year 0 exists) with <chrono>,
// durations of whole seconds and nanoseconds with checked sums, and the date texts of data.

#include <chrono>
#include <cmath>
#include <string>

#include "zarvo/foundations/time_arith.h"

namespace zarvo {

namespace {

namespace chr = std::chrono;

constexpr std::int64_t kNanos = 1'000'000'000;
constexpr std::int64_t kDay = 86'400;

// Counts days from 1970-01-01, so 1970-01-02 gives 1. Working on this count leaves month lengths
// and leap years to chrono.
chr::sys_days days_of(const Datetime& d) {
  return chr::sys_days(chr::year(d.year) / chr::month(d.month) / chr::day(d.day));
}

// Goes back from a day count to calendar fields. It fills in just the year, month and day, so
// shift copies those three and keeps the kind and time of its own result.
std::optional<Datetime> date_of_days(chr::sys_days days) {
  const chr::year_month_day ymd(days);
  const int y = static_cast<int>(ymd.year());
  if (y < -9999 || y > 9999) return std::nullopt;
  Datetime d;
  d.year = y;
  d.month = static_cast<std::uint8_t>(static_cast<unsigned>(ymd.month()));
  d.day = static_cast<std::uint8_t>(static_cast<unsigned>(ymd.day()));
  return d;
}

// Seconds and nanoseconds of the same sign, nanoseconds within a second.
std::optional<Duration> normalise(std::int64_t s, std::int64_t ns) {
  s += ns / kNanos;  // |ns| < 2e9 here, so this cannot overflow beyond one second
  ns %= kNanos;
  // Moves one second between the parts when their signs differ: 5 s and -1 ns become 4 s and
  // 999,999,999 ns. With zero seconds, the nanoseconds keep their own sign.
  if (s > 0 && ns < 0) {
    --s;
    ns += kNanos;
  } else if (s < 0 && ns > 0) {
    ++s;
    ns -= kNanos;
  }
  return Duration{s, static_cast<std::int32_t>(ns)};
}

std::string_view kind_name(const Datetime& d) {
  switch (d.kind) {
    case Datetime::Kind::Date: return "date";
    case Datetime::Kind::Time: return "time";
    case Datetime::Kind::DateTime: return "datetime";
  }
  return "datetime";
}

// Nanoseconds since midnight; 01:00:00 gives 3,600,000,000,000. The cast of the hour widens the
// whole sum to 64 bits before the multiplication, which would not fit in 32.
std::int64_t time_nanos(const Datetime& d) {
  return (static_cast<std::int64_t>(d.hour) * 3600 + d.minute * 60 + d.second) * kNanos + d.nanosecond;
}

// Expects a count from 0 up to, but not including, one full day. Callers wrap it first, since a
// larger count would put the hour past 23.
void set_time(Datetime& d, std::int64_t nanos_of_day) {
  const std::int64_t secs = nanos_of_day / kNanos;
  d.nanosecond = static_cast<std::uint32_t>(nanos_of_day % kNanos);
  d.hour = static_cast<std::uint8_t>(secs / 3600);
  d.minute = static_cast<std::uint8_t>(secs / 60 % 60);
  d.second = static_cast<std::uint8_t>(secs % 60);
}

// Moves by a duration whose direction is given by `sign`; the overflow text by kind.
StrResult<Datetime> shift(const Datetime& d, const Duration& by, int sign) {
  const bool add = sign > 0;
  const auto overflow = [&]() -> std::unexpected<Str> {
    if (d.kind == Datetime::Kind::DateTime) return std::unexpected(Str("resulting value is out of range"));
    return std::unexpected(Str(add ? "overflow adding duration to date" : "overflow subtracting duration from date"));
  };
  // Whole days and the rest of the day in nanoseconds, both with the sign of the move.
  std::int64_t days = by.seconds / kDay;
  // Division truncates toward zero, so both parts share a sign: -90,000 s gives -1 day and -3,600
  // s. For a normalised duration the rest is shorter than a day, so a single carry is enough
  // further down.
  std::int64_t rest = (by.seconds % kDay) * kNanos + by.nanoseconds;
  if (!add) {
    days = -days;
    rest = -rest;
  }
  Datetime out = d;
  if (d.kind == Datetime::Kind::Time) {
    const std::int64_t day_nanos = kDay * kNanos;
    // A time has no date to carry into, so whole days drop out: 23:00 plus 2 hours is 25 hours,
    // which wraps to 01:00.
    std::int64_t t = (time_nanos(d) + rest) % day_nanos;
    // The remainder keeps the sign of the dividend: 01:00 minus 2 hours leaves -1 hour, and adding
    // a day makes it 23:00.
    if (t < 0) t += day_nanos;
    set_time(out, t);
    return out;
  }
  if (days > INT32_MAX || days < INT32_MIN) return overflow();
  // A plain date skips this block and ignores the rest of the day, so adding 36 hours moves it by
  // one day.
  if (d.kind == Datetime::Kind::DateTime) {
    const std::int64_t day_nanos = kDay * kNanos;
    std::int64_t t = time_nanos(d) + rest;
    // Passing midnight changes the day count before the date is computed: 23:00 plus 2 hours
    // becomes 01:00 with one more day.
    if (t >= day_nanos) {
      t -= day_nanos;
      ++days;
    } else if (t < 0) {
      t += day_nanos;
      --days;
    }
    set_time(out, t);
  }
  auto date = date_of_days(days_of(d) + chr::days(days));
  if (!date) return overflow();
  out.year = date->year;
  out.month = date->month;
  out.day = date->day;
  return out;
}

}  // namespace

// The year is checked before chr::year is built, as that type is not required to hold the full
// int32 range. ok() then refuses days the month lacks, such as 29 February 2023.
std::optional<Datetime> datetime_from_ymd(std::int32_t year, std::uint8_t month, std::uint8_t day) {
  if (year < -9999 || year > 9999 || month < 1 || month > 12) return std::nullopt;
  const chr::year_month_day ymd{chr::year{year}, chr::month{month}, chr::day{day}};
  if (!ymd.ok()) return std::nullopt;
  Datetime d;
  d.kind = Datetime::Kind::Date;
  d.year = year;
  d.month = month;
  d.day = day;
  return d;
}

// Monday is 1 and Sunday is 7; a value without a date has no weekday.
std::optional<int> datetime_weekday(const Datetime& d) {
  if (!d.has_date()) return std::nullopt;
  return static_cast<int>(chr::weekday(days_of(d)).iso_encoding());
}

// Counts from 1, so 1 January gives 1 and 1 March gives 60, or 61 in a leap year.
std::optional<int> datetime_ordinal(const Datetime& d) {
  if (!d.has_date()) return std::nullopt;
  const chr::sys_days first(chr::year(d.year) / chr::January / 1);
  return static_cast<int>((days_of(d) - first).count()) + 1;
}

StrResult<Datetime> datetime_add_duration(const Datetime& d, const Duration& by) { return shift(d, by, 1); }
StrResult<Datetime> datetime_sub_duration(const Datetime& d, const Duration& by) { return shift(d, by, -1); }

// Computes left minus right for two values of the same kind; mixed kinds give an error that names
// both.
StrResult<Duration> datetime_difference(const Datetime& left, const Datetime& right) {
  if (left.kind != right.kind) {
    return std::unexpected(Str("cannot subtract " + std::string(kind_name(right)) + " from " + std::string(kind_name(left))));
  }
  std::int64_t secs = 0, nanos = 0;
  if (left.has_date()) secs = (days_of(left) - days_of(right)).count() * kDay;
  if (left.has_time()) {
    const std::int64_t diff = time_nanos(left) - time_nanos(right);
    // The days and the time of day can pull in opposite directions. From 00:00:00.5 to midnight of
    // the next day, secs is 86,400 and nanos is -500,000,000, which normalise turns into 86,399 s
    // and 500,000,000 ns.
    secs += diff / kNanos;
    nanos = diff % kNanos;
  }
  // normalise returns a value on each path, so the optional is read without a test.
  return *normalise(secs, nanos);
}

StrResult<Duration> duration_add(const Duration& a, const Duration& b) {
  std::int64_t s;
  if (__builtin_add_overflow(a.seconds, b.seconds, &s)) return std::unexpected(Str("overflow when adding durations"));
  const std::int64_t ns = static_cast<std::int64_t>(a.nanoseconds) + b.nanoseconds;
  // normalise may still carry one second out of `ns`. That can overflow only if `s` already sits
  // at the limit on the same side, so this is tested first.
  if ((ns >= kNanos && s == INT64_MAX) || (ns <= -kNanos && s == INT64_MIN)) {
    return std::unexpected(Str("overflow when adding durations"));
  }
  return *normalise(s, ns);
}

// Subtracts directly instead of adding duration_neg(b), because a `b` with the smallest second
// count cannot be negated although the difference may fit.
StrResult<Duration> duration_sub(const Duration& a, const Duration& b) {
  std::int64_t s;
  if (__builtin_sub_overflow(a.seconds, b.seconds, &s)) return std::unexpected(Str("overflow when subtracting durations"));
  const std::int64_t ns = static_cast<std::int64_t>(a.nanoseconds) - b.nanoseconds;
  if ((ns >= kNanos && s == INT64_MAX) || (ns <= -kNanos && s == INT64_MIN)) {
    return std::unexpected(Str("overflow when subtracting durations"));
  }
  return *normalise(s, ns);
}

StrResult<Duration> duration_neg(const Duration& a) {
  // The smallest int64 has no positive counterpart. Otherwise both parts are negated together,
  // which keeps their signs in agreement.
  if (a.seconds == INT64_MIN) return std::unexpected(Str("overflow when negating duration"));
  return Duration{-a.seconds, -a.nanoseconds};
}

// A double carries 53 bits, so a long duration can lose its nanoseconds here; duration_scale and
// duration_div inherit that rounding.
double duration_total_seconds(const Duration& a) {
  return static_cast<double>(a.seconds) + static_cast<double>(a.nanoseconds) / 1e9;
}

namespace {

// A total of seconds as a duration, rounded to the nearest nanosecond (ties to even); beyond
// the second count, or not a number, there is none.
StrResult<Duration> duration_of_total(long double total, std::string_view overflow) {
  // The bound lies just under 2^63, about 9.223e18, so the cast to int64 below stays in range.
  if (!std::isfinite(total) || std::fabs(total) >= 9.2e18L) return std::unexpected(Str(overflow));
  const long double whole = std::trunc(total);
  // Rounding can reach a full second: a total of 1.9999999999 splits into 1 s and 1,000,000,000
  // ns, which normalise carries to 2 s.
  const long double frac = std::nearbyint((total - whole) * 1e9L);
  return *normalise(static_cast<std::int64_t>(whole), static_cast<std::int64_t>(frac));
}

}  // namespace

StrResult<Duration> duration_scale(const Duration& a, double factor) {
  const double total = duration_total_seconds(a) * factor;
  return duration_of_total(total, "overflow when multiplying duration");
}

StrResult<Duration> duration_div(const Duration& a, double divisor) {
  // Dividing by zero gives infinity or NaN, which duration_of_total reports as overflow.
  const double total = duration_total_seconds(a) / divisor;
  return duration_of_total(total, "overflow when dividing duration");
}

namespace {

// Exactly n decimal digits.
bool digits(std::string_view& s, std::size_t n, int& out) {
  // `s` and `out` change only on success, so a failed read consumes nothing of this number.
  if (s.size() < n) return false;
  int v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  s.remove_prefix(n);
  return true;
}

bool eat(std::string_view& s, char c) {
  if (s.empty() || s.front() != c) return false;
  s.remove_prefix(1);
  return true;
}

// year "-" month "-" day, a day the calendar has.
std::optional<Datetime> read_date(std::string_view& s) {
  int y, m, d;
  if (!digits(s, 4, y) || !eat(s, '-') || !digits(s, 2, m) || !eat(s, '-') || !digits(s, 2, d)) return std::nullopt;
  // Two digits reach 99 at most, so the narrowing keeps the value, and datetime_from_ymd refuses
  // dates such as 2023-02-30.
  return datetime_from_ymd(y, static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(d));
}

// hour ":" minute ":" second, without a fraction.
bool read_time(std::string_view& s, Datetime& dt) {
  int h, mi, se;
  if (!digits(s, 2, h) || !eat(s, ':') || !digits(s, 2, mi) || !eat(s, ':') || !digits(s, 2, se)) return false;
  // Refuses 24:00:00 and a leap second written as 60. The fields of `dt` are written after this
  // test, so a failure leaves them as they were.
  if (h > 23 || mi > 59 || se > 59) return false;
  dt.hour = static_cast<std::uint8_t>(h);
  dt.minute = static_cast<std::uint8_t>(mi);
  dt.second = static_cast<std::uint8_t>(se);
  return true;
}

}  // namespace

// Accepts a date, a date and time joined by "T", or a time alone. Once a valid date has been read
// there is no way back to the time form, so "2024-05-01 12:00:00" with a space gives nullopt.
std::optional<Datetime> datetime_from_data_text(std::string_view text) {
  std::string_view s = text;
  if (auto date = read_date(s)) {
    Datetime dt = *date;
    if (s.empty()) return dt;
    if (!eat(s, 'T') || !read_time(s, dt)) return std::nullopt;
    eat(s, 'Z');  // accepted and dropped: the value keeps no offset
    if (!s.empty()) return std::nullopt;
    dt.kind = Datetime::Kind::DateTime;
    return dt;
  }
  // read_date may have consumed some characters before it failed, so the time is read from the
  // full text again.
  s = text;
  Datetime dt;
  if (!read_time(s, dt) || !s.empty()) return std::nullopt;
  dt.kind = Datetime::Kind::Time;
  return dt;
}

}  // namespace zarvo
