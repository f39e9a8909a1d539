// The `float` type: its constructor and its methods.

#include <cmath>
#include <limits>

#include "zarvo/foundations/args.h"
#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/library_cast.h"
#include "src/builtins.h"

namespace zarvo {

namespace {

// Uses the constructor's own cast, whereas the methods read their receiver with float_from_value.
// The arguments are finished before the result is built, so a failure there yields no value.
SourceResult<Value> construct_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(value, args_expect(args, "value", float_constructor_cast));
  ZARVO_TRY_VOID(args_finish(args));
  return Value::float_(value);
}

// Adapts a plain function on a double to the call signature of a descriptor. Op is a template
// argument, so each method gets its own function whose address can be stored in `.call`, without
// any captured state.
template <Value (*Op)(double)>
SourceResult<Value> method_call(Engine*, Context*, Arguments& args) {
  // The receiver arrives as an ordinary argument: x.signum() and float.signum(x) both end up with
  // x as "self".
  ZARVO_TRY(self, args_expect(args, "self", float_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  return Op(self);
}

// A NaN compares unequal even to itself, so the test needs std::isnan and not a comparison.
Value is_nan(double x) { return Value::boolean(std::isnan(x)); }
// True for both positive and negative infinity, false for NaN.
Value is_infinite(double x) { return Value::boolean(std::isinf(x)); }
// The sign bit decides, so -0.0 gives -1.0.
Value signum(double x) {
  // NaN has to be singled out first, because copysign would read its sign bit and give 1.0 or
  // -1.0. Otherwise only the sign counts: -3.5 gives -1.0, 0.0 gives 1.0 and negative infinity
  // gives -1.0.
  return Value::float_(std::isnan(x) ? std::numeric_limits<double>::quiet_NaN() : std::copysign(1.0, x));
}

// The union states which types the constructor takes. It is a description only: the conversion
// itself happens in float_constructor_cast, so a newly accepted type has to be added in both
// places.
ParamList params_construct() {
  ParamList list;
  list.push_back(ParamSpec{.name = "value",
                           .docs = "The value that should be converted to a float.",
                           .input = InputSpec::of(kFloatType) | InputSpec::of(kBoolType) | InputSpec::of(kIntType) |
                                    InputSpec::of(kRatioType) | InputSpec::of(kStrType),
                           .positional = true,
                           .required = true});
  return list;
}
// The methods take nothing besides the receiver, so all three share this list.
ParamList params_self_float() { return params_self(kFloatType); }
InputSpec returns_float() { return InputSpec::of(kFloatType); }
InputSpec returns_bool() { return InputSpec::of(kBoolType); }

// The scope here is a fresh one without the methods, which are defined in the type's scope by
// float_scope_init.
const FuncDescriptor kConstruct{.call = &construct_call,
                                .name = "float",
                                .qualified_name = "float",
                                .title = "Construct",
                                .docs = "Converts a value to a float.\n\n"
                                        "- Booleans are converted to `0.0` or `1.0`.\n"
                                        "- Integers are converted to the closest 64-bit float.\n"
                                        "- Ratios are divided by 100%.\n"
                                        "- Strings are parsed in base 10 to the closest 64-bit float.\n"
                                        "  Exponential notation is supported.\n\n"
                                        "```example\n#float(false) \\\n#float(true) \\\n#float(4) \\\n"
                                        "#float(40%) \\\n#float(\"2.7\") \\\n#float(\"1e5\")\n```",
                                .scope = Lazy(&scope_new),
                                .params = Lazy(&params_construct),
                                .returns = Lazy(&returns_float)};

// The qualified name carries the type as a prefix, while `.name` is the bare method name.
const FuncDescriptor kIsNan{.call = &method_call<&is_nan>,
                            .name = "is-nan",
                            .qualified_name = "float.is-nan",
                            .title = "NaN",
                            .docs = "Checks if a float is not a number.\n\n"
                                    "In IEEE 754, more than one bit pattern represents a NaN. This\n"
                                    "function returns `true` if the float is any of those bit patterns.\n\n"
                                    "```example\n#float.is-nan(0) \\\n#float.is-nan(1) \\\n#float.is-nan(calc.nan)\n```",
                            .scope = Lazy(&scope_new),
                            .params = Lazy(&params_self_float),
                            .returns = Lazy(&returns_bool)};

// The template argument must fit the declared return: is_infinite yields a boolean, hence
// returns_bool. The compiler doesn't check this, since every Op returns a plain Value.
const FuncDescriptor kIsInfinite{.call = &method_call<&is_infinite>,
                                 .name = "is-infinite",
                                 .qualified_name = "float.is-infinite",
                                 .title = "Infinite",
                                 .docs = "Checks if a float is infinite.\n\n"
                                         "Floats can represent positive infinity and negative infinity. This\n"
                                         "function returns `{true}` if the float is an infinity.\n\n"
                                         "```example\n#float.is-infinite(0) \\\n#float.is-infinite(1) \\\n"
                                         "#float.is-infinite(calc.inf)\n```",
                                 .scope = Lazy(&scope_new),
                                 .params = Lazy(&params_self_float),
                                 .returns = Lazy(&returns_bool)};

// Unlike the two checks above, this method returns a float, so that a NaN can be passed on as a
// result.
const FuncDescriptor kSignum{.call = &method_call<&signum>,
                             .name = "signum",
                             .qualified_name = "float.signum",
                             .title = "Signum",
                             .docs = "Calculates the sign of a floating point number.\n\n"
                                     "- If the number is positive (including `{+0.0}`), returns `{1.0}`.\n"
                                     "- If the number is negative (including `{-0.0}`), returns `{-1.0}`.\n"
                                     "- If the number is NaN, returns `{calc.nan}`.\n\n"
                                     "```example\n#(5.0).signum() \\\n#(-5.0).signum() \\\n#(0.0).signum() \\\n"
                                     "#calc.nan.signum()\n```",
                             .scope = Lazy(&scope_new),
                             .params = Lazy(&params_self_float),
                             .returns = Lazy(&returns_float)};

}  // namespace

// The pointer refers to a constant with static storage, so it stays valid and the caller doesn't
// own it.
const FuncDescriptor* float_constructor_init() { return &kConstruct; }

// Builds a new scope on each call.
Scope float_scope_init() {
  Scope scope = scope_new();
  // A method can be found on the type only if it is listed here. kConstruct is left out because
  // float_constructor_init hands it over separately.
  for (const FuncDescriptor* f : {&kIsNan, &kIsInfinite, &kSignum}) scope.define_func(*f);
  return scope;
}

}  // namespace zarvo
