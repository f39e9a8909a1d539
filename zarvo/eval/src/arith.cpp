/*
 * Evaluates subtraction, division, the unary signs and containment on tagged values by branching
 * on the kinds of the operands. A failure comes back as a plain message, so the caller has to
 * attach the span. Subtraction handles numbers and times itself and turns the rest into op_add
 * with a negated right operand, sharing negate with the unary minus. Division refuses a zero
 * divisor first and mismatched kinds second, and its later branches rely on both checks. No state
 * is kept between calls.
 */
#include "arith.h"

#include <cmath>
#include <string>
#include <type_traits>

#include "zarvo/foundations/array.h"
#include "zarvo/foundations/descriptors.h"
#include "zarvo/foundations/ops.h"
#include "zarvo/foundations/regex.h"
#include "zarvo/foundations/time_arith.h"

namespace zarvo::eval_detail {

namespace {

std::string long_name(const Value& v) { return std::string(value_type(v).long_name); }
bool is_number(const Value& v) { return v.is(Tag::Int) || v.is(Tag::Float); }
// Call it only after is_number: a value that is not an Int is read as a Float. Integers beyond
// 2^53 in magnitude can be rounded here, which is why op_sub keeps pairs of integers away from it.
double number_of(const Value& v) { return v.is(Tag::Int) ? static_cast<double>(v.as_int()) : v.as_float(); }

// The absolute and the em part are negated separately, since they cannot be merged without a font
// size: 2pt + 1em becomes -2pt - 1em.
Length neg(Length l) { return Length{Abs{-l.abs.pt}, Em{-l.em.v}}; }
Rel neg(Rel r) { return Rel{Ratio{-r.rel.v}, neg(r.abs)}; }
Length divide(Length l, double d) { return Length{Abs{l.abs.pt / d}, Em{l.em.v / d}}; }

// The negation, for the kinds that have one.
std::optional<Value> negate(const Value& a) {
  switch (a.tag()) {
    case Tag::Int:
      // -INT64_MIN does not fit in 64 bits, and negating it would be signed overflow. The empty
      // result looks the same as "this kind has no negation", so op_neg tests for this value
      // beforehand to report it as too large.
      if (a.as_int() == INT64_MIN) return std::nullopt;
      return Value::integer(-a.as_int());
    case Tag::Float: return Value::float_(-a.as_float());
    case Tag::Length: return Value::length(neg(a.as_length()));
    case Tag::Angle: return Value::angle(Angle{-a.as_angle().rad});
    case Tag::Ratio: return Value::ratio(Ratio{-a.as_ratio().v});
    case Tag::Relative: return Value::relative(neg(a.as_relative()));
    case Tag::Fraction: return Value::fraction(Fr{-a.as_fraction().v});
    // Durations end here too; op_neg and op_sub send them through the duration functions, which
    // can fail with a message of their own.
    default: return std::nullopt;
  }
}

// Both em parts 0: the points; both absolute parts 0: the ems; else no quotient.
StrResult<Value> length_div(const Length& x, const Length& y) {
  // 6pt / 2pt gives 3.0 and 3em / 2em gives 1.5, while (1pt + 1em) / 2pt has no quotient. op_div
  // has already refused a zero `y`, so the part divided by is not zero in either case.
  if (x.em.is_zero() && y.em.is_zero()) return Value::float_(x.abs.pt.get() / y.abs.pt.get());
  if (x.abs.is_zero() && y.abs.is_zero()) return Value::float_(x.em.v.get() / y.em.v.get());
  return fail("cannot divide these two lengths");
}

// Kinds without a zero answer false, which leaves them to the kind check in op_div. A float of
// -0.0 compares equal to 0.0 and counts as zero; NaN does not.
bool is_zero(const Value& v) {
  switch (v.tag()) {
    case Tag::Int: return v.as_int() == 0;
    case Tag::Float: return v.as_float() == 0.0;
    case Tag::Length: return v.as_length().is_zero();
    case Tag::Angle: return v.as_angle().rad.get() == 0.0;
    case Tag::Ratio: return v.as_ratio().is_zero();
    case Tag::Relative: return v.as_relative().rel.is_zero() && v.as_relative().abs.is_zero();
    case Tag::Fraction: return v.as_fraction().v.get() == 0.0;
    case Tag::Duration: return v.as_duration() == Duration{};
    default: return false;
  }
}

template <class T>
StrResult<Value> time_value(StrResult<T> result) {
  // The message of the time function is passed on unchanged, so a failed computation is not
  // reported as a mismatch of kinds.
  if (!result) return std::unexpected(std::move(result.error()));
  if constexpr (std::is_same_v<T, Datetime>) return Value::datetime(*result);
  else return Value::duration(*result);
}

}  // namespace

StrResult<Value> op_pos(Value a) {
  switch (a.tag()) {
    case Tag::Int: case Tag::Float: case Tag::Length: case Tag::Angle: case Tag::Ratio:
    case Tag::Relative: case Tag::Fraction:
      return a;
    // Kinds that could be read as a sign's operand get the wording that names the unary form.
    case Tag::Symbol: case Tag::Str: case Tag::Bytes: case Tag::Datetime: case Tag::Content: case Tag::Array:
    case Tag::Dict:
      return fail("cannot apply unary '+' to " + long_name(a));
    default:
      // Alignment is recognised by its long name, as no case above covers it by tag.
      if (long_name(a) == "alignment") return fail("cannot apply unary '+' to " + long_name(a));
      return fail("cannot apply '+' to " + long_name(a));
  }
}

StrResult<Value> op_neg(Value a) {
  // Must come before negate, whose empty result would otherwise lead to the "cannot apply" wording
  // for an operand of a valid kind.
  if (a.is(Tag::Int) && a.as_int() == INT64_MIN) return fail("value is too large");
  if (auto v = negate(a)) return *v;
  if (a.is(Tag::Duration)) return time_value(duration_neg(a.as_duration()));
  if (a.is(Tag::Datetime)) return fail("cannot apply unary '-' to " + long_name(a));
  return fail("cannot apply '-' to " + long_name(a));
}

StrResult<Value> op_sub(Value a, Value b) {
  // Built up front because `a` is moved into op_add below, and the message is still needed if that
  // addition fails.
  const std::string message = "cannot subtract " + long_name(b) + " from " + long_name(a);
  if (a.is(Tag::Int) && b.is(Tag::Int)) {
    std::int64_t out;
    // Two integers are subtracted exactly and give an integer; the builtin returns true when the
    // result does not fit.
    if (__builtin_sub_overflow(a.as_int(), b.as_int(), &out)) return fail("value is too large");
    return Value::integer(out);
  }
  if (is_number(a) && is_number(b)) return Value::float_(number_of(a) - number_of(b));
  if (a.is(Tag::Duration) && b.is(Tag::Duration)) return time_value(duration_sub(a.as_duration(), b.as_duration()));
  if (a.is(Tag::Datetime) && b.is(Tag::Duration)) return time_value(datetime_sub_duration(a.as_datetime(), b.as_duration()));
  if (a.is(Tag::Datetime) && b.is(Tag::Datetime)) return time_value(datetime_difference(a.as_datetime(), b.as_datetime()));
  // Everything else is a + (-b), for kinds that negate; none is not neutral here.
  if (a.is_none() || b.is_none()) return fail(message);
  // 3pt - 1pt becomes op_add(3pt, -1pt). If op_add refuses the pair, its message is replaced, so
  // that the user reads about a subtraction and not an addition.
  auto nb = negate(b);
  if (!nb) return fail(message);
  auto sum = op_add(std::move(a), std::move(*nb));
  if (!sum) return fail(message);
  return sum;
}

StrResult<Value> op_div(Value a, Value b) {
  const std::string message = "cannot divide " + long_name(a) + " by " + long_name(b);
  // Equal tags pass even for kinds that have no division, such as two strings; those reach a
  // default branch below and get the same message.
  const bool divisible = is_number(b) || b.tag() == a.tag() ||
                         (a.is(Tag::Relative) && (b.is(Tag::Length) || b.is(Tag::Ratio))) ||
                         (b.is(Tag::Relative) && (a.is(Tag::Length) || a.is(Tag::Ratio)));
  // The zero check comes first, whatever the left operand is.
  if (is_zero(b)) return fail("cannot divide by zero");
  if (!divisible) return fail(message);
  if (is_number(b)) {
    // Two integers also divide as floats: 7 / 2 gives 3.5.
    if (is_number(a)) return Value::float_(number_of(a) / number_of(b));
    // A NaN divisor of geometry counts as 0: the quotient's non-zero parts become infinite.
    const double d = std::isnan(number_of(b)) ? 0.0 : number_of(b);
    switch (a.tag()) {
      case Tag::Length: return Value::length(divide(a.as_length(), d));
      case Tag::Angle: return Value::angle(Angle{a.as_angle().rad / d});
      case Tag::Ratio: return Value::ratio(Ratio{a.as_ratio().v / d});
      case Tag::Relative: return Value::relative(Rel{Ratio{a.as_relative().rel.v / d}, divide(a.as_relative().abs, d)});
      case Tag::Fraction: return Value::fraction(Fr{a.as_fraction().v / d});
      // A duration is given the divisor as it stands, not `d`, so the replacement of NaN does not
      // apply to it.
      case Tag::Duration: return time_value(duration_div(a.as_duration(), number_of(b)));
      default: return fail(message);
    }
  }
  switch (a.tag()) {
    case Tag::Length:
      if (b.is(Tag::Length)) return length_div(a.as_length(), b.as_length());
      // `b` can only be a relative length here, since `divisible` let no other kind through beside
      // a length. Its ratio part must be 0 for a quotient to exist: 6pt / (0% + 2pt) gives 3.0.
      if (b.as_relative().rel.is_zero()) return length_div(a.as_length(), b.as_relative().abs);
      return fail(message);
    case Tag::Angle: return Value::float_(a.as_angle().rad.get() / b.as_angle().rad.get());
    case Tag::Ratio:
      if (b.is(Tag::Ratio)) return Value::float_(a.as_ratio().v.get() / b.as_ratio().v.get());
      // With the absolute part 0, the ratio part cannot be 0 as well, because is_zero would have
      // caught that: 50% / (25% + 0pt) gives 2.0.
      if (b.as_relative().abs.is_zero()) return Value::float_(a.as_ratio().v.get() / b.as_relative().rel.v.get());
      return fail(message);
    case Tag::Fraction: return Value::float_(a.as_fraction().v.get() / b.as_fraction().v.get());
    case Tag::Duration:
      return Value::float_(duration_total_seconds(a.as_duration()) / duration_total_seconds(b.as_duration()));
    case Tag::Relative: {
      const Rel& r = a.as_relative();
      if (b.is(Tag::Length)) {
        // The mirror of the length case: only a relative length without a ratio part can be
        // measured against a plain length.
        if (!r.rel.is_zero()) return fail(message);
        return length_div(r.abs, b.as_length());
      }
      if (b.is(Tag::Ratio)) {
        if (!r.abs.is_zero()) return fail(message);
        return Value::float_(r.rel.v.get() / b.as_ratio().v.get());
      }
      if (auto q = rel_try_div(r, b.as_relative())) return Value::float_(*q);
      return fail("cannot divide these two relative lengths");
    }
    default: return fail(message);
  }
}

StrResult<bool> value_contains(const Value& a, const Value& b) {
  // `a` is what is looked for and `b` is where, so the search runs on `b`. For strings this finds
  // substrings; for dictionaries, below, it looks at keys and not at values.
  if (a.is(Tag::Str) && b.is(Tag::Str)) return b.as_str().view().find(a.as_str().view()) != std::string_view::npos;
  if (a.is(Tag::Str) && b.is(Tag::Dict)) return b.as_dict().get(a.as_str().view()) != nullptr;
  // A type is looked up by its long name, as if that name had been written as a string.
  if (a.is(Tag::Type) && b.is(Tag::Str)) return b.as_str().view().find(a.as_type().long_name) != std::string_view::npos;
  if (a.is(Tag::Type) && b.is(Tag::Dict)) return b.as_dict().get(a.as_type().long_name) != nullptr;
  if (b.is(Tag::Str)) {
    if (auto regex = regex_of_value(a)) return str_contains(b.as_str().view(), StrPattern(std::move(*regex)));
  }
  // Reached by a left operand of any kind, strings and types included, since the cases above apply
  // only when `b` is a string or a dictionary.
  if (b.is(Tag::Array)) return array_contains(b.as_array(), a);
  return fail("cannot apply 'in' to " + long_name(a) + " and " + long_name(b));
}

}  // namespace zarvo::eval_detail
