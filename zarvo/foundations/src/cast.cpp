/*
 * Turns dynamic values into the typed C++ values that functions ask for, and turns a dash pattern
 * back into a value. A converter looks at the value's tag, takes the payload or widens a related
 * kind, and otherwise returns an error text built from the accepted types and the value found.
 * Larger converters build on smaller ones: spacing and sizing use the relative conversion, which
 * checks that sizes are finite, while list markers and list items use the content conversion.
 * There is no shared mutable state; a converter owns the value passed to it and may move out of
 * it.
 */
#include "zarvo/foundations/cast.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "zarvo/foundations/content.h"
#include "zarvo/foundations/elements/list_items.h"
#include "zarvo/foundations/descriptors.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/foundations/text.h"

namespace zarvo {

// Returns std::unexpected rather than a result, so one helper fits converters of every result
// type. The value is read for the message, so a converter must not move it away before calling
// this.
std::unexpected<Str> mismatch_type(const TypeDescriptor& type, const Value& found) {
  return mismatch(InputSpec::of(type), found);
}

// Floats are refused, even whole ones such as 2.0; int_construct is the converter that accepts
// them.
StrResult<std::int64_t> int_from_value(Value v) {
  if (v.is(Tag::Int)) return v.as_int();
  return mismatch_type(kIntType, v);
}

// Integers widen to float, and those beyond 2^53 may be rounded: 9007199254740993 becomes
// 9007199254740992.
StrResult<double> float_from_value(Value v) {
  if (v.is(Tag::Float)) return v.as_float();
  if (v.is(Tag::Int)) return static_cast<double>(v.as_int());
  return mismatch_type(kFloatType, v);
}

StrResult<bool> bool_from_value(Value v) {
  if (v.is(Tag::Bool)) return v.as_bool();
  return mismatch_type(kBoolType, v);
}

namespace {

// Checks the range on the 64-bit value before narrowing, so the cast cannot wrap: as a byte, 256
// is refused rather than turned into 0. low_is_negative picks the message for values under lo; it
// is true where lo is zero and false where lo is itself negative.
template <class T>
StrResult<T> bounded_int(Value v, std::int64_t lo, std::int64_t hi, bool low_is_negative) {
  if (!v.is(Tag::Int)) return mismatch_type(kIntType, v);
  const std::int64_t i = v.as_int();
  if (i < lo) return fail(low_is_negative ? "number must be at least zero" : "number too large");
  if (i > hi) return fail("number too large");
  return static_cast<T>(i);
}

}  // namespace

StrResult<std::uint8_t> byte_from_value(Value v) { return bounded_int<std::uint8_t>(std::move(v), 0, 255, true); }
StrResult<std::int32_t> i32_from_value(Value v) {
  return bounded_int<std::int32_t>(std::move(v), INT32_MIN, INT32_MAX, false);
}
StrResult<std::uint32_t> uint32_from_value(Value v) {
  return bounded_int<std::uint32_t>(std::move(v), 0, UINT32_MAX, true);
}
// The upper bound is the largest value an Int can hold, so only negative numbers are refused.
StrResult<std::uint64_t> nonneg_int_from_value(Value v) {
  return bounded_int<std::uint64_t>(std::move(v), 0, INT64_MAX, true);
}

StrResult<std::int64_t> int_construct(Value v) {
  switch (v.tag()) {
    case Tag::Bool: return v.as_bool() ? 1 : 0;
    case Tag::Int: return v.as_int();
    case Tag::Float: return saturating_int(v.as_float());
    case Tag::Str:
    case Tag::Symbol: {
      // str_from_value accepts both tags of this case, so the result is dereferenced unchecked.
      // text must outlive rest, which only views its bytes.
      const Str text = *str_from_value(std::move(v));
      std::string_view rest = text.view();
      bool negative = false;
      if (rest.starts_with("-")) {
        negative = true;
        rest.remove_prefix(1);
      } else if (rest.starts_with("\u2212")) {
        negative = true;
        // The Unicode minus sign takes three bytes in UTF-8.
        rest.remove_prefix(3);
      }
      // This magnitude is one above the largest 64-bit integer, so it cannot be parsed first and
      // negated afterwards; the smallest integer is matched as text instead.
      if (negative && rest == "9223372036854775808") return std::numeric_limits<std::int64_t>::min();
      if (const auto parsed = parse_decimal_int(rest)) {
        // "--5" reads as 5: the removed sign negates the signed rest, as integer text allows.
        if (negative) {
          // Text such as "--9223372036854775808" gets here: the rest parses as the smallest
          // integer, whose negation would overflow.
          if (*parsed == std::numeric_limits<std::int64_t>::min()) return fail("invalid integer: " + text.str());
          return -*parsed;
        }
        return *parsed;
      }
      return fail("invalid integer: " + text.str());
    }
    default: {
      const InputSpec spec = InputSpec::of(kIntType) | InputSpec::of(kBoolType) | InputSpec::of(kFloatType) |
                             InputSpec::of(kStrType);
      return mismatch(spec, v);
    }
  }
}

StrResult<Str> str_from_value(Value v) {
  if (v.is(Tag::Str)) return v.take_str();
  if (v.is(Tag::Symbol)) return char_to_str(v.as_symbol().get());
  return mismatch_type(kStrType, v);
}

// A size that a document gives is finite: an infinite one (`calc.inf * 1pt`, a product past
// the largest float) is refused where it is given, before it can reach a frame.
namespace {
// Both the absolute and the em part are tested, and NaN is refused along with infinity.
StrResult<Length> finite_length(Length l) {
  if (!std::isfinite(l.abs.pt.get()) || !std::isfinite(l.em.v.get())) return fail(kInfiniteSizeMessage);
  return l;
}
StrResult<Rel> finite_relative(Rel r) {
  if (!std::isfinite(r.rel.v.get())) return fail(kInfiniteSizeMessage);
  ZARVO_TRY_VOID(finite_length(r.abs));
  return r;
}
}  // namespace

StrResult<Length> length_from_value(Value v) {
  if (v.is(Tag::Length)) return finite_length(v.as_length());
  // The one-kind form of the message: the unit hint belongs to descriptions that list length.
  return fail("expected length, found " + std::string(value_type(v).long_name));
}

// A lone length or ratio leaves the other part at its default, so 2pt becomes a relative whose
// length part is 2pt. All three forms pass the finite check.
StrResult<Rel> relative_from_value(Value v) {
  switch (v.tag()) {
    case Tag::Length: return finite_relative(Rel{Ratio{}, v.as_length()});
    case Tag::Ratio: return finite_relative(Rel{v.as_ratio(), Length{}});
    case Tag::Relative: return finite_relative(v.as_relative());
    default: return mismatch_type(kRelativeType, v);
  }
}

StrResult<double> fraction_from_value(Value v) {
  if (v.is(Tag::Fraction)) return v.as_fraction().v.get();
  return mismatch_type(kFractionType, v);
}

// None becomes empty content and text is packed into an element, so a plain string works where
// content is wanted. list_marker_from_value and list_item_from_value rely on these four tags
// succeeding.
StrResult<Content> content_from_value(Value v) {
  switch (v.tag()) {
    case Tag::None: return content_empty();
    case Tag::Symbol: return pack_text(char_to_str(v.as_symbol().get()));
    case Tag::Str: return pack_text(v.take_str());
    case Tag::Content: return v.take_content();
    default: return mismatch_type(kContentType, v);
  }
}

StrResult<Function> func_from_value(Value v) {
  if (v.is(Tag::Func)) return v.as_func();
  // A type is callable through its constructor; if looking that up fails, the error is passed on.
  if (v.is(Tag::Type)) {
    auto ctor = type_constructor(v.as_type());
    if (!ctor) return std::unexpected(ctor.error());
    return ctor->as_func();
  }
  return mismatch_type(kFuncType, v);
}

StrResult<Dict> dict_from_value(Value v) {
  if (v.is(Tag::Dict)) return v.take_dict();
  return mismatch_type(kDictType, v);
}

StrResult<Num> number_from_value(Value v) {
  if (v.is(Tag::Int)) return Num::of_int(v.as_int());
  if (v.is(Tag::Float)) return Num::of_float(v.as_float());
  return mismatch(InputSpec::of(kIntType) | InputSpec::of(kFloatType), v);
}

StrResult<AngleLike> int_or_float_or_angle_from_value(Value v) {
  switch (v.tag()) {
    case Tag::Int: return AngleLike(v.as_int());
    case Tag::Float: return AngleLike(v.as_float());
    case Tag::Angle: return AngleLike(v.as_angle());
    default: return mismatch(InputSpec::of(kIntType) | InputSpec::of(kFloatType) | InputSpec::of(kAngleType), v);
  }
}

StrResult<Value> abs_input_from_value(Value v) {
  switch (v.tag()) {
    case Tag::Int: {
      const std::int64_t i = v.as_int();
      // The magnitude of the smallest integer does not fit.
      if (i == std::numeric_limits<std::int64_t>::min()) return fail("the result is too large");
      return Value::integer(i < 0 ? -i : i);
    }
    case Tag::Float: return Value::float_(std::fabs(v.as_float()));
    case Tag::Length: {
      const Length l = v.as_length();
      // With both parts set, the sign depends on the font size: 10pt - 1em is positive at 8pt and
      // negative at 12pt. Past this check at most one part is nonzero, so -2em gives 2em.
      if (!l.abs.is_zero() && !l.em.is_zero()) return fail("cannot take absolute value of this length");
      return Value::length(Length{Abs::points(std::fabs(l.abs.pt.get())), Em::of(std::fabs(l.em.v.get()))});
    }
    case Tag::Angle: return Value::angle(Angle::radians(std::fabs(v.as_angle().rad.get())));
    case Tag::Ratio: return Value::ratio(Ratio::of(std::fabs(v.as_ratio().v.get())));
    case Tag::Fraction: return Value::fraction(Fr::of(std::fabs(v.as_fraction().v.get())));
    default:
      return mismatch(InputSpec::of(kIntType) | InputSpec::of(kFloatType) | InputSpec::of(kLengthType) |
                          InputSpec::of(kAngleType) | InputSpec::of(kRatioType) | InputSpec::of(kFractionType),
                      v);
  }
}

StrResult<Spacing> spacing_from_value(Value v) {
  switch (v.tag()) {
    case Tag::Length:
    case Tag::Ratio:
    case Tag::Relative: {
      // Goes through relative_from_value so that its finite check applies here too.
      ZARVO_TRY(rel, relative_from_value(std::move(v)));
      return Spacing(rel);
    }
    case Tag::Fraction: return Spacing(v.as_fraction());
    default: return mismatch(InputSpec::of(kRelativeType) | InputSpec::of(kFractionType), v);
  }
}

StrResult<Sizing> sizing_from_value(Value v) {
  switch (v.tag()) {
    case Tag::Auto: return Sizing(SizingAuto{});
    case Tag::Length:
    case Tag::Ratio:
    case Tag::Relative: {
      ZARVO_TRY(rel, relative_from_value(std::move(v)));
      return Sizing(rel);
    }
    case Tag::Fraction: return Sizing(v.as_fraction());
    default:
      return mismatch(InputSpec::of(kAutoType) | InputSpec::of(kRelativeType) | InputSpec::of(kFractionType), v);
  }
}

StrResult<ListMarker> list_marker_from_value(Value v) {
  switch (v.tag()) {
    case Tag::None:
    case Tag::Symbol:
    case Tag::Str:
    case Tag::Content: {
      CowVec<Content> one;
      // These four tags are the ones content_from_value accepts, so the dereference needs no
      // check; a tag added to this case has to be accepted there as well.
      one.push_back(*content_from_value(std::move(v)));
      return ListMarker(std::move(one));
    }
    case Tag::Func:
    case Tag::Type: {
      auto f = func_from_value(std::move(v));
      if (!f) return std::unexpected(f.error());
      return ListMarker(std::move(*f));
    }
    case Tag::Array: {
      const Array& items = v.as_array();
      if (items.empty()) return fail("array must contain at least one marker");
      CowVec<Content> markers;
      markers.reserve(items.size());
      // Entries are displayed rather than cast, so an integer works as a marker inside an array
      // although it is refused on its own.
      for (const Value& item : items) markers.push_back(value_display(item));
      return ListMarker(std::move(markers));
    }
    default:
      return mismatch(InputSpec::of(kContentType) | InputSpec::of(kArrayType) | InputSpec::of(kFuncType), v);
  }
}

StrResult<Content> list_item_from_value(Value v) {
  switch (v.tag()) {
    case Tag::None:
    case Tag::Symbol:
    case Tag::Str:
    case Tag::Content: {
      Content c = *content_from_value(std::move(v));
      // An existing list item is kept as it is, since packing it again would nest one item inside
      // another.
      if (content_is<ListItemElem>(c)) return c;
      return pack(ListItemElem{std::move(c)});
    }
    default: return mismatch_type(kContentType, v);
  }
}

namespace {
constexpr std::string_view kDashPatternNames[] = {
    "solid",  "dotted",         "densely-dotted", "loosely-dotted",      "dashed",
    "densely-dashed", "loosely-dashed", "dash-dotted", "densely-dash-dotted", "loosely-dash-dotted",
};
}  // namespace

// Looks only at the outer shape: arrays and dictionaries pass without a look at their entries,
// while a string has to equal one of the ten names exactly, so "dashed" passes and "Dashed" does
// not.
bool dash_pattern_castable(const Value& v) noexcept {
  if (v.is(Tag::Array) || v.is(Tag::Dict)) return true;
  if (!v.is(Tag::Str)) return false;
  for (std::string_view name : kDashPatternNames) {
    if (name == v.as_str().view()) return true;
  }
  return false;
}

StrResult<DashLength> dash_length_from_value(Value v) {
  if (v.is(Tag::Length)) return DashLength(v.as_length());
  // The one string accepted; dash_pattern_into_value writes the same "dot" back.
  if (v.is(Tag::Str) && v.as_str() == "dot") return DashLength(DashDot{});
  return mismatch(InputSpec::value(Value::str(Str("dot")), "") | InputSpec::of(kLengthType), v);
}

// A pattern of 3pt and a dot with phase 1pt becomes the dictionary (array: (3pt, "dot"), phase:
// 1pt).
Value dash_pattern_into_value(const DashPattern& pattern) {
  Array lengths;
  lengths.reserve(pattern.array.size());
  for (const DashLength& d : pattern.array) {
    if (const auto* l = std::get_if<Length>(&d)) {
      lengths.push_back(Value::length(*l));
    } else {
      lengths.push_back(Value::str(Str("dot")));
    }
  }
  Dict dict;
  dict.insert(Str("array"), Value::array(std::move(lengths)));
  dict.insert(Str("phase"), Value::length(pattern.phase));
  return Value::dict(std::move(dict));
}

InputSpec stroke_input_spec(const TypeDescriptor& stroke_type) {
  return InputSpec::of(kLengthType) | InputSpec::of(kColorType) | InputSpec::of(kGradientType) |
         InputSpec::of(kPatternType) | InputSpec::of(kDictType) | InputSpec::of(stroke_type);
}

}  // namespace zarvo
