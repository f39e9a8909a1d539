// The `datetime` and `duration` types' constructors and methods, installed into their type
// records of the value core at start-up.

#include <string>

#include "zarvo/eval/eval.h"
#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/cast_named.h"
#include "zarvo/foundations/descriptors.h"
#include "zarvo/foundations/native_frame.h"
#include "zarvo/foundations/scope.h"
#include "zarvo/loading/time.h"

namespace zarvo {

namespace {

// Casts such as this one are handed to args_named by address and report plain string errors, since
// they see only the value and have no span to attach.
StrResult<std::int64_t> int_cast(Value v) { return int_from_value(std::move(v)); }
// Reads the value as a 64-bit integer and checks the range before narrowing, because the cast to
// 32 bits would otherwise change the year silently: 2147483648 is refused instead of turning
// negative. Negative years pass here; datetime_from_ymd decides whether the date exists.
StrResult<std::int32_t> year_cast(Value v) {
  auto i = int_from_value(std::move(v));
  if (!i) return std::unexpected(std::move(i.error()));
  if (*i < INT32_MIN || *i > INT32_MAX) return fail("number too large");
  return static_cast<std::int32_t>(*i);
}
// Gives the two ends of the range their own messages: -1 "must be at least zero", 256 "too large".
// It only guarantees 0 to 255, so each caller still has to apply the tighter limit of its field.
StrResult<std::uint8_t> u8_cast(Value v) {
  auto i = int_from_value(std::move(v));
  if (!i) return std::unexpected(std::move(i.error()));
  if (*i < 0) return fail("number must be at least zero");
  if (*i > 255) return fail("number too large");
  return static_cast<std::uint8_t>(*i);
}
// The byte range is checked first, so 13 and 0 give "month is invalid" while 300 gives "number too
// large" from u8_cast.
StrResult<std::uint8_t> month_cast(Value v) {
  auto m = u8_cast(std::move(v));
  if (!m) return m;
  if (*m < 1 || *m > 12) return fail("month is invalid");
  return m;
}

InputSpec returns_datetime() { return InputSpec::of(kDatetimeType); }
InputSpec returns_duration() { return InputSpec::of(kDurationType); }
// None is part of the return type because field_call yields none when the datetime lacks the half
// that holds the field.
InputSpec returns_int_or_none() { return InputSpec::of(kIntType) | InputSpec::of(kNoneType); }
InputSpec returns_str() { return InputSpec::of(kStrType); }
InputSpec returns_float() { return InputSpec::of(kFloatType); }

// ---- datetime --------------------------------------------------------------------------------

SourceResult<Value> datetime_call(Engine*, Context*, Arguments& args) {
  // Every argument is optional at this point: a parameter left out gives an empty optional, not an
  // error. Which combinations make sense is decided further down, once args_finish_moved has run,
  // and that call has to come after all the names have been asked for.
  ZARVO_TRY(year, args_named(args, "year", &year_cast));
  ZARVO_TRY(month, args_named(args, "month", &month_cast));
  ZARVO_TRY(day, args_named(args, "day", &u8_cast));
  ZARVO_TRY(hour, args_named(args, "hour", &u8_cast));
  ZARVO_TRY(minute, args_named(args, "minute", &u8_cast));
  ZARVO_TRY(second, args_named(args, "second", &u8_cast));
  ZARVO_TRY_VOID(args_finish_moved(args));
  Datetime dt;
  // The hour stands for the whole time half. With it, minute and second are both required; without
  // it, neither may appear. So hour 14 with minute 30 but no second is "time is incomplete", and
  // so is minute 30 alone.
  const bool has_time = hour.has_value();
  if (has_time) {
    if (!minute || !second) return error_at(args.span, "time is incomplete");
    // u8_cast let through anything up to 255, so the clock limits are applied here. Second 60 is
    // refused, which leaves no way to write a leap second.
    if (*hour > 23 || *minute > 59 || *second > 59) return error_at(args.span, "time is invalid");
    dt.hour = *hour;
    dt.minute = *minute;
    dt.second = *second;
  } else if (minute || second) {
    return error_at(args.span, "time is incomplete");
  }
  // The year stands for the date half in the same way. The month is already known to be 1 to 12,
  // but the day only 0 to 255, so checking the day against its month is left to datetime_from_ymd,
  // whose empty result becomes "date is invalid".
  const bool has_date = year.has_value();
  if (has_date) {
    if (!month || !day) return error_at(args.span, "date is incomplete");
    auto date = datetime_from_ymd(*year, *month, *day);
    if (!date) return error_at(args.span, "date is invalid");
    dt.year = date->year;
    dt.month = date->month;
    dt.day = date->day;
  } else if (month || day) {
    return error_at(args.span, "date is incomplete");
  }
  // Reached with neither half only when no argument was given at all, since a lone part has
  // already returned above. The choice of kind below relies on this check: its last branch takes
  // "no date" to mean that a time is present.
  if (!has_date && !has_time) return error_at(args.span, "at least one of date or time must be fully specified");
  dt.kind = has_date && has_time ? Datetime::Kind::DateTime : has_date ? Datetime::Kind::Date : Datetime::Kind::Time;
  return Value::datetime(dt);
}

// The inner optional carries the meaning of the value: empty for auto, filled for an integer.
// Failure is the outer result, so auto is a success that holds nothing.
StrResult<std::optional<std::int64_t>> offset_cast(Value v) {
  if (v.is_auto()) return std::optional<std::int64_t>();
  if (v.is(Tag::Int)) return std::optional(v.as_int());
  return mismatch(InputSpec::of(kIntType) | InputSpec::of(kAutoType), v);
}

// The offset arrives doubly optional: the outer layer is empty when the argument is left out, the
// inner one when it is auto. value_or flattens both to nullopt, so leaving it out and writing auto
// do the same, while offset 2 reaches the world as 2.
SourceResult<Value> today_call(Engine* engine, Context*, Arguments& args) {
  ZARVO_TRY(offset, args_named(args, "offset", &offset_cast));
  ZARVO_TRY_VOID(args_finish_moved(args));
  std::optional<Datetime> today;
  // A null engine or world leaves the date empty, so it ends in the same error as a world that
  // gives no date.
  if (engine && engine->world) today = world_today_tracked(*engine->world, offset.value_or(std::nullopt));
  if (!today) return error_at(args.span, "unable to get the current date");
  return Value::datetime(*today);
}

// Checks the pattern while casting, so a malformed one fails as an argument error before any
// formatting starts. Auto becomes an empty inner optional, which display_call turns into the
// default format. The value is moved only in the branch that returns, so the mismatch at the end
// still sees it whole.
StrResult<std::optional<Str>> pattern_cast(Value v) {
  if (v.is_auto()) return std::optional<Str>();
  if (v.is(Tag::Str) || v.is(Tag::Symbol)) {
    auto s = str_from_value(std::move(v));
    if (!s) return std::unexpected(std::move(s.error()));
    ZARVO_TRY_VOID(display_pattern_check(s->view()));
    return std::optional(std::move(*s));
  }
  return mismatch(InputSpec::of(kStrType) | InputSpec::of(kAutoType), v);
}

SourceResult<Value> display_call(Engine*, Context*, Arguments& args) {
  // The receiver comes as the first positional argument, so it has to be taken before args_eat
  // looks for the pattern.
  ZARVO_TRY(self, args_expect(args, "self", &datetime_from_value));
  ZARVO_TRY(pattern, args_eat(args, &pattern_cast));
  ZARVO_TRY_VOID(args_finish_moved(args));
  // This view points into the string held by pattern, which must therefore stay alive and unmoved
  // until datetime_display has returned.
  std::optional<std::string_view> text;
  if (pattern && *pattern) text = (*pattern)->view();
  auto out = datetime_display(self, text);
  if (!out) return error_at(args.span, out.error().view());
  return Value::str(std::move(*out));
}

// One body for all the field accessors. The getter is a template argument, not a runtime one, so
// each instance is a plain function with the signature a descriptor's call needs. A getter
// returning nullopt becomes none.
template <std::optional<int> (*Field)(const Datetime&)>
SourceResult<Value> field_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, args_expect(args, "self", &datetime_from_value));
  ZARVO_TRY_VOID(args_finish_moved(args));
  const auto v = Field(self);
  return v ? Value::integer(*v) : Value::none();
}

// The getters ask which halves are present before they read a field, because a time-only value
// still has year, month and day members that were never set from arguments. Hour, minute and
// second are guarded in the same way by has_time.
std::optional<int> year_of(const Datetime& d) { return d.has_date() ? std::optional(static_cast<int>(d.year)) : std::nullopt; }
std::optional<int> month_of(const Datetime& d) { return d.has_date() ? std::optional<int>(d.month) : std::nullopt; }
std::optional<int> day_of(const Datetime& d) { return d.has_date() ? std::optional<int>(d.day) : std::nullopt; }
std::optional<int> hour_of(const Datetime& d) { return d.has_time() ? std::optional<int>(d.hour) : std::nullopt; }
std::optional<int> minute_of(const Datetime& d) { return d.has_time() ? std::optional<int>(d.minute) : std::nullopt; }
std::optional<int> second_of(const Datetime& d) { return d.has_time() ? std::optional<int>(d.second) : std::nullopt; }

// No parameter gets a default here, so datetime_call can tell a missing part from a given one. The
// names must match the strings it looks up.
ParamList datetime_params() {
  return param_list({param_named("year", "The year of the datetime.", InputSpec::of(kIntType)),
                     param_named("month", "The month of the datetime.", InputSpec::of(kIntType)),
                     param_named("day", "The day of the datetime.", InputSpec::of(kIntType)),
                     param_named("hour", "The hour of the datetime.", InputSpec::of(kIntType)),
                     param_named("minute", "The minute of the datetime.", InputSpec::of(kIntType)),
                     param_named("second", "The second of the datetime.", InputSpec::of(kIntType))});
}
// The auto default describes what today_call does when the offset is missing.
ParamList today_params() {
  return param_list({param_named("offset",
                                 "An offset to apply to the current UTC date. If set to `{auto}`, the offset will be "
                                 "the local offset.",
                                 InputSpec::of(kIntType) | InputSpec::of(kAutoType), [] { return Value::auto_(); })});
}
ParamList display_params() {
  ParamSpec pattern = param_positional("pattern", "The format used to display the datetime.",
                                       InputSpec::of(kStrType) | InputSpec::of(kAutoType));
  // The pattern may be left out, as display_call takes it with args_eat and accepts an empty
  // result. The auto default stands for the same case.
  pattern.required = false;
  pattern.default_value = [] { return Value::auto_(); };
  return param_list({param_self(kDatetimeType), pattern});
}
ParamList datetime_self_params() { return param_list({param_self(kDatetimeType)}); }

// Pass fcall with its own ampersand, but fparams and freturns as bare function names, because the
// macro adds the ampersand for those. The preprocessor splits arguments at commas, so a template
// instance with two arguments would need parentheses.
#define TIME_FUNC(ident, fcall, fname, qname, ftitle, fdocs, fparams, freturns)                   \
  const FuncDescriptor ident{.call = fcall,                                                      \
                             .name = fname,                                                      \
                             .qualified_name = qname,                                            \
                             .title = ftitle,                                                    \
                             .docs = fdocs,                                                      \
                             .scope = Lazy(&scope_new),                                          \
                             .params = Lazy(&fparams),                                           \
                             .returns = Lazy(&freturns)};

TIME_FUNC(kDatetimeConstruct, &datetime_call, "datetime", "datetime", "Construct",
          "Creates a new datetime.\n\nYou can specify the datetime using a year, month, day, hour, minute, and "
          "second. Giving year, month and day stores a date, giving hour, minute and second stores a time, and "
          "giving all six stores both; `display` picks its default format accordingly.",
          datetime_params, returns_datetime)
TIME_FUNC(kToday, &today_call, "today", "datetime.today", "Today", "Returns the current date.", today_params,
          returns_datetime)
TIME_FUNC(kDisplay, &display_call, "display", "datetime.display", "Display",
          "Displays the datetime in a specified format.\n\nDepending on whether you have defined just a date, a "
          "time or both, the default format will be different: `[year]-[month]-[day]`, "
          "`[hour]:[minute]:[second]`, or `[year]-[month]-[day] [hour]:[minute]:[second]`.",
          display_params, returns_str)
TIME_FUNC(kYear, &field_call<year_of>, "year", "datetime.year", "Year",
          "The year if it was specified, or `{none}` for times without a date.", datetime_self_params, returns_int_or_none)
TIME_FUNC(kMonth, &field_call<month_of>, "month", "datetime.month", "Month",
          "The month if it was specified, or `{none}` for times without a date.", datetime_self_params, returns_int_or_none)
TIME_FUNC(kWeekday, &field_call<datetime_weekday>, "weekday", "datetime.weekday", "Weekday",
          "The weekday (counting Monday as 1) or `{none}` for times without a date.", datetime_self_params,
          returns_int_or_none)
TIME_FUNC(kDay, &field_call<day_of>, "day", "datetime.day", "Day",
          "The day if it was specified, or `{none}` for times without a date.", datetime_self_params, returns_int_or_none)
TIME_FUNC(kHour, &field_call<hour_of>, "hour", "datetime.hour", "Hour",
          "The hour if it was specified, or `{none}` for dates without a time.", datetime_self_params, returns_int_or_none)
TIME_FUNC(kMinute, &field_call<minute_of>, "minute", "datetime.minute", "Minute",
          "The minute if it was specified, or `{none}` for dates without a time.", datetime_self_params,
          returns_int_or_none)
TIME_FUNC(kSecond, &field_call<second_of>, "second", "datetime.second", "Second",
          "The second if it was specified, or `{none}` for dates without a time.", datetime_self_params,
          returns_int_or_none)
TIME_FUNC(kOrdinal, &field_call<datetime_ordinal>, "ordinal", "datetime.ordinal", "Ordinal",
          "The ordinal (day of the year), or `{none}` for times without a date.", datetime_self_params,
          returns_int_or_none)

const FuncDescriptor* datetime_constructor() { return &kDatetimeConstruct; }
Scope datetime_scope() {
  Scope scope = scope_new_marked();
  // A method needs an entry here as well as its TIME_FUNC descriptor, or it never enters the
  // scope. The constructor is left out because it is installed separately.
  for (const FuncDescriptor* f : {&kToday, &kDisplay, &kYear, &kMonth, &kWeekday, &kDay, &kHour, &kMinute, &kSecond, &kOrdinal})
    scope.define_func(*f);
  return scope;
}

// ---- duration --------------------------------------------------------------------------------

SourceResult<Value> duration_call(Engine*, Context*, Arguments& args) {
  std::int64_t parts[5] = {};
  static constexpr std::string_view kNames[] = {"seconds", "minutes", "hours", "days", "weeks"};
  // Seconds per unit, in the same order as kNames: the loops pair name, part and factor by index,
  // so both tables and the size of parts must change together.
  static constexpr std::int64_t kUnits[] = {1, 60, 3600, 86400, 604800};
  for (int i = 0; i < 5; ++i) {
    ZARVO_TRY(v, args_named(args, kNames[i], &int_cast));
    parts[i] = v.value_or(0);
  }
  ZARVO_TRY_VOID(args_finish_moved(args));
  std::int64_t total = 0;
  for (int i = 0; i < 5; ++i) {
    std::int64_t scaled;
    // The addition runs only if the multiplication fitted, so scaled is valid when it is used.
    // Negative parts are allowed: weeks 1 and days -1 give 604800 - 86400 = 518400 seconds.
    if (__builtin_mul_overflow(parts[i], kUnits[i], &scaled) || __builtin_add_overflow(total, scaled, &total)) {
      return error_at(args.span, "overflow when adding durations");
    }
  }
  return Value::duration(Duration{total, 0});
}

// kUnit is the number of seconds in the unit. The division is done in floating point, so fractions
// survive: 90 minutes is 5400 seconds, and hours gives 5400 / 3600 = 1.5.
template <std::int64_t kUnit>
SourceResult<Value> unit_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, args_expect(args, "self", &duration_from_value));
  ZARVO_TRY_VOID(args_finish_moved(args));
  return Value::float_(duration_total_seconds(self) / static_cast<double>(kUnit));
}

ParamList duration_params() {
  // Matches the value_or(0) in duration_call, so a duration built without arguments is zero and
  // not an error, unlike a datetime.
  const auto zero = [] { return Value::integer(0); };
  return param_list({param_named("seconds", "The number of seconds.", InputSpec::of(kIntType), zero),
                     param_named("minutes", "The number of minutes.", InputSpec::of(kIntType), zero),
                     param_named("hours", "The number of hours.", InputSpec::of(kIntType), zero),
                     param_named("days", "The number of days.", InputSpec::of(kIntType), zero),
                     param_named("weeks", "The number of weeks.", InputSpec::of(kIntType), zero)});
}
ParamList duration_self_params() { return param_list({param_self(kDurationType)}); }

TIME_FUNC(kDurationConstruct, &duration_call, "duration", "duration", "Construct",
          "Creates a new duration.\n\nYou can specify the duration using weeks, days, hours, minutes and seconds. "
          "You can also get a duration by subtracting two datetimes.",
          duration_params, returns_duration)
TIME_FUNC(kSeconds, &unit_call<1>, "seconds", "duration.seconds", "Seconds",
          "The duration expressed in seconds.\n\nThis function returns the total duration represented in seconds "
          "as a floating-point number rather than the second component of the duration.",
          duration_self_params, returns_float)
TIME_FUNC(kMinutes, &unit_call<60>, "minutes", "duration.minutes", "Minutes",
          "The duration expressed in minutes.\n\nThis function returns the total duration represented in minutes "
          "as a floating-point number rather than the minute component of the duration.",
          duration_self_params, returns_float)
TIME_FUNC(kHours, &unit_call<3600>, "hours", "duration.hours", "Hours",
          "The duration expressed in hours.\n\nThis function returns the total duration represented in hours as a "
          "floating-point number rather than the hour component of the duration.",
          duration_self_params, returns_float)
TIME_FUNC(kDays, &unit_call<86400>, "days", "duration.days", "Days",
          "The duration expressed in days.\n\nThis function returns the total duration represented in days as a "
          "floating-point number rather than the day component of the duration.",
          duration_self_params, returns_float)
TIME_FUNC(kWeeks, &unit_call<604800>, "weeks", "duration.weeks", "Weeks",
          "The duration expressed in weeks.\n\nThis function returns the total duration represented in weeks as a "
          "floating-point number rather than the week component of the duration.",
          duration_self_params, returns_float)

#undef TIME_FUNC

const FuncDescriptor* duration_constructor() { return &kDurationConstruct; }
Scope duration_scope() {
  Scope scope = scope_new_marked();
  for (const FuncDescriptor* f : {&kSeconds, &kMinutes, &kHours, &kDays, &kWeeks}) scope.define_func(*f);
  return scope;
}

}  // namespace

// Hands over the functions themselves, not the scopes or descriptors they return. Being noexcept,
// it would end the program if an exception escaped from it.
void install_time_types() noexcept {
  kDatetimeType.constructor.install(&datetime_constructor);
  kDatetimeType.scope.install(&datetime_scope);
  kDurationType.constructor.install(&duration_constructor);
  kDurationType.scope.install(&duration_scope);
}

}  // namespace zarvo
