#pragma once

// The contract every castable target type follows, and the generic pieces built on it.
//
// A target type T is castable when `CastTraits<T>` provides three operations:
//   static bool castable(const Value& v) noexcept;  // would the cast reach T's conversion?
//   static StrResult<T> convert(Value v);           // total: any value gives T or a message
//   static InputSpec input();                       // what T accepts, in message order
// `convert` never reads a value it has not checked: a value that `castable` refuses gets the
// type-mismatch message built from T's description, so a custom cast may call another type's
// `convert` directly (a conversion may still fail with its own message, such as a range
// check). Value payloads are unchecked unions and optional lookups are empty for a foreign
// value, so a conversion that reads either begins with the `castable` check. The description
// is built only on the failure path and for parameter lists.
//
// This header specialises the traits for the kinds that values hold directly, for a few
// checked integers, and for the wrappers that add `auto` (AutoOr) and `none` (std::optional)
// to a type. Engine types of later modules (alignments, strokes, paints, selectors, ...)
// specialise the traits beside their own definition; a dynamic record type can take
// `DynamicRecordCast` as its base.

#include <concepts>
#include <cstdint>
#include <optional>
#include <utility>

#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/descriptors.h"
#include "zarvo/foundations/diag.h"
#include "zarvo/foundations/input_spec.h"
#include "zarvo/foundations/value.h"

namespace zarvo {

template <class T>
struct CastTraits;

template <class T>
concept Castable = requires(const Value& cv, Value v) {
  { CastTraits<T>::castable(cv) } -> std::same_as<bool>;
  { CastTraits<T>::convert(std::move(v)) } -> std::same_as<StrResult<T>>;
  { CastTraits<T>::input() } -> std::same_as<InputSpec>;
};

template <Castable T>
bool is_castable(const Value& v) noexcept {
  return CastTraits<T>::castable(v);
}

template <Castable T>
InputSpec describe() {
  return CastTraits<T>::input();
}

template <Castable T>
StrResult<T> cast_value(Value v) {
  if (CastTraits<T>::castable(v)) return CastTraits<T>::convert(std::move(v));
  return mismatch(CastTraits<T>::input(), v);
}

// The cast of T as a function object, for the argument readers.
template <Castable T>
struct CastTo {
  StrResult<T> operator()(Value v) const { return cast_value<T>(std::move(v)); }
};

// ---- targets of one kind ------------------------------------------------------------------

// A target that accepts the values of one kind, with the type that kind reports.
template <Tag K, const TypeDescriptor& Type>
struct OneKindCast {
  static bool castable(const Value& v) noexcept { return v.is(K); }
  static InputSpec input() { return InputSpec::of(Type); }
};

template <>
struct CastTraits<bool> : OneKindCast<Tag::Bool, kBoolType> {
  static StrResult<bool> convert(Value v) {
    if (!castable(v)) return mismatch(input(), v);
    return v.as_bool();
  }
};
template <>
struct CastTraits<std::int64_t> : OneKindCast<Tag::Int, kIntType> {
  static StrResult<std::int64_t> convert(Value v) {
    if (!castable(v)) return mismatch(input(), v);
    return v.as_int();
  }
};
template <>
struct CastTraits<Length> : OneKindCast<Tag::Length, kLengthType> {
  static StrResult<Length> convert(Value v) {
    if (!castable(v)) return mismatch(input(), v);
    return length_from_value(std::move(v));
  }
};
template <>
struct CastTraits<Angle> : OneKindCast<Tag::Angle, kAngleType> {
  static StrResult<Angle> convert(Value v) {
    if (!castable(v)) return mismatch(input(), v);
    return v.as_angle();
  }
};
template <>
struct CastTraits<Ratio> : OneKindCast<Tag::Ratio, kRatioType> {
  static StrResult<Ratio> convert(Value v) {
    if (!castable(v)) return mismatch(input(), v);
    return v.as_ratio();
  }
};
template <>
struct CastTraits<Fr> : OneKindCast<Tag::Fraction, kFractionType> {
  static StrResult<Fr> convert(Value v) {
    if (!castable(v)) return mismatch(input(), v);
    return v.as_fraction();
  }
};
template <>
struct CastTraits<Label> : OneKindCast<Tag::Label, kLabelType> {
  static StrResult<Label> convert(Value v) {
    if (!castable(v)) return mismatch(input(), v);
    return v.as_label();
  }
};
template <>
struct CastTraits<Bytes> : OneKindCast<Tag::Bytes, kBytesType> {
  static StrResult<Bytes> convert(Value v) {
    if (!castable(v)) return mismatch(input(), v);
    return v.as_bytes();
  }
};
template <>
struct CastTraits<Version> : OneKindCast<Tag::Version, kVersionType> {
  static StrResult<Version> convert(Value v) {
    if (!castable(v)) return mismatch(input(), v);
    return v.as_version();
  }
};
template <>
struct CastTraits<Datetime> : OneKindCast<Tag::Datetime, kDatetimeType> {
  static StrResult<Datetime> convert(Value v) {
    if (!castable(v)) return mismatch(input(), v);
    return v.as_datetime();
  }
};
template <>
struct CastTraits<Duration> : OneKindCast<Tag::Duration, kDurationType> {
  static StrResult<Duration> convert(Value v) {
    if (!castable(v)) return mismatch(input(), v);
    return v.as_duration();
  }
};
template <>
struct CastTraits<Array> : OneKindCast<Tag::Array, kArrayType> {
  static StrResult<Array> convert(Value v) {
    if (!castable(v)) return mismatch(input(), v);
    return v.take_array();
  }
};
template <>
struct CastTraits<Dict> : OneKindCast<Tag::Dict, kDictType> {
  static StrResult<Dict> convert(Value v) {
    if (!castable(v)) return mismatch(input(), v);
    return v.take_dict();
  }
};
template <>
struct CastTraits<Arguments> : OneKindCast<Tag::Args, kArgsType> {
  static StrResult<Arguments> convert(Value v) {
    if (!castable(v)) return mismatch(input(), v);
    return v.as_args();
  }
};
template <>
struct CastTraits<Module> : OneKindCast<Tag::Module, kModuleType> {
  static StrResult<Module> convert(Value v) {
    if (!castable(v)) return mismatch(input(), v);
    return v.as_module();
  }
};

// Any value, unconverted.
template <>
struct CastTraits<Value> {
  static bool castable(const Value&) noexcept { return true; }
  static StrResult<Value> convert(Value v) { return v; }
  static InputSpec input() { return InputSpec::any(); }
};

// A float; an integer becomes the float of the same value.
template <>
struct CastTraits<double> {
  static bool castable(const Value& v) noexcept { return v.is(Tag::Float) || v.is(Tag::Int); }
  static StrResult<double> convert(Value v) { return float_from_value(std::move(v)); }
  static InputSpec input() { return InputSpec::of(kFloatType); }
};

// A string; a symbol becomes the string of its character.
template <>
struct CastTraits<Str> {
  static bool castable(const Value& v) noexcept { return v.is(Tag::Str) || v.is(Tag::Symbol); }
  static StrResult<Str> convert(Value v) { return str_from_value(std::move(v)); }
  static InputSpec input() { return InputSpec::of(kStrType); }
};

// A relative length; a length or a ratio is taken with the other part zero.
template <>
struct CastTraits<Rel> {
  static bool castable(const Value& v) noexcept {
    return v.is(Tag::Relative) || v.is(Tag::Length) || v.is(Tag::Ratio);
  }
  static StrResult<Rel> convert(Value v) { return relative_from_value(std::move(v)); }
  static InputSpec input() { return InputSpec::of(kRelativeType); }
};

// Content; `none` is the empty content, a string or symbol a text element.
template <>
struct CastTraits<Content> {
  static bool castable(const Value& v) noexcept {
    return v.is(Tag::Content) || v.is(Tag::Str) || v.is(Tag::Symbol) || v.is(Tag::None);
  }
  static StrResult<Content> convert(Value v) { return content_from_value(std::move(v)); }
  static InputSpec input() { return InputSpec::of(kContentType); }
};

// A function; a type stands for its constructor ("type {name} does not have a constructor").
template <>
struct CastTraits<Function> {
  static bool castable(const Value& v) noexcept { return v.is(Tag::Func) || v.is(Tag::Type); }
  static StrResult<Function> convert(Value v) { return func_from_value(std::move(v)); }
  static InputSpec input() { return InputSpec::of(kFuncType); }
};

template <>
struct CastTraits<Spacing> {
  static bool castable(const Value& v) noexcept { return CastTraits<Rel>::castable(v) || v.is(Tag::Fraction); }
  static StrResult<Spacing> convert(Value v) { return spacing_from_value(std::move(v)); }
  static InputSpec input() { return InputSpec::of(kRelativeType) | InputSpec::of(kFractionType); }
};

template <>
struct CastTraits<Sizing> {
  static bool castable(const Value& v) noexcept { return v.is(Tag::Auto) || CastTraits<Spacing>::castable(v); }
  static StrResult<Sizing> convert(Value v) { return sizing_from_value(std::move(v)); }
  static InputSpec input() {
    return InputSpec::of(kAutoType) | InputSpec::of(kRelativeType) | InputSpec::of(kFractionType);
  }
};

// ---- checked integers ---------------------------------------------------------------------

// Integers with a range check; the check's message is the cast's result.
struct NonNegInt {
  std::int64_t v = 0;
  friend bool operator==(NonNegInt, NonNegInt) = default;
};
struct PositiveInt {
  std::int64_t v = 0;
  friend bool operator==(PositiveInt, PositiveInt) = default;
};
struct NonZeroInt {
  std::int64_t v = 0;
  friend bool operator==(NonZeroInt, NonZeroInt) = default;
};

StrResult<NonNegInt> nonneg_checked(std::int64_t i);     // "number must be at least zero"
StrResult<PositiveInt> positive_checked(std::int64_t i);  // "number must be positive"
StrResult<NonZeroInt> nonzero_checked(std::int64_t i);    // "number must not be zero"

template <>
struct CastTraits<NonNegInt> : OneKindCast<Tag::Int, kIntType> {
  static StrResult<NonNegInt> convert(Value v) {
    if (!castable(v)) return mismatch(input(), v);
    return nonneg_checked(v.as_int());
  }
};
template <>
struct CastTraits<PositiveInt> : OneKindCast<Tag::Int, kIntType> {
  static StrResult<PositiveInt> convert(Value v) {
    if (!castable(v)) return mismatch(input(), v);
    return positive_checked(v.as_int());
  }
};
template <>
struct CastTraits<NonZeroInt> : OneKindCast<Tag::Int, kIntType> {
  static StrResult<NonZeroInt> convert(Value v) {
    if (!castable(v)) return mismatch(input(), v);
    return nonzero_checked(v.as_int());
  }
};
// 0 to 255 ("number must be at least zero", "number too large").
template <>
struct CastTraits<std::uint8_t> : OneKindCast<Tag::Int, kIntType> {
  static StrResult<std::uint8_t> convert(Value v) { return byte_from_value(std::move(v)); }
};
// The signed 32-bit range ("number too large" either way).
template <>
struct CastTraits<std::int32_t> : OneKindCast<Tag::Int, kIntType> {
  static StrResult<std::int32_t> convert(Value v) { return i32_from_value(std::move(v)); }
};
// The unsigned 32-bit range.
template <>
struct CastTraits<std::uint32_t> : OneKindCast<Tag::Int, kIntType> {
  static StrResult<std::uint32_t> convert(Value v) { return uint32_from_value(std::move(v)); }
};

// ---- the automatic and optional wrappers ---------------------------------------------------

// `auto` (the user asks for the default) or a value of T.
template <class T>
class AutoOr {
 public:
  AutoOr() = default;  // automatic
  static AutoOr automatic() { return AutoOr(); }
  static AutoOr custom(T value) {
    AutoOr out;
    out.value_.emplace(std::move(value));
    return out;
  }

  bool is_auto() const noexcept { return !value_.has_value(); }
  bool is_custom() const noexcept { return value_.has_value(); }
  const T& get() const noexcept { return *value_; }  // requires is_custom()
  T& get_mut() noexcept { return *value_; }
  // The custom value, or the caller's default for `auto`.
  T unwrap_or(T fallback) const { return value_ ? *value_ : std::move(fallback); }

  friend bool operator==(const AutoOr&, const AutoOr&) = default;

 private:
  std::optional<T> value_;
};

// Description: T's alternatives, then `auto`.
template <Castable T>
struct CastTraits<AutoOr<T>> {
  static bool castable(const Value& v) noexcept { return v.is(Tag::Auto) || CastTraits<T>::castable(v); }
  static StrResult<AutoOr<T>> convert(Value v) {
    if (!castable(v)) return mismatch(input(), v);
    if (v.is(Tag::Auto)) return AutoOr<T>::automatic();
    auto inner = CastTraits<T>::convert(std::move(v));
    if (!inner) return std::unexpected(std::move(inner.error()));
    return AutoOr<T>::custom(std::move(*inner));
  }
  static InputSpec input() { return CastTraits<T>::input() | InputSpec::of(kAutoType); }
};

// `none` (switched off) or a value of T. `none` is taken here before T is asked, so
// none-or-content gives nothing for `none`, not the empty content. Description: T's
// alternatives, then `none`.
template <Castable T>
struct CastTraits<std::optional<T>> {
  static bool castable(const Value& v) noexcept { return v.is(Tag::None) || CastTraits<T>::castable(v); }
  static StrResult<std::optional<T>> convert(Value v) {
    if (!castable(v)) return mismatch(input(), v);
    if (v.is(Tag::None)) return std::optional<T>();
    auto inner = CastTraits<T>::convert(std::move(v));
    if (!inner) return std::unexpected(std::move(inner.error()));
    return std::optional<T>(std::move(*inner));
  }
  static InputSpec input() { return CastTraits<T>::input() | InputSpec::of(kNoneType); }
};

// A type without values: auto-or-(none-or-Never) accepts exactly `auto` and `none`.
struct Never {
  friend bool operator==(Never, Never) = default;
};
template <>
struct CastTraits<Never> {
  static bool castable(const Value&) noexcept { return false; }
  static StrResult<Never> convert(Value) { return fail("expected nothing"); }
  static InputSpec input() { return InputSpec::never(); }
};

// ---- engine types held as dynamic values --------------------------------------------------

// The base of the traits of an engine type whose values are dynamic records of type R. R
// provides `static const RecordOps kOps` (one table per record type, its type identity) and
// `static const TypeDescriptor& type()`. The cast gives a shared handle to the record.
template <class R>
struct DynamicRecordCast {
  static bool castable(const Value& v) noexcept { return dynamic_record<R>(v) != nullptr; }
  static StrResult<Rc<R>> convert(Value v) {
    if (!castable(v)) return mismatch(input(), v);
    return Rc<R>::share(v.record());
  }
  static InputSpec input() { return InputSpec::of(R::type()); }

  // The record of a dynamic value of type R, or null for any other value.
  static const R* dynamic_record_of(const Value& v) noexcept { return dynamic_record<R>(v); }

 private:
  template <class U>
  static const U* dynamic_record(const Value& v) noexcept {
    if (!v.is(Tag::Dyn)) return nullptr;
    const Record* r = v.record();
    return r && r->ops == &U::kOps ? static_cast<const U*>(r) : nullptr;
  }
};

// The record of a dynamic value whose record type is R, or null.
template <class R>
const R* dynamic_as(const Value& v) noexcept {
  return DynamicRecordCast<R>::dynamic_record_of(v);
}

}  // namespace zarvo
