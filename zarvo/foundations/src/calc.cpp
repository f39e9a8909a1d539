// The `calc` module: arithmetic on integers and floats.

#include <cmath>
#include <limits>
#include <numbers>

#include "zarvo/foundations/args.h"
#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/descriptors.h"
#include "zarvo/foundations/library.h"
#include "zarvo/foundations/ops.h"
#include "zarvo/foundations/text.h"

namespace zarvo {

namespace {

using I64 = std::int64_t;
// These limits mark where integer results stop fitting. `kI64Min` has no positive counterpart, so
// negating it or dividing it by -1 overflows; the integer bodies below test for that before such a
// step.
constexpr I64 kI64Min = std::numeric_limits<I64>::min();
constexpr I64 kI64Max = std::numeric_limits<I64>::max();

// One shared error, so that integer overflow reads the same in every function that reports it
// here.
std::unexpected<DiagList> too_large(Span span) { return error_at(span, "the result is too large"); }

// `std::isnormal` is false for zero as well as for subnormals, infinities and NaN, so zero has to
// be let in separately.
bool is_zero_or_normal(double x) { return x == 0 || std::isnormal(x); }

// ---- parameter lists -----------------------------------------------------------------------

InputSpec num_spec() { return InputSpec::of(kIntType) | InputSpec::of(kFloatType); }

// Builds the common case, a required positional parameter. Optional or named ones such as `base`
// and `digits` are spelled out as a `ParamSpec` instead.
ParamSpec pos(std::string_view name, std::string_view docs, InputSpec input) {
  return ParamSpec{.name = name, .docs = docs, .input = std::move(input), .positional = true, .required = true};
}

ParamList list_of(std::initializer_list<ParamSpec> params) { return ParamList(params.begin(), params.end()); }

// These are functions and not constants because the records wrap them in `Lazy`, which takes
// something to call.
InputSpec returns_int() { return InputSpec::of(kIntType); }
InputSpec returns_float() { return InputSpec::of(kFloatType); }
InputSpec returns_num() { return num_spec(); }
InputSpec returns_angle() { return InputSpec::of(kAngleType); }
InputSpec returns_bool() { return InputSpec::of(kBoolType); }

// ---- bodies --------------------------------------------------------------------------------

SourceResult<Value> abs_call(Engine*, Context*, Arguments& args) {
  // The conversion does the work: `abs_input_from_value` already yields the result as a `Value`,
  // which is returned as it stands.
  ZARVO_TRY(value, args_expect(args, "value", abs_input_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  return value;
}

// The exponent checks shared by pow and exp.
SourceResult<void> check_exponent(const Spanned<Num>& exponent) {
  // Integers must fit in 32 signed bits, which also bounds the loop in `pow_call` to 31 rounds.
  // Floats may be zero or normal; the error points at the exponent and not at the whole call.
  if (exponent.v.is_int()) {
    if (exponent.v.i < INT32_MIN || exponent.v.i > INT32_MAX) return error_at(exponent.span, "exponent is too large");
  } else if (!is_zero_or_normal(exponent.v.f)) {
    return error_at(exponent.span, "exponent may not be infinite, subnormal, or NaN");
  }
  return {};
}

SourceResult<Value> pow_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(base, args_expect(args, "base", number_from_value));
  ZARVO_TRY(exponent, args_expect_spanned(args, "exponent", number_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  // Tested on the float views, so 0 and 0.0 count alike in any mix. It comes before the exponent
  // check and blames the whole call, since neither argument is wrong alone.
  if (base.as_float() == 0 && exponent.v.as_float() == 0) {
    return error_at(args.span, "zero to the power of zero is undefined");
  }
  ZARVO_TRY_VOID(check_exponent(exponent));
  // Integers stay exact only on this path. A negative exponent would give a fraction, so it goes
  // on to the float code: 2 to the power of -1 returns 0.5.
  if (base.is_int() && exponent.v.is_int() && exponent.v.i >= 0) {
    // Binary exponentiation; every product, the squarings included, is checked.
    I64 acc = 1;
    I64 square = base.i;
    std::uint64_t e = static_cast<std::uint64_t>(exponent.v.i);
    // Each round consumes the lowest bit of the exponent. For 3 to the power of 5: acc becomes 3,
    // square 9, the zero bit is skipped, square becomes 81, and acc ends as 3 · 81 = 243. An
    // exponent of 0 skips the loop and gives 1.
    while (e != 0) {
      if (e & 1) {
        if (__builtin_mul_overflow(acc, square, &acc)) return too_large(args.span);
      }
      e >>= 1;
      // The square is made only if a bit is left to use it. Without that test, 2 to the power of
      // 62 would fail: its last needed square is 2^32, and squaring once more overflows although
      // the result fits.
      if (e != 0 && __builtin_mul_overflow(square, square, &square)) return too_large(args.span);
    }
    return Value::integer(acc);
  }
  const double b = base.as_float();
  const double x = exponent.v.as_float();
  double result;
  // The bases e and 2 go to their dedicated functions. An integer base can't equal e, hence the
  // first half of the test.
  if (!base.is_int() && b == std::numbers::e) {
    result = std::exp(x);
  } else if (b == 2.0) {
    result = std::exp2(x);
  } else {
    result = std::pow(b, x);
  }
  // A negative base with a fractional exponent ends here: -8 to the power of 0.5 is NaN in
  // `std::pow`.
  if (std::isnan(result)) return error_at(args.span, "the result is not a real number");
  return Value::float_(result);
}

SourceResult<Value> exp_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(exponent, args_expect_spanned(args, "exponent", number_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  ZARVO_TRY_VOID(check_exponent(exponent));
  const double result = std::exp(exponent.v.as_float());
  if (std::isnan(result)) return error_at(args.span, "the result is not a real number");
  return Value::float_(result);
}

SourceResult<Value> sqrt_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(value, args_expect_spanned(args, "value", number_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  // Negative zero is not less than zero, so it passes and `std::sqrt` returns it unchanged.
  if (value.v.as_float() < 0) return error_at(value.span, "cannot take square root of negative number");
  return Value::float_(std::sqrt(value.v.as_float()));
}

SourceResult<Value> root_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(radicand, args_expect(args, "radicand", float_from_value));
  ZARVO_TRY(index, args_expect_spanned(args, "index", int_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  // Must come before the reciprocal below, which would otherwise be infinite.
  if (index.v == 0) return error_at(index.span, "cannot take the 0th root of a number");
  const double inv = 1.0 / static_cast<double>(index.v);
  // Written as a negated comparison so that a NaN radicand takes this branch too and comes out as
  // NaN. A negative index works through the reciprocal: radicand 4 with index -2 gives 4^-0.5 =
  // 0.5.
  if (!(radicand < 0)) return Value::float_(std::pow(radicand, inv));
  // `std::pow` gives NaN for a negative base with a fractional exponent, so the root is taken of
  // the magnitude and the sign put back: -8 with index 3 gives about -2. Comparing with 0 and not
  // 1 matters, because -3 % 2 is -1.
  if (index.v % 2 != 0) return Value::float_(-std::pow(-radicand, inv));
  return error_at(index.span, "negative numbers do not have a real nth root when n is even");
}

// Plain integers and floats already count as radians; an `Angle` gives up its stored radians. The
// last `std::get` relies on the angle being the one alternative left.
double radians_of(const AngleLike& a) {
  if (const auto* i = std::get_if<I64>(&a)) return static_cast<double>(*i);
  if (const auto* f = std::get_if<double>(&a)) return *f;
  return std::get<Angle>(a).rad.get();
}

// The function is a template argument, so each instance is an ordinary function whose address fits
// the `.call` field of a record.
template <double (*F)(double)>
SourceResult<Value> trig_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(angle, args_expect(args, "angle", int_or_float_or_angle_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  return Value::float_(F(radians_of(angle)));
}

// For the inverse functions with a bounded domain. The result is an angle and not a float, unlike
// in `trig_call`.
template <double (*F)(double)>
SourceResult<Value> arc_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(value, args_expect_spanned(args, "value", number_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  const double v = value.v.as_float();
  // Outside this range `std::asin` and `std::acos` have no real result. The bounds themselves are
  // allowed.
  if (std::fabs(v) > 1) return error_at(value.span, "value must be between -1 and 1");
  return Value::angle(Angle::radians(F(v)));
}

SourceResult<Value> atan_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(value, args_expect(args, "value", number_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  return Value::angle(Angle::radians(std::atan(value.as_float())));
}

SourceResult<Value> atan2_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(x, args_expect(args, "x", number_from_value));
  ZARVO_TRY(y, args_expect(args, "y", number_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  // The call takes x first, but `std::atan2` wants y first, so the order is swapped here. x = 0
  // and y = 1 give a quarter turn, pi / 2.
  return Value::angle(Angle::radians(std::atan2(y.as_float(), x.as_float())));
}

// Takes its input through `float_from_value`, so `F` gets a plain double; no domain check is made
// for these functions.
template <double (*F)(double)>
SourceResult<Value> hyperbolic_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(value, args_expect(args, "value", float_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  return Value::float_(F(value));
}

SourceResult<Value> log_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(value, args_expect_spanned(args, "value", number_from_value));
  ZARVO_TRY(base_arg, args_named_spanned(args, "base", float_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  // The default has a detached span because no argument exists to point at. That span is not
  // reported for a bad base, since 10 passes the check below.
  const Spanned<double> base = base_arg.value_or(Spanned<double>{10.0, Span::detached()});
  const double v = value.v.as_float();
  if (v <= 0) return error_at(value.span, "value must be strictly positive");
  if (!std::isnormal(base.v)) return error_at(base.span, "base may not be zero, NaN, infinite, or subnormal");
  double result;
  // Bases e, 2 and 10 use their own library functions, which avoids the rounding of two logarithms
  // and a division.
  if (base.v == std::numbers::e) {
    result = std::log(v);
  } else if (base.v == 2.0) {
    result = std::log2(v);
  } else if (base.v == 10.0) {
    result = std::log10(v);
  } else {
    // Base 1 passes the check above but has logarithm 0, so the quotient becomes infinite or NaN
    // and is caught by the finiteness test that follows.
    result = std::log(v) / std::log(base.v);
  }
  // Also refuses an infinite or NaN value, neither of which is stopped by the comparison with
  // zero.
  if (!std::isfinite(result)) return error_at(args.span, "the result is not a real number");
  return Value::float_(result);
}

SourceResult<Value> ln_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(value, args_expect_spanned(args, "value", number_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  const double v = value.v.as_float();
  // Zero and negative numbers are refused before `std::log` sees them, with the error at the
  // value.
  if (v <= 0) return error_at(value.span, "value must be strictly positive");
  const double result = std::log(v);
  if (std::isinf(result) && result > 0) return error_at(args.span, "result close to -inf");
  return Value::float_(result);
}

// The product lo · (lo + 1) · … · hi in unsigned 64 bits, stopping at the first overflow.
std::optional<std::uint64_t> checked_product(std::uint64_t lo, std::uint64_t hi) {
  // Starting at 1 makes an empty range, lo above hi, give 1. For lo = 4 and hi = 5 the steps are 4
  // and then 20.
  std::uint64_t acc = 1;
  for (std::uint64_t i = lo; i <= hi && i != 0; ++i) {
    // Stopping here also limits the running time: a huge upper end gives up after a few dozen
    // factors at most, unless a zero factor is involved, which the loop condition excludes.
    if (__builtin_mul_overflow(acc, i, &acc)) return std::nullopt;
    // Leaves before the increment, so that a hi at the top of the unsigned range does not wrap i
    // round to 0.
    if (i == hi) break;
  }
  return acc;
}

// Narrows an unsigned result to the signed range. A product from 2^63 upwards can survive
// `checked_product` and still not fit, so both cases end in the same error.
SourceResult<Value> int_result(std::optional<std::uint64_t> r, Span call) {
  if (!r || *r > static_cast<std::uint64_t>(kI64Max)) return too_large(call);
  return Value::integer(static_cast<I64>(*r));
}

SourceResult<Value> fact_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(n, args_expect(args, "number", nonneg_int_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  if (n == 0) return Value::integer(1);
  // 20! = 2432902008176640000 is the largest factorial that fits; 21! already overflows inside
  // `checked_product`.
  return int_result(checked_product(1, n), args.span);
}

SourceResult<Value> perm_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(base, args_expect(args, "base", nonneg_int_from_value));
  ZARVO_TRY(numbers, args_expect(args, "numbers", nonneg_int_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  // There is no way to pick more items than exist. This test also has to come first because the
  // subtraction below is unsigned and would wrap.
  if (numbers > base) return Value::integer(0);
  if (numbers == 0) return Value::integer(1);
  // Multiplies just the top factors instead of dividing two factorials, so large bases can work:
  // base 5 with 2 numbers gives 4 · 5 = 20, and base 1000000 with 2 numbers needs two factors.
  return int_result(checked_product(base - numbers + 1, base), args.span);
}

SourceResult<Value> binom_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(n, args_expect(args, "n", nonneg_int_from_value));
  ZARVO_TRY(k_arg, args_expect(args, "k", nonneg_int_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  // Must precede the unsigned n - k_arg on the next line, which would wrap for a larger k.
  if (k_arg > n) return Value::integer(0);
  // Choosing k items is the same as leaving out n - k, so the smaller count is used: n = 50 with k
  // = 48 takes two steps, not 48.
  const std::uint64_t k = std::min(k_arg, n - k_arg);
  std::uint64_t result = 1;
  // Each step multiplies before dividing (the division is exact); the loop stops at the first
  // overflow, so a huge k ends after a few steps.
  for (std::uint64_t i = 0; i < k; ++i) {
    // For n = 5 and k = 2: 1 · 5 / 1 = 5, then 5 · 4 / 2 = 10. After step i the result is itself a
    // binomial coefficient, which is why no remainder is lost. The check covers the product before
    // division, so a call can be refused although its final result would fit.
    if (__builtin_mul_overflow(result, n - i, &result)) return too_large(args.span);
    result /= i + 1;
  }
  return int_result(result, args.span);
}

// The truncated remainder; the smallest integer by -1 gives 0 (the true remainder) instead of
// the hardware fault.
I64 rem_int(I64 a, I64 b) { return b == -1 ? 0 : a % b; }

// Euclid's algorithm; its magnitude does not fit when it is the smallest integer's.
std::optional<I64> gcd_int(I64 a, I64 b) {
  // For 12 and 18 the pairs run (18, 12), (12, 6), (6, 0), leaving 6. Signs can appear on the way
  // because the remainder follows the dividend; the last line removes them. Two zeros give 0.
  while (b != 0) {
    const I64 r = rem_int(a, b);
    a = b;
    b = r;
  }
  if (a == kI64Min) return std::nullopt;
  return a < 0 ? -a : a;
}

SourceResult<Value> gcd_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(a, args_expect(args, "a", int_from_value));
  ZARVO_TRY(b, args_expect(args, "b", int_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  const auto g = gcd_int(a, b);
  // Reached when the divisor is 2^63, for example with the smallest integer and 0.
  if (!g) return too_large(args.span);
  return Value::integer(*g);
}

SourceResult<Value> lcm_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(a, args_expect(args, "a", int_from_value));
  ZARVO_TRY(b, args_expect(args, "b", int_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  // Equal arguments are their own multiple, up to sign. Two zeros return here as well, so
  // `gcd_int` is not asked for a divisor of 0.
  if (a == b) {
    if (a == kI64Min) return too_large(args.span);
    return Value::integer(a < 0 ? -a : a);
  }
  // Past this line both numbers are nonzero, so the divisor is at least 1 and the division by it
  // is defined.
  if (a == 0 || b == 0) return Value::integer(0);
  const auto g = gcd_int(a, b);
  if (!g) return too_large(args.span);
  I64 product;
  // Dividing before multiplying keeps the intermediate value no larger than the result: for 4 and
  // 6, 4 / 2 = 2 and then 6 · 2 = 12. A product of `kI64Min` is refused too, because the next line
  // could not negate it.
  if (__builtin_mul_overflow(b, a / *g, &product) || product == kI64Min) return too_large(args.span);
  return Value::integer(product < 0 ? -product : product);
}

template <double (*F)(double)>
SourceResult<Value> rounding_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(value, args_expect(args, "value", number_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  // Integers bypass the double, which can't hold every integer beyond 2^53 exactly.
  if (value.is_int()) return Value::integer(value.i);
  return Value::integer(saturating_int(F(value.f)));
}

SourceResult<Value> fract_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(value, args_expect(args, "value", number_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  if (value.is_int()) return Value::integer(0);
  // Truncation goes towards zero, so the fraction keeps the sign of the number: -1.5 gives -0.5.
  return Value::float_(value.f - std::trunc(value.f));
}

SourceResult<Value> round_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(value, args_expect(args, "value", number_from_value));
  ZARVO_TRY(digits_arg, args_named(args, "digits", int_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  // Only the low 32 bits count, as a signed number.
  const auto digits = static_cast<std::int32_t>(static_cast<std::uint32_t>(digits_arg.value_or(0)));
  // An integer with no digits requested stays an integer and exact. With other digits it goes
  // through the float path and comes back as a float.
  if (value.is_int() && digits == 0) return Value::integer(value.i);
  const double v = value.as_float();
  // Negative digits round to the left of the point: 1234 with -2 digits is scaled by 0.01 to about
  // 12.34, rounded to 12 and divided back to about 1200.
  const double factor = std::pow(10.0, digits);
  const double scaled = v * factor;
  // A float has no digits that far right: it stays as it is (instead of inf / inf = NaN).
  if (!std::isfinite(scaled) && std::isfinite(v)) return Value::float_(v);
  // Rounding to a place far left of every digit gives zero (instead of 0 / 0 = NaN).
  if (factor == 0) return Value::float_(std::copysign(0.0, v));
  // `std::round` sends halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3. With 2 digits,
  // 3.14159 is scaled to about 314.159, rounded to 314 and gives 3.14.
  return Value::float_(std::round(scaled) / factor);
}

SourceResult<Value> clamp_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(value, args_expect(args, "value", number_from_value));
  ZARVO_TRY(lo, args_expect(args, "min", number_from_value));
  ZARVO_TRY(hi, args_expect_spanned(args, "max", number_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  // Integer bounds compare exactly; a NaN bound has no order and is refused too.
  const bool bad = (lo.is_int() && hi.v.is_int()) ? hi.v.i < lo.i
                                                   : !(hi.v.as_float() >= lo.as_float());
  // Keeps the precondition of `std::clamp` on the next line, whose behaviour is undefined when the
  // upper bound is below the lower one.
  if (bad) return error_at(hi.span, "max must be greater than or equal to min");
  // The integer result needs three integers; a single float among them makes the whole clamp a
  // float one, so 5 between 0 and 3.0 gives 3.0.
  if (value.is_int() && lo.is_int() && hi.v.is_int()) return Value::integer(std::clamp(value.i, lo.i, hi.v.i));
  double v = value.as_float();
  // Comparisons with NaN are false, so a NaN value passes both tests and is returned as NaN.
  if (v < lo.as_float()) v = lo.as_float();
  if (v > hi.v.as_float()) v = hi.v.as_float();
  return Value::float_(v);
}

template <bool kMax>
SourceResult<Value> extremum_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(values, args_all(args, any_value));
  ZARVO_TRY_VOID(args_finish(args));
  // Ensures that index 0 exists before it is taken as the first candidate.
  if (values.empty()) return error_at(args.span, "expected at least one value");
  std::size_t best = 0;
  for (std::size_t i = 1; i < values.size(); ++i) {
    const auto order = value_compare(values[i].v, values[best].v);
    // Values without an order between them end the call, and the error points at the later value,
    // the one being compared with the best so far.
    if (!order) return error_at(values[i].span, order.error());
    // The comparison is strict, so among equal values the first one given is returned.
    if (kMax ? *order > 0 : *order < 0) best = i;
  }
  return std::move(values[best].v);
}

template <bool kEven>
SourceResult<Value> parity_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(value, args_expect(args, "value", int_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  // The lowest bit decides parity for negative numbers too, as the conversion to unsigned keeps
  // it: -3 ends in a 1 bit and is odd.
  const bool odd = (static_cast<std::uint64_t>(value) & 1) != 0;
  return Value::boolean(kEven ? !odd : odd);
}

// The operands of a division, each still integer or float, so that callers can choose between
// exact and float arithmetic.
struct Division {
  Num dividend;
  Num divisor;
};

// Shared by the four division functions, which rely on it for a nonzero divisor before they use
// `/` or `%`. Comparing the float view rejects 0, 0.0 and -0.0 alike.
SourceResult<Division> read_division(Arguments& args) {
  ZARVO_TRY(dividend, args_expect(args, "dividend", number_from_value));
  ZARVO_TRY(divisor, args_expect_spanned(args, "divisor", number_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  if (divisor.v.as_float() == 0) return error_at(divisor.span, "divisor must not be zero");
  return Division{dividend, divisor.v};
}

SourceResult<Value> rem_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(d, read_division(args));
  // `rem_int` handles a divisor of -1 itself, so unlike `div_euclid_call` this needs no test for
  // the smallest integer.
  if (d.dividend.is_int() && d.divisor.is_int()) return Value::integer(rem_int(d.dividend.i, d.divisor.i));
  return Value::float_(std::fmod(d.dividend.as_float(), d.divisor.as_float()));
}

SourceResult<Value> div_euclid_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(d, read_division(args));
  if (d.dividend.is_int() && d.divisor.is_int()) {
    const I64 a = d.dividend.i, b = d.divisor.i;
    // The quotient would be 2^63, which doesn't fit. Returning early also protects the `%` two
    // lines down, which is undefined for the same pair.
    if (a == kI64Min && b == -1) return too_large(args.span);
    I64 q = a / b;
    // A negative remainder means that truncation stopped on the wrong side. The quotient moves by
    // one so that the remainder becomes nonnegative: -7 by 2 goes from -3 to -4 (remainder 1), and
    // -7 by -2 from 3 to 4 (also remainder 1).
    if (a % b < 0) q = b > 0 ? q - 1 : q + 1;
    return Value::integer(q);
  }
  const double a = d.dividend.as_float(), b = d.divisor.as_float();
  double q = std::trunc(a / b);
  // The same correction for floats, with `std::fmod` supplying the sign of the truncated
  // remainder.
  if (std::fmod(a, b) < 0) q = b > 0 ? q - 1 : q + 1;
  return Value::float_(q);
}

SourceResult<Value> rem_euclid_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(d, read_division(args));
  if (d.dividend.is_int() && d.divisor.is_int()) {
    const I64 b = d.divisor.i;
    I64 r = rem_int(d.dividend.i, b);
    // r lies strictly between -|b| and 0, so adding |b| (subtracting a negative b) cannot overflow.
    if (r < 0) r = b < 0 ? r - b : r + b;
    return Value::integer(r);
  }
  const double b = d.divisor.as_float();
  double r = std::fmod(d.dividend.as_float(), b);
  // `std::fmod` keeps the sign of the dividend, so a negative remainder is lifted by the size of
  // the divisor: -7.5 by 2 gives -1.5 and then 0.5.
  if (r < 0) r += std::fabs(b);
  return Value::float_(r);
}

SourceResult<Value> quo_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(d, read_division(args));
  if (d.dividend.is_int() && d.divisor.is_int()) {
    // The one integer pair whose quotient, 2^63, is out of range; dividing it would be undefined
    // behaviour.
    if (d.dividend.i == kI64Min && d.divisor.i == -1) return too_large(args.span);
    return Value::integer(d.dividend.i / d.divisor.i);
  }
  return Value::integer(saturating_int(std::floor(d.dividend.as_float() / d.divisor.as_float())));
}

// The standard functions are overloaded, so their bare names can't serve as template arguments
// without ambiguity. These wrappers give `trig_call`, `arc_call`, `hyperbolic_call` and
// `rounding_call` one exact signature each.
double sin_(double x) { return std::sin(x); }
double cos_(double x) { return std::cos(x); }
double tan_(double x) { return std::tan(x); }
double asin_(double x) { return std::asin(x); }
double acos_(double x) { return std::acos(x); }
double sinh_(double x) { return std::sinh(x); }
double cosh_(double x) { return std::cosh(x); }
double tanh_(double x) { return std::tanh(x); }
double floor_(double x) { return std::floor(x); }
double ceil_(double x) { return std::ceil(x); }
double trunc_(double x) { return std::trunc(x); }

// ---- records -------------------------------------------------------------------------------

#define CALC_RADIANS_NOTE "When called with an integer or a float, they will be interpreted as\nradians."
#define CALC_INTEGER_UNCHANGED "If the number is already an integer, it is returned unchanged."

// The name must be a string literal, since "calc." is joined to it at compile time. Commas in a
// lambda argument have to sit inside parentheses, as they do within `list_of(...)`; braces alone
// would not keep the preprocessor from splitting the argument.
#define CALC_FUNC(ident, fn_name, fn_title, body, fn_docs, params_init, returns_init)          \
  const FuncDescriptor ident{.call = body,                                                     \
                             .name = fn_name,                                                  \
                             .qualified_name = "calc." fn_name,                                \
                             .title = fn_title,                                                \
                             .docs = fn_docs,                                                  \
                             .scope = Lazy(&scope_new),                                        \
                             .params = Lazy<ParamList>(params_init),                           \
                             .returns = Lazy<InputSpec>(returns_init)}

CALC_FUNC(kAbs, "abs", "Absolute", &abs_call, "Calculates the absolute value of a numeric value.",
          [] {
            return list_of({pos("value", "The value whose absolute value to calculate.",
                                num_spec() | InputSpec::of(kLengthType) | InputSpec::of(kAngleType) |
                                    InputSpec::of(kRatioType) | InputSpec::of(kFractionType))});
          },
          &returns_any);
CALC_FUNC(kPow, "pow", "Power", &pow_call, "Raises a value to some exponent.",
          [] {
            return list_of({pos("base", "The base of the power.", num_spec()),
                            pos("exponent", "The exponent of the power.", num_spec())});
          },
          &returns_num);
CALC_FUNC(kExp, "exp", "Exponential", &exp_call, "Raises a value to some exponent of e.",
          [] { return list_of({pos("exponent", "The exponent of the power.", num_spec())}); }, &returns_float);
CALC_FUNC(kSqrt, "sqrt", "Square Root", &sqrt_call, "Calculates the square root of a number.",
          [] { return list_of({pos("value", "The number whose square root to calculate. Must be non-negative.", num_spec())}); },
          &returns_float);
CALC_FUNC(kRoot, "root", "Root", &root_call, "Calculates the real nth root of a number.\n\nIf the number is negative, then n must be odd.",
          [] {
            return list_of({pos("radicand", "The expression to take the root of", InputSpec::of(kFloatType)),
                            pos("index", "Which root of the radicand to take", InputSpec::of(kIntType))});
          },
          &returns_float);

// Shared by sine, cosine and tangent. It accepts the same three types that `radians_of` tells
// apart.
ParamList angle_params(std::string_view docs) {
  return list_of({pos("angle", docs, num_spec() | InputSpec::of(kAngleType))});
}
CALC_FUNC(kSin, "sin", "Sine", &trig_call<&sin_>, "Calculates the sine of an angle.\n\n" CALC_RADIANS_NOTE,
          [] { return angle_params("The angle whose sine to calculate."); }, &returns_float);
CALC_FUNC(kCos, "cos", "Cosine", &trig_call<&cos_>, "Calculates the cosine of an angle.\n\n" CALC_RADIANS_NOTE,
          [] { return angle_params("The angle whose cosine to calculate."); }, &returns_float);
CALC_FUNC(kTan, "tan", "Tangent", &trig_call<&tan_>, "Calculates the tangent of an angle.\n\n" CALC_RADIANS_NOTE,
          [] { return angle_params("The angle whose tangent to calculate."); }, &returns_float);
CALC_FUNC(kAsin, "asin", "Arcsine", &arc_call<&asin_>, "Calculates the arcsine of a number.",
          [] { return list_of({pos("value", "The number whose arcsine to calculate. Must be between -1 and 1.", num_spec())}); },
          &returns_angle);
CALC_FUNC(kAcos, "acos", "Arccosine", &arc_call<&acos_>, "Calculates the arccosine of a number.",
          [] { return list_of({pos("value", "The number whose arccosine to calculate. Must be between -1 and 1.", num_spec())}); },
          &returns_angle);
CALC_FUNC(kAtan, "atan", "Arctangent", &atan_call, "Calculates the arctangent of a number.",
          [] { return list_of({pos("value", "The number whose arctangent to calculate.", num_spec())}); },
          &returns_angle);
CALC_FUNC(kAtan2, "atan2", "Four-quadrant Arctangent", &atan2_call,
          "Calculates the four-quadrant arctangent of a coordinate.\n\nThe arguments are `(x, y)`, not `(y, x)`.",
          [] { return list_of({pos("x", "The X coordinate.", num_spec()), pos("y", "The Y coordinate.", num_spec())}); },
          &returns_angle);
CALC_FUNC(kSinh, "sinh", "Hyperbolic Sine", &hyperbolic_call<&sinh_>,
          "Calculates the hyperbolic sine of a hyperbolic angle.",
          [] { return list_of({pos("value", "The hyperbolic angle whose hyperbolic sine to calculate.", InputSpec::of(kFloatType))}); },
          &returns_float);
CALC_FUNC(kCosh, "cosh", "Hyperbolic Cosine", &hyperbolic_call<&cosh_>,
          "Calculates the hyperbolic cosine of a hyperbolic angle.",
          [] { return list_of({pos("value", "The hyperbolic angle whose hyperbolic cosine to calculate.", InputSpec::of(kFloatType))}); },
          &returns_float);
CALC_FUNC(kTanh, "tanh", "Hyperbolic Tangent", &hyperbolic_call<&tanh_>,
          "Calculates the hyperbolic tangent of an hyperbolic angle.",
          [] { return list_of({pos("value", "The hyperbolic angle whose hyperbolic tangent to calculate.", InputSpec::of(kFloatType))}); },
          &returns_float);

constexpr std::string_view kLogValueDocs = "The number whose logarithm to calculate. Must be strictly positive.";
// The default is stated twice: here for the description and in `log_call`, which fills in 10
// itself when no base is given. The two must agree.
CALC_FUNC(kLog, "log", "Logarithm", &log_call, "Calculates the logarithm of a number.\n\nIf the base is not specified, the logarithm is calculated in base 10.",
          [] {
            return list_of({pos("value", kLogValueDocs, num_spec()),
                            ParamSpec{.name = "base", .docs = "The base of the logarithm. May not be zero.",
                                      .input = InputSpec::of(kFloatType),
                                      .default_value = [] { return Value::float_(10.0); }, .named = true}});
          },
          &returns_float);
CALC_FUNC(kLn, "ln", "Natural Logarithm", &ln_call, "Calculates the natural logarithm of a number.",
          [] { return list_of({pos("value", kLogValueDocs, num_spec())}); }, &returns_float);
CALC_FUNC(kFact, "fact", "Factorial", &fact_call, "Calculates the factorial of a number.",
          [] { return list_of({pos("number", "The number whose factorial to calculate. Must be non-negative.", InputSpec::of(kIntType))}); },
          &returns_int);
// The names `base` and `numbers` are the ones `perm_call` looks up, although the docs speak of `n`
// and `k`.
CALC_FUNC(kPerm, "perm", "Permutation", &perm_call, "Calculates a permutation.\n\nReturns the `k`-permutation of `n`, or the number of ways to choose `k`\nitems from a set of `n` with regard to order.",
          [] {
            return list_of({pos("base", "The base number. Must be non-negative.", InputSpec::of(kIntType)),
                            pos("numbers", "The number of permutations. Must be non-negative.", InputSpec::of(kIntType))});
          },
          &returns_int);
CALC_FUNC(kBinom, "binom", "Binomial", &binom_call, "Calculates a binomial coefficient.\n\nReturns the `k`-combination of `n`, or the number of ways to choose `k`\nitems from a set of `n` without regard to order.",
          [] {
            return list_of({pos("n", "The upper coefficient. Must be non-negative.", InputSpec::of(kIntType)),
                            pos("k", "The lower coefficient. Must be non-negative.", InputSpec::of(kIntType))});
          },
          &returns_int);

ParamList two_ints() {
  return list_of({pos("a", "The first integer.", InputSpec::of(kIntType)),
                  pos("b", "The second integer.", InputSpec::of(kIntType))});
}
CALC_FUNC(kGcd, "gcd", "Greatest Common Divisor", &gcd_call, "Calculates the greatest common divisor of two integers.",
          &two_ints, &returns_int);
CALC_FUNC(kLcm, "lcm", "Least Common Multiple", &lcm_call, "Calculates the least common multiple of two integers.",
          &two_ints, &returns_int);
CALC_FUNC(kFloor, "floor", "Floor", &rounding_call<&floor_>, "Rounds a number down to the nearest integer.\n\n" CALC_INTEGER_UNCHANGED,
          [] { return list_of({pos("value", "The number to round down.", num_spec())}); }, &returns_int);
CALC_FUNC(kCeil, "ceil", "Ceil", &rounding_call<&ceil_>, "Rounds a number up to the nearest integer.\n\n" CALC_INTEGER_UNCHANGED,
          [] { return list_of({pos("value", "The number to round up.", num_spec())}); }, &returns_int);
CALC_FUNC(kTrunc, "trunc", "Truncate", &rounding_call<&trunc_>, "Returns the integer part of a number.\n\n" CALC_INTEGER_UNCHANGED,
          [] { return list_of({pos("value", "The number to truncate.", num_spec())}); }, &returns_int);
// Declared as a number and not a float because an integer input returns the integer 0.
CALC_FUNC(kFract, "fract", "Fractional", &fract_call, "Returns the fractional part of a number.\n\nIf the number is an integer, returns `0`.",
          [] { return list_of({pos("value", "The number to truncate.", num_spec())}); }, &returns_num);
// As with `log`, the default of 0 digits must agree with the fallback in `round_call`. The return
// spec allows both types, since an integer with 0 digits stays an integer.
CALC_FUNC(kRound, "round", "Round", &round_call, "Rounds a number to the nearest integer.\n\nOptionally, a number of decimal places can be specified.",
          [] {
            return list_of({pos("value", "The number to round.", num_spec()),
                            ParamSpec{.name = "digits", .docs = "The number of decimal places.",
                                      .input = InputSpec::of(kIntType),
                                      .default_value = [] { return Value::integer(0); }, .named = true}});
          },
          &returns_num);
CALC_FUNC(kClamp, "clamp", "Clamp", &clamp_call, "Clamps a number between a minimum and maximum value.",
          [] {
            return list_of({pos("value", "The number to clamp.", num_spec()),
                            pos("min", "The inclusive minimum value.", num_spec()),
                            pos("max", "The inclusive maximum value.", num_spec())});
          },
          &returns_num);

// The variadic parameter corresponds to `args_all` in `extremum_call`. An empty call is refused by
// that body.
ParamList values_param(std::string_view docs) {
  return list_of({ParamSpec{.name = "values", .docs = docs, .input = InputSpec::any(), .positional = true,
                            .variadic = true, .required = true}});
}
CALC_FUNC(kMin, "min", "Minimum", &extremum_call<false>, "Determines the minimum of a sequence of values.",
          [] { return values_param("The sequence of values from which to extract the minimum.\nMust not be empty."); },
          &returns_any);
CALC_FUNC(kMax, "max", "Maximum", &extremum_call<true>, "Determines the maximum of a sequence of values.",
          [] { return values_param("The sequence of values from which to extract the maximum.\nMust not be empty."); },
          &returns_any);
CALC_FUNC(kEven, "even", "Even", &parity_call<true>, "Determines whether an integer is even.",
          [] { return list_of({pos("value", "The number to check for evenness.", InputSpec::of(kIntType))}); },
          &returns_bool);
CALC_FUNC(kOdd, "odd", "Odd", &parity_call<false>, "Determines whether an integer is odd.",
          [] { return list_of({pos("value", "The number to check for oddness.", InputSpec::of(kIntType))}); },
          &returns_bool);

ParamList division_params(std::string_view of) {
  // Static, because `pos` takes its texts as views: the strings have to outlive this call.
  static const std::string kText[3][2] = {
      {"The dividend of the remainder.", "The divisor of the remainder."},
      {"The dividend of the division.", "The divisor of the division."},
      {"The dividend of the quotient.", "The divisor of the quotient."}};
  // Text other than "remainder" or "division" selects the quotient row, so a misspelled key would
  // give the wrong docs and no error.
  const int i = of == "remainder" ? 0 : of == "division" ? 1 : 2;
  return list_of({pos("dividend", kText[i][0], num_spec()), pos("divisor", kText[i][1], num_spec())});
}
CALC_FUNC(kRem, "rem", "Remainder", &rem_call, "Calculates the remainder of two numbers.\n\nThe value `calc.rem(x, y)` always has the same sign as `x`, and is smaller\nin magnitude than `y`.",
          [] { return division_params("remainder"); }, &returns_num);
CALC_FUNC(kDivEuclid, "div-euclid", "Euclidean Division", &div_euclid_call,
          "Performs euclidean division of two numbers.", [] { return division_params("division"); }, &returns_num);
CALC_FUNC(kRemEuclid, "rem-euclid", "Euclidean Remainder", &rem_euclid_call,
          "This calculates the least nonnegative remainder of a division.\n\n"
          "Warning: Due to a floating point round-off error, the remainder may equal the absolute value of the "
          "divisor if the dividend is much smaller in magnitude than the divisor and the dividend is negative. This "
          "only applies for floating point inputs.",
          [] { return division_params("remainder"); }, &returns_num);
CALC_FUNC(kQuo, "quo", "Quotient", &quo_call, "Calculates the quotient (floored division) of two numbers.",
          [] { return division_params("quotient"); }, &returns_int);

#undef CALC_FUNC
#undef CALC_RADIANS_NOTE
#undef CALC_INTEGER_UNCHANGED

// The module's functions, in scope order.
constexpr const FuncDescriptor* kCalcFunctions[] = {
    &kAbs,  &kPow,   &kExp,   &kSqrt,  &kRoot,  &kSin,   &kCos,  &kTan,   &kAsin,      &kAcos,
    &kAtan, &kAtan2, &kSinh,  &kCosh,  &kTanh,  &kLog,   &kLn,   &kFact,  &kPerm,      &kBinom,
    &kGcd,  &kLcm,   &kFloor, &kCeil,  &kTrunc, &kFract, &kRound, &kClamp, &kMin,      &kMax,
    &kEven, &kOdd,   &kRem,   &kDivEuclid, &kRemEuclid, &kQuo,
};
// Catches a change to the table that alters its length. A new function needs a `CALC_FUNC` record,
// an entry in the table and a higher count here; without the entry it would not be in the module.
static_assert(std::size(kCalcFunctions) == 36);

}  // namespace

// Builds a new scope on each call, filling it before it is moved into the module; definitions
// added after that move would not reach it.
Module calc_module() {
  Scope scope = scope_new();
  for (const FuncDescriptor* f : kCalcFunctions) scope.define_func(*f);
  // The constants follow the functions and are floats. Infinity and NaN get names here, so scripts
  // can pass them to the functions above, which is why several bodies check for them.
  scope.define(Str("inf"), Value::float_(std::numeric_limits<double>::infinity()));
  scope.define(Str("nan"), Value::float_(std::numeric_limits<double>::quiet_NaN()));
  scope.define(Str("pi"), Value::float_(std::numbers::pi));
  scope.define(Str("tau"), Value::float_(2 * std::numbers::pi));
  scope.define(Str("e"), Value::float_(std::numbers::e));
  return module_new(Str("calc"), std::move(scope));
}

}  // namespace zarvo
