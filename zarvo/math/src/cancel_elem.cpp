/*
 * Describes the cancel element to the element system and gives its angle setting the operations a
 * field type needs. The angle is a variant of a fixed angle or a function: `convert` builds it
 * from a value, `into_value` turns it back, and hashing and equality both look at which
 * alternative is held before its payload. The field declaration feeds `ElementGlue`, which
 * supplies the routines and parameters of the descriptor at the end.
 */
#include "zarvo/math/cancel_elem.h"

#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/element_decl.h"
#include "zarvo/foundations/show.h"
#include "zarvo/foundations/value_hash.h"

namespace zarvo {

namespace {

// Passed to `ElementGlue` as a template argument below, so it has to stay a constant expression.
constexpr auto kCancelDecl = element_decl<CancelElem>(
    field(cancel::body, "body", "The content over which the line should be placed."),
    field(cancel::length, "length",
          "The length of the line, relative to the length of the diagonal spanning the whole element being "
          "\"cancelled\". A value of `{100%}` would then have the line span precisely the element's diagonal."),
    field(cancel::inverted, "inverted",
          "Whether the cancel line should be inverted (flipped along the y-axis). For the default angle setting, "
          "inverted means the cancel line points to the top left instead of top right."),
    field(cancel::cross, "cross",
          "Whether two opposing cancel lines should be drawn, forming a cross over the element. Overrides "
          "`inverted`."),
    field(cancel::angle, "angle",
          "How much to rotate the cancel line.\n\n- If given an angle, the line is rotated by that angle "
          "clockwise with respect to the y-axis.\n- If `{auto}`, the line assumes the default angle; that is, "
          "along the rising diagonal of the content box.\n- If given a function `angle => angle`, the line is "
          "rotated, with respect to the y-axis, by the angle returned by that function. The function receives "
          "the default angle as its input."),
    field(cancel::stroke, "stroke", "How to [stroke]($stroke) the cancel line."));

}  // namespace

// The reverse of `convert`. What is not an angle is taken to be a function, so a third alternative
// in the variant would make `std::get` throw here.
Value CancelAngle::into_value() const {
  if (const Angle* a = std::get_if<Angle>(&v)) return Value::angle(*a);
  return Value::func(std::get<Function>(v));
}

// The index of the alternative goes in first, so an angle and a function feed the sink different
// data even if their payloads happen to agree. The angle is hashed by its value in radians.
void CancelAngle::hash_into(HashSink& sink) const {
  sink.write_u64(v.index());
  if (const Angle* a = std::get_if<Angle>(&v)) sink.write_f64(a->rad.get());
  else func_hash(std::get<Function>(v), sink);
}

// The index check comes first because it guarantees that `std::get` on `other.v` finds the same
// alternative and cannot throw. Functions are wrapped as values to be compared by `value_equal`.
bool CancelAngle::equals(const CancelAngle& other, ContentPairs&) const {
  if (v.index() != other.v.index()) return false;
  if (const Angle* a = std::get_if<Angle>(&v)) return *a == std::get<Angle>(other.v);
  return value_equal(Value::func(std::get<Function>(v)), Value::func(std::get<Function>(other.v)));
}

// Only the two exact tags are accepted: a plain integer such as 45 is not read as an angle but
// ends in the mismatch error, which is built from `input()`.
StrResult<CancelAngle> CastTraits<CancelAngle>::convert(Value v) {
  if (v.is(Tag::Angle)) return CancelAngle{v.as_angle()};
  if (v.is(Tag::Func)) return CancelAngle{v.as_func()};
  return mismatch(input(), v);
}

Stroke fold_cancel_stroke(Stroke inner, Stroke outer) { return stroke_fold(std::move(inner), outer); }

// `constinit` demands initialization at compile time, so static initializers elsewhere can use the
// descriptor whatever order they run in. The scope and the parameters are therefore given as
// functions wrapped in `Lazy`.
constinit const ElementDescriptor CancelElem::kElem{
    .name = "cancel",
    .qualified_name = CancelElem::kKey.key,
    .title = "Cancel",
    .docs = "Displays a diagonal line over a part of an equation.\n\nThis is commonly used to show the "
            "elimination of a term.",
    .capabilities = kMathLayoutCapabilities,
    .scope = Lazy(&scope_new),
    .routines = ElementGlue<kCancelDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kCancelDecl>::params),
};

}  // namespace zarvo
