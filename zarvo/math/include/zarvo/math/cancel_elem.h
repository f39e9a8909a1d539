#pragma once

// The element `cancel`: a line (or a cross) drawn through a part of an equation, with its
// length, angle and stroke. Its layout belongs to the math engine.

#include <variant>

#include "zarvo/foundations/element_fields.h"
#include "zarvo/visualize/paint_fields.h"

namespace zarvo {

// The rotation of a cancel line: an angle, or a function from the default angle to the one
// to use.
struct CancelAngle {
  std::variant<Angle, Function> v;
  Value into_value() const;
  void hash_into(HashSink& sink) const;
  bool equals(const CancelAngle& other, ContentPairs&) const;
};

template <>
struct CastTraits<CancelAngle> {
  static bool castable(const Value& v) noexcept { return v.is(Tag::Angle) || v.is(Tag::Func); }
  static StrResult<CancelAngle> convert(Value v);
  static InputSpec input() { return InputSpec::of(kAngleType) | InputSpec::of(kFuncType); }
};

struct CancelElem {
  static constexpr ElementKey kKey = element_key("math.cancel");
  static const ElementDescriptor kElem;
  Content body;
  Settable<Rel> length;
  Settable<bool> inverted;
  Settable<bool> cross;
  Settable<AutoOr<CancelAngle>> angle;
  Settable<Stroke> stroke;
};

Stroke fold_cancel_stroke(Stroke inner, Stroke outer);

namespace cancel {
inline constexpr RequiredField<&CancelElem::body> body{0};
inline constexpr SettableField<&CancelElem::length> length{
    &CancelElem::kElem, 1, [] { return Rel{Ratio::of(1.0), Length::points(3)}; }};
inline constexpr SettableField<&CancelElem::inverted> inverted{&CancelElem::kElem, 2, [] { return false; }};
inline constexpr SettableField<&CancelElem::cross> cross{&CancelElem::kElem, 3, [] { return false; }};
inline constexpr SettableField<&CancelElem::angle> angle{&CancelElem::kElem, 4, [] { return AutoOr<CancelAngle>(); }};
inline constexpr FoldedField<&CancelElem::stroke> stroke{
    &CancelElem::kElem, 5,
    [] {
      Stroke s;
      s.thickness = AutoOr<Length>::custom(Length::points(0.5));
      return s;
    },
    &fold_cancel_stroke};
}  // namespace cancel

}  // namespace zarvo
