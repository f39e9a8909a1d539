#pragma once

// The named casts of built-in parameters: the primitive one-kind casts, the casts that accept
// one of two kinds, the element-function cast, the pairs given as two-item arrays, and the
// casts with a value check. Each consumes the value and gives the target or one message.

#include <string>
#include <variant>

#include "zarvo/foundations/cast_traits.h"

namespace zarvo {

// "expected {target}, found {type}", both by their long names; unlike the description-built
// message, it never adds the unit hint.
std::unexpected<Str> primitive_mismatch(const TypeDescriptor& target, const Value& found);

// Primitive casts: a value of the kind, else the primitive message.
StrResult<Version> version_from_value(Value v);
StrResult<Arguments> arguments_from_value(Value v);
StrResult<Rc<Record>> pattern_from_value(Value v);
StrResult<Bytes> bytes_from_value(Value v);
StrResult<Label> label_from_value(Value v);
StrResult<Angle> angle_from_value(Value v);
StrResult<Datetime> datetime_from_value(Value v);
StrResult<Duration> duration_from_value(Value v);
// A string, or a symbol as its character ("expected string, found {type}").
inline StrResult<Str> str_or_symbol_from_value(Value v) { return str_from_value(std::move(v)); }
// As the string cast, as an owned copy of the text.
StrResult<std::string> owned_str_from_value(Value v);

// The value checks of integer parameters.
StrResult<NonZeroInt> nonzero_int_from_value(Value v);    // "number must not be zero"
StrResult<PositiveInt> positive_int_from_value(Value v);  // "number must be positive"
// `none` or an integer of 0 or more ("expected integer or none"; "number must be at least zero").
StrResult<std::optional<NonNegInt>> optional_nonneg_int_from_value(Value v);

// The element of an element function; a type stands for its constructor. Another function:
// "expected element"; another kind: "expected function, found {type}".
StrResult<const ElementDescriptor*> element_func_from_value(Value v);

StrResult<AutoOr<Rel>> relative_or_auto_from_value(Value v);
// `auto`, or a string (a symbol gives its character); described as string, auto.
StrResult<AutoOr<Str>> auto_or_str_from_value(Value v);

// `none` and content give content, a string or symbol gives the string (string, content).
using StrOrContent = std::variant<Str, Content>;
StrResult<StrOrContent> str_or_content_from_value(Value v);
// A string, or an array of strings, each item cast in turn (string, array).
StrResult<CowVec<Str>> str_list_from_value(Value v);
// Content (`none`, strings and symbols convert) or a label (content, label).
using ContentOrLabel = std::variant<Content, Label>;
StrResult<ContentOrLabel> content_or_label_from_value(Value v);

// Two values given as an array of exactly two items, each cast with T's cast. A list of
// another length fails with the pair's own message.
template <class T, const char* kCountMessage>
struct PairOf {
  T x{};
  T y{};
  friend bool operator==(const PairOf&, const PairOf&) = default;
};

inline constexpr char kPointCountMessage[] = "point array must contain exactly two entries";
inline constexpr char kRatioPairCountMessage[] = "ratio array must contain exactly two entries";
inline constexpr char kLengthPairCountMessage[] = "length array must contain exactly two entries";
// A point of two relative lengths, a pair of ratios, a pair of lengths.
using RelPoint = PairOf<Rel, kPointCountMessage>;
using RatioPair = PairOf<Ratio, kRatioPairCountMessage>;
using LengthPair = PairOf<Length, kLengthPairCountMessage>;

template <Castable T, const char* kCountMessage>
struct CastTraits<PairOf<T, kCountMessage>> : OneKindCast<Tag::Array, kArrayType> {
  static StrResult<PairOf<T, kCountMessage>> convert(Value v) {
    if (!castable(v)) return mismatch(input(), v);
    const Array items = v.take_array();
    if (items.size() != 2) return fail(kCountMessage);
    auto x = cast_value<T>(items[0]);
    if (!x) return std::unexpected(std::move(x.error()));
    auto y = cast_value<T>(items[1]);
    if (!y) return std::unexpected(std::move(y.error()));
    return PairOf<T, kCountMessage>{std::move(*x), std::move(*y)};
  }
};

// The dictionary constructor's conversion of a module: its bindings (name, value) in the
// scope's order; another kind fails with "expected module, found {type}".
StrResult<Dict> dict_from_module_value(Value v);

// The description of auto-or-(none-or-stroke) for parameter lists: the stroke kinds
// (length, color, gradient, pattern, dictionary, stroke), none, auto.
InputSpec auto_none_stroke_input_spec(const TypeDescriptor& stroke_type);

// `auto`, or a pair of lengths (array, auto).
StrResult<AutoOr<LengthPair>> auto_or_length_pair_from_value(Value v);

// The row type of a delimited-data reader: the type `array` or `dictionary`; another type
// fails with "expected `array` or `dictionary`", another kind with the type mismatch.
enum class RowType : std::uint8_t { Array, Dictionary };
template <>
struct CastTraits<RowType> : OneKindCast<Tag::Type, kTypeType> {
  static StrResult<RowType> convert(Value v);
};

// A setting that `none` switches off and `auto` leaves to its default, held as
// auto-or-(none-or-T) like the other such settings but described as T's alternatives, auto,
// none (the titles of outlines and bibliographies).
template <Castable T>
InputSpec none_or_auto_input() {
  return CastTraits<T>::input() | InputSpec::of(kAutoType) | InputSpec::of(kNoneType);
}
template <Castable T>
StrResult<AutoOr<std::optional<T>>> none_or_auto_from_value(Value v) {
  if (!is_castable<AutoOr<std::optional<T>>>(v)) return mismatch(none_or_auto_input<T>(), v);
  return CastTraits<AutoOr<std::optional<T>>>::convert(std::move(v));
}

// Folding of a wrapped setting given at several levels of the style chain ("inner" is the
// one nearer to the element): two custom values fold with `fold`, otherwise the inner value
// stands, so an inner `auto` stays `auto`.
template <class T, class Fold>
AutoOr<T> fold_auto(AutoOr<T> inner, const AutoOr<T>& outer, Fold&& fold) {
  if (inner.is_custom() && outer.is_custom()) return AutoOr<T>::custom(fold(std::move(inner.get_mut()), outer.get()));
  return inner;
}

}  // namespace zarvo
