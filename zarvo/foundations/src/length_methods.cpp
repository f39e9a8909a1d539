// The methods of lengths (conversions to units, resolution of the em part) and of angles.

#include <cmath>

#include "zarvo/foundations/args_typed.h"
#include "zarvo/foundations/context.h"
#include "zarvo/foundations/elements/text.h"
#include "zarvo/foundations/native_frame.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/foundations/scope_define.h"
#include "src/builtins.h"

namespace zarvo {

namespace {

// `points` is how many points make one unit, so converting from points divides by it.
struct Unit {
  std::string_view name;
  double points;
};
// The metric factors are rounded to six digits, so results are close but not exact: 72pt gives 1
// inch but about 25.39996 mm. The centimetre factor is ten times the millimetre one, which keeps
// those two consistent.
constexpr Unit kPt{"pt", 1.0}, kMm{"mm", 2.83465}, kCm{"cm", 28.3465}, kInches{"inches", 72.0};

// The length a method is called on, as it is: an infinite or undefined length converts to an
// infinite or undefined number (sizes are checked where they are given to an element).
SourceResult<Length> receiver_length(Arguments& args) {
  // Only an unnamed first item that already is a length takes the direct route; the tests run in
  // this order because `front()` must not be called on an empty list.
  const bool length = !args.items.empty() && !args.items.front().name && args.items.front().value.is(Tag::Length);
  // A missing receiver or one of another kind goes through the typed cast, which decides whether
  // it is accepted and supplies the error if not.
  if (!length) return args_expect<Length>(args, "self");
  // Asking for a plain `Value` takes the item off the list without the checks of the length cast.
  // The tag was tested above, so `as_length` matches what is stored.
  ZARVO_TRY(self, args_expect<Value>(args, "self"));
  return self.as_length();
}

// The unit is a reference template argument, which needs an object with static storage such as the
// constants above. Each unit thereby gets its own function to put in a descriptor.
template <const Unit& kUnit>
SourceResult<Value> unit_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, receiver_length(args));
  ZARVO_TRY_VOID(args_finish_moved(args));
  // An em part depends on the font size, which these methods do not look up, so `3pt + 1em` is
  // refused and not silently cut to 3pt. The hint names the `abs` route with the same unit, for
  // example `length.abs.mm()`.
  if (!self.em.is_zero()) {
    const std::string unit(kUnit.name);
    return std::unexpected(hinted_error_at_span(
        args.span, HintedError{Str("cannot convert a length with non-zero em units (`" + length_repr(self).str() +
                                   "`) to " + unit),
                               {Str("use `length.abs." + unit + "()` instead to ignore its em component")}}));
  }
  // 144pt in inches is 144 / 72 = 2.0.
  return Value::float_(self.abs.pt.get() / kUnit.points);
}

SourceResult<Value> to_absolute_call(Engine*, Context* context, Arguments& args) {
  ZARVO_TRY(self, receiver_length(args));
  ZARVO_TRY_VOID(args_finish_moved(args));
  // The styles are fetched before the em part is looked at, so a failure here also ends the call
  // for a plain `6pt`. The result therefore does not depend on which kind of length happens to be
  // passed.
  auto styles = context_styles(context);
  if (!styles) return std::unexpected(hinted_error_at_span(args.span, styles.error()));
  // With no em part the receiver is already absolute and goes back unchanged, even if infinite.
  if (self.em.is_zero()) return Value::length(self);
  // With a text size of 12pt, `6pt + 10em` has an em part of 10 * 12 = 120 points and resolves to
  // 126pt.
  const double em = self.em.v.get() * text_size_points(**styles);
  // An em product that is infinite or undefined counts as 0, so only the absolute part remains.
  // The absolute part itself is not tested.
  return Value::length(Length::points(self.abs.pt.get() + (std::isfinite(em) ? em : 0.0)));
}

// Angles are held in radians, so this returns the stored number and `deg` is the one that has to
// convert.
SourceResult<Value> rad_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, args_expect<Angle>(args, "self"));
  ZARVO_TRY_VOID(args_finish_moved(args));
  return Value::float_(self.rad.get());
}

SourceResult<Value> deg_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, args_expect<Angle>(args, "self"));
  ZARVO_TRY_VOID(args_finish_moved(args));
  return Value::float_(self.to_degrees());
}

// Shared by all length methods: none takes an argument besides the receiver.
ParamList self_length() { return param_list({param_self(kLengthType)}); }
ParamList self_angle() { return param_list({param_self(kAngleType)}); }
InputSpec returns_float() { return InputSpec::of(kFloatType); }
InputSpec returns_length() { return InputSpec::of(kLengthType); }

// Stamps out one descriptor per unit, all alike except for unit and texts. `fn_name` must be a
// string literal, since the qualified name is formed by joining it to the literal "length.".
#define UNIT_METHOD(ident, unit, fn_name, fn_title, fn_docs)                                                   \
  const FuncDescriptor ident{.call = &unit_call<unit>,                                                        \
                             .name = fn_name,                                                                 \
                             .qualified_name = "length." fn_name,                                             \
                             .title = fn_title,                                                               \
                             .docs = fn_docs,                                                                 \
                             .scope = Lazy(&scope_new),                                                       \
                             .params = Lazy(&self_length),                                                    \
                             .returns = Lazy(&returns_float)};

// The name given here is also the one used in the error hint of `unit_call`, by way of the `Unit`
// constant, so both must agree.
UNIT_METHOD(kPtMethod, kPt, "pt", "Points",
            "Converts this length to points.\n\nFails with an error if this length has non-zero `em` units (such "
            "as `5em + 2pt` instead of just `2pt`). Use the `abs` field (such as in `(5em + 2pt).abs.pt()`) to "
            "ignore the `em` component of the length (thus converting only its absolute component).")
UNIT_METHOD(kMmMethod, kMm, "mm", "Millimeters",
            "Converts this length to millimeters.\n\nFails with an error if this length has non-zero `em` units. "
            "See the [`pt`]($length.pt) method for more details.")
UNIT_METHOD(kCmMethod, kCm, "cm", "Centimeters",
            "Converts this length to centimeters.\n\nFails with an error if this length has non-zero `em` units. "
            "See the [`pt`]($length.pt) method for more details.")
UNIT_METHOD(kInchesMethod, kInches, "inches", "Inches",
            "Converts this length to inches.\n\nFails with an error if this length has non-zero `em` units. "
            "See the [`pt`]($length.pt) method for more details.")

#undef UNIT_METHOD

const FuncDescriptor kToAbsolute{
    .call = &to_absolute_call,
    .name = "to-absolute",
    .qualified_name = "length.to-absolute",
    .title = "To Absolute",
    .docs = "Resolve this length to an absolute length.\n\n"
            "```example\n#set text(size: 12pt)\n#context [\n  #(6pt).to-absolute() \\\n  #(6pt + 10em).to-absolute() "
            "\\\n  #(10em).to-absolute()\n]\n```",
    .scope = Lazy(&scope_new),
    .params = Lazy(&self_length),
    .returns = Lazy(&returns_length)};

const FuncDescriptor kRadMethod{.call = &rad_call,
                                .name = "rad",
                                .qualified_name = "angle.rad",
                                .title = "Radians",
                                .docs = "Converts this angle to radians.",
                                .scope = Lazy(&scope_new),
                                .params = Lazy(&self_angle),
                                .returns = Lazy(&returns_float)};
const FuncDescriptor kDegMethod{.call = &deg_call,
                                .name = "deg",
                                .qualified_name = "angle.deg",
                                .title = "Degrees",
                                .docs = "Converts this angle to degrees.",
                                .scope = Lazy(&scope_new),
                                .params = Lazy(&self_angle),
                                .returns = Lazy(&returns_float)};

}  // namespace

Scope length_scope_init() {
  Scope scope = scope_new_marked();
  // The loop works on addresses, so the descriptors are not copied into the list.
  for (const FuncDescriptor* f : {&kPtMethod, &kMmMethod, &kCmMethod, &kInchesMethod, &kToAbsolute}) {
    scope_define_func(scope, *f);
  }
  return scope;
}

// Registers the angle methods, which share this file but not the receiver type of the length
// scope.
Scope angle_scope_init() {
  Scope scope = scope_new_marked();
  scope_define_func(scope, kRadMethod);
  scope_define_func(scope, kDegMethod);
  return scope;
}

}  // namespace zarvo
