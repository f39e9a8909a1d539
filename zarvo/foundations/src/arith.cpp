// Addition, multiplication and joining of values, and the division of relative lengths.

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

#include "zarvo/foundations/alignment.h"
#include "zarvo/foundations/array.h"
#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/content.h"
#include "zarvo/foundations/descriptors.h"
#include "zarvo/foundations/elements/sequence.h"
#include "zarvo/foundations/ops.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/foundations/str.h"
#include "zarvo/foundations/time_arith.h"

namespace zarvo {

namespace {

bool is_number(const Value& v) { return v.is(Tag::Int) || v.is(Tag::Float); }
// An integer beyond 2^53 in magnitude may be rounded here, which is why pairs of integers are
// computed separately in op_add and op_mul.
double number_of(const Value& v) { return v.is(Tag::Int) ? static_cast<double>(v.as_int()) : v.as_float(); }
std::string type_name(const Value& v) { return std::string(value_type(v).long_name); }

Length add(Length a, Length b) { return Length{Abs{a.abs.pt + b.abs.pt}, Em{a.em.v + b.em.v}}; }
Length scale(Length l, double f) { return Length{Abs{l.abs.pt * f}, Em{l.em.v * f}}; }
// Both parts take the factor: 50% + 4pt scaled by 0.5 is 25% + 2pt.
Rel scale(Rel r, double f) { return Rel{Ratio{r.rel.v * f}, scale(r.abs, f)}; }

// The text of a symbol or string operand.
bool is_text(const Value& v) { return v.is(Tag::Str) || v.is(Tag::Symbol); }
Str text_of(const Value& v) { return v.is(Tag::Str) ? v.as_str() : char_to_str(v.as_symbol().get()); }

// The rules that addition and joining share: texts, types in texts, content, bytes, arrays
// and dictionaries. Nothing when no rule applies.
// The pieces a sequence would hold after joining (a sequence's children are taken over).
std::size_t content_pieces(const Content& c) {
  if (const auto* seq = content_to<SequenceElem>(c)) return seq->children.size();
  return 1;
}

// Joining a value with itself doubles it: without these bounds, a few dozen joins in a loop
// would ask for more memory than any machine has.
std::optional<StrResult<Value>> concat(Value& a, Value& b) {
  // The operands are moved from only in branches that return a result. After an empty return both
  // are still whole, and op_add and op_join rely on that when they go on to name the operand types
  // in their error.
  const Tag ta = a.tag(), tb = b.tag();
  if (is_text(a) && is_text(b)) {
    if (ta == Tag::Str && tb == Tag::Str && a.as_str().size() + b.as_str().size() > kMaxStrBytes)
      return fail("the resulting string is too large");
    // A string on the left gives up its own buffer and is appended to; a symbol is first turned
    // into a string.
    Str out = ta == Tag::Str ? a.take_str() : text_of(a);
    out.append(text_of(b));
    return Value::str(std::move(out));
  }
  if (ta == Tag::Str && tb == Tag::Type) return Value::str(a.take_str() + b.as_type().long_name);
  if (ta == Tag::Type && tb == Tag::Str) return Value::str(Str(a.as_type().long_name) + b.as_str());
  if (is_text(a) && tb == Tag::Content) return Value::content(content_add(pack_text(text_of(a)), b.take_content()));
  if (ta == Tag::Content && is_text(b)) return Value::content(content_add(a.take_content(), pack_text(text_of(b))));
  if (ta == Tag::Content && tb == Tag::Content) {
    // Counted before anything is taken: a sequence of three children joined with a single element
    // makes 3 + 1 = 4 pieces.
    if (content_pieces(a.as_content()) + content_pieces(b.as_content()) > kMaxArrayLen)
      return fail("the resulting content is too large");
    return Value::content(content_add(a.take_content(), b.take_content()));
  }
  if (ta == Tag::Bytes && tb == Tag::Bytes) {
    // With one side empty the other is handed back as it is, without building a new buffer. The
    // size check below therefore only concerns two non-empty operands.
    if (b.as_bytes().size() == 0) return std::move(a);
    if (a.as_bytes().size() == 0) return std::move(b);
    if (a.as_bytes().size() + b.as_bytes().size() > kMaxStrBytes) return fail("the resulting bytes are too large");
    std::string joined(a.as_bytes().view());
    joined += b.as_bytes().view();
    return Value::bytes(Bytes::adopt(std::move(joined)));
  }
  if (ta == Tag::Array && tb == Tag::Array) {
    // array_concat keeps the length limit for arrays; its error is passed on unchanged.
    auto joined = array_concat(a.take_array(), b.as_array());
    if (!joined) return std::unexpected(joined.error());
    return Value::array(std::move(*joined));
  }
  if (ta == Tag::Dict && tb == Tag::Dict) {
    Dict merged = a.take_dict();
    const Dict& right = b.as_dict();
    // Entries of the right operand are inserted last, so they win on a shared key: (a: 1, b: 2)
    // with (b: 3) gives (a: 1, b: 3).
    for (std::size_t i = 0; i < right.size(); ++i) merged.insert(right.key_at(i), right.value_at(i));
    return Value::dict(std::move(merged));
  }
  return std::nullopt;
}

// Geometry sums; nothing when the pair has none.
std::optional<Value> add_geometry(const Value& a, const Value& b) {
  // Lengths and ratios of different kinds meet in a relative length, which keeps both parts apart:
  // 50% + 2pt stays 50% + 2pt, and adding 10% to that gives 60% + 2pt. Angles and fractions add
  // only to their own kind.
  const Tag ta = a.tag(), tb = b.tag();
  switch (ta) {
    case Tag::Length:
      if (tb == Tag::Length) return Value::length(add(a.as_length(), b.as_length()));
      if (tb == Tag::Ratio) return Value::relative(Rel{b.as_ratio(), a.as_length()});
      if (tb == Tag::Relative) return Value::relative(Rel{b.as_relative().rel, add(b.as_relative().abs, a.as_length())});
      break;
    case Tag::Ratio:
      if (tb == Tag::Ratio) return Value::ratio(Ratio{a.as_ratio().v + b.as_ratio().v});
      if (tb == Tag::Length) return Value::relative(Rel{a.as_ratio(), b.as_length()});
      if (tb == Tag::Relative) {
        return Value::relative(Rel{Ratio{a.as_ratio().v + b.as_relative().rel.v}, b.as_relative().abs});
      }
      break;
    case Tag::Relative: {
      const Rel& r = a.as_relative();
      if (tb == Tag::Length) return Value::relative(Rel{r.rel, add(r.abs, b.as_length())});
      if (tb == Tag::Ratio) return Value::relative(Rel{Ratio{r.rel.v + b.as_ratio().v}, r.abs});
      if (tb == Tag::Relative) {
        return Value::relative(Rel{Ratio{r.rel.v + b.as_relative().rel.v}, add(r.abs, b.as_relative().abs)});
      }
      break;
    }
    case Tag::Angle:
      if (tb == Tag::Angle) return Value::angle(Angle{a.as_angle().rad + b.as_angle().rad});
      break;
    case Tag::Fraction:
      if (tb == Tag::Fraction) return Value::fraction(Fr{a.as_fraction().v + b.as_fraction().v});
      break;
    default: break;
  }
  return std::nullopt;
}

// A geometry value scaled by a factor; nothing for other kinds.
std::optional<Value> scaled(const Value& v, double f) {
  switch (v.tag()) {
    case Tag::Length: return Value::length(scale(v.as_length(), f));
    case Tag::Angle: return Value::angle(Angle{v.as_angle().rad * f});
    case Tag::Ratio: return Value::ratio(Ratio{v.as_ratio().v * f});
    case Tag::Relative: return Value::relative(scale(v.as_relative(), f));
    case Tag::Fraction: return Value::fraction(Fr{v.as_fraction().v * f});
    default: return std::nullopt;
  }
}

// A number as a factor of geometry. NaN makes the non-zero parts infinite, as a NaN divisor
// does, so that a size computed from it is refused where it is given, as an infinite one is,
// rather than taken as 0.
double factor_of(const Value& v) {
  const double f = number_of(v);
  return std::isnan(f) ? std::numeric_limits<double>::infinity() : f;
}

// The three repeat helpers work alike: the count is converted first, then the repetition itself
// may refuse the result as too large, and either error reaches the caller unchanged.
StrResult<Value> repeat_str(const Str& text, Value count) {
  auto n = nonneg_int_from_value(std::move(count));
  if (!n) return std::unexpected(n.error());
  auto out = str_repeat(text, *n);
  if (!out) return std::unexpected(out.error());
  return Value::str(std::move(*out));
}

StrResult<Value> repeat_array(const Array& array, Value count) {
  auto n = nonneg_int_from_value(std::move(count));
  if (!n) return std::unexpected(n.error());
  auto out = array_repeat(array, *n);
  if (!out) return std::unexpected(out.error());
  return Value::array(std::move(*out));
}

StrResult<Value> repeat_content(Content content, Value count) {
  auto n = nonneg_int_from_value(std::move(count));
  if (!n) return std::unexpected(n.error());
  auto out = content_repeat(std::move(content), *n);
  if (!out) return std::unexpected(out.error());
  return Value::content(std::move(*out));
}

// Sums with datetimes and durations; nothing when neither operand is one.
std::optional<StrResult<Value>> add_time(const Value& a, const Value& b) {
  // One wrapper serves both result types: the type inside the result decides at compile time
  // whether a datetime or a duration value is built, and an error is moved through.
  const auto wrap = [](auto result) -> StrResult<Value> {
    if (!result) return std::unexpected(std::move(result.error()));
    if constexpr (std::is_same_v<std::decay_t<decltype(*result)>, Datetime>) return Value::datetime(*result);
    else return Value::duration(*result);
  };
  if (a.is(Tag::Duration) && b.is(Tag::Duration)) return wrap(duration_add(a.as_duration(), b.as_duration()));
  if (a.is(Tag::Datetime) && b.is(Tag::Duration)) return wrap(datetime_add_duration(a.as_datetime(), b.as_duration()));
  if (a.is(Tag::Duration) && b.is(Tag::Datetime)) return wrap(datetime_add_duration(b.as_datetime(), a.as_duration()));
  // Two datetimes have no sum either and end up here, so op_add goes on to its later rules.
  return std::nullopt;
}

StrResult<Value> scale_duration(const Duration& d, const Value& factor) {
  auto scaled = duration_scale(d, number_of(factor));
  if (!scaled) return std::unexpected(std::move(scaled.error()));
  return Value::duration(*scaled);
}

// Null until install_stroke_from_pair runs; while it is null, op_add skips the rule for a length
// and a paint and such a pair ends in the "cannot add" error.
std::atomic<StrokeFromPair> stroke_from_pair{nullptr};

bool is_paint(const Value& v) { return v.is(Tag::Color) || v.is(Tag::Gradient) || v.is(Tag::Pattern); }

}  // namespace

// The release store pairs with the acquire load in op_add: a thread that sees the pointer also
// sees everything written before it was installed.
void install_stroke_from_pair(StrokeFromPair make) noexcept { stroke_from_pair.store(make, std::memory_order_release); }

// Tries the rules from the most exact to the most general. None is neutral on either side, two
// integers stay an integer, and other number pairs become a float, so 1 + 2.5 is 3.5. Each later
// attempt returns nothing when it does not apply, which lets the next one run on untouched
// operands.
StrResult<Value> op_add(Value a, Value b) {
  if (b.is_none()) return a;
  if (a.is_none()) return b;
  if (a.is(Tag::Int) && b.is(Tag::Int)) {
    std::int64_t sum;
    // Signed overflow would be undefined in C++, so the builtin detects it: 9223372036854775807 +
    // 1 is an error instead of a wrapped number.
    if (__builtin_add_overflow(a.as_int(), b.as_int(), &sum)) return fail("value is too large");
    return Value::integer(sum);
  }
  if (is_number(a) && is_number(b)) return Value::float_(number_of(a) + number_of(b));
  if (auto sum = add_geometry(a, b)) return std::move(*sum);
  if (auto sum = add_time(a, b)) return std::move(*sum);
  if (auto joined = concat(a, b)) return std::move(*joined);
  // Loaded once, so the null test and the call use the same pointer. The callback is given the
  // length first and the paint second, whichever order the operands had.
  if (const StrokeFromPair make = stroke_from_pair.load(std::memory_order_acquire)) {
    if (a.is(Tag::Length) && is_paint(b)) return make(std::move(a), std::move(b));
    if (is_paint(a) && b.is(Tag::Length)) return make(std::move(b), std::move(a));
  }
  // A horizontal and a vertical alignment make a 2D one.
  if (const auto x = alignment_of(a), y = alignment_of(b); x && y) {
    // Reached only when both values are alignments; alignment_add decides whether the two can be
    // combined, and its error is passed on.
    auto both = alignment_add(*x, *y);
    if (!both) return std::unexpected(std::move(both.error()));
    return alignment_into_value(*both);
  }
  return fail("cannot add " + type_name(a) + " and " + type_name(b));
}

// Multiplication goes from plain numbers to scaling and then to repetition. An attempt to scale
// that finds no geometry returns nothing and falls through, so 3 * "ab" passes the number branches
// and is repeated further down.
StrResult<Value> op_mul(Value a, Value b) {
  if (a.is(Tag::Int) && b.is(Tag::Int)) {
    std::int64_t product;
    if (__builtin_mul_overflow(a.as_int(), b.as_int(), &product)) return fail("value is too large");
    return Value::integer(product);
  }
  if (is_number(a) && is_number(b)) return Value::float_(number_of(a) * number_of(b));
  if (is_number(a)) {
    if (auto s = scaled(b, factor_of(a))) return std::move(*s);
  }
  if (is_number(b)) {
    // Scaling works from either side, so 3 * 2pt and 2pt * 3 both give 6pt.
    if (auto s = scaled(a, factor_of(b))) return std::move(*s);
  }
  if (a.is(Tag::Duration) && is_number(b)) return scale_duration(a.as_duration(), b);
  if (is_number(a) && b.is(Tag::Duration)) return scale_duration(b.as_duration(), a);
  // A ratio also serves as a factor: 50% * 4pt is 2pt and 50% * 50% is 25%. A ratio times a number
  // has already been handled above.
  if (a.is(Tag::Ratio)) {
    if (auto s = scaled(b, a.as_ratio().v.get())) return std::move(*s);
  }
  if (b.is(Tag::Ratio)) {
    if (auto s = scaled(a, b.as_ratio().v.get())) return std::move(*s);
  }
  // Only an integer can be a repeat count. A float such as 2.0 times a string matches none of
  // these lines and ends in the error below.
  if (a.is(Tag::Int) && b.is(Tag::Str)) return repeat_str(b.as_str(), std::move(a));
  if (a.is(Tag::Str) && b.is(Tag::Int)) return repeat_str(a.as_str(), std::move(b));
  if (a.is(Tag::Int) && b.is(Tag::Array)) return repeat_array(b.as_array(), std::move(a));
  if (a.is(Tag::Array) && b.is(Tag::Int)) return repeat_array(a.as_array(), std::move(b));
  // Content is taken out of its operand instead of copied; this is possible because the branch
  // returns in every case.
  if (a.is(Tag::Int) && b.is(Tag::Content)) return repeat_content(b.take_content(), std::move(a));
  if (a.is(Tag::Content) && b.is(Tag::Int)) return repeat_content(a.take_content(), std::move(b));
  return fail("cannot multiply " + type_name(a) + " with " + type_name(b));
}

// Joining shares the rules of concat with addition but has no arithmetic: 1 joined with 2 is an
// error, while "a" joined with "b" is "ab". None is skipped, and two nones give none.
StrResult<Value> op_join(Value a, Value b) {
  if (b.is_none()) return a;
  if (a.is_none()) return b;
  if (auto joined = concat(a, b)) return std::move(*joined);
  return fail("cannot join " + type_name(a) + " with " + type_name(b));
}

// A quotient exists only when both operands consist of the same single kind of part: 6pt / 3pt is
// 2 and 50% / 25% is 2, but 1em / 2pt gives nothing, since their proportion depends on the font
// size.
std::optional<double> rel_try_div(const Rel& a, const Rel& b) {
  if (a.rel.is_zero() && b.rel.is_zero()) {
    // The em parts are divided when neither side has an absolute part; the next line is the mirror
    // case. The division follows floating-point rules, so a zero divisor gives infinity or NaN
    // rather than an empty result.
    if (a.abs.abs.is_zero() && b.abs.abs.is_zero()) return a.abs.em.v.get() / b.abs.em.v.get();
    if (a.abs.em.is_zero() && b.abs.em.is_zero()) return a.abs.abs.pt.get() / b.abs.abs.pt.get();
    return std::nullopt;
  }
  if (a.abs.is_zero() && b.abs.is_zero()) return a.rel.v.get() / b.rel.v.get();
  return std::nullopt;
}

}  // namespace zarvo
