// The `int` type: its constructor and its methods for signs and bits.

#include <cstdint>

#include "zarvo/foundations/args.h"
#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/descriptors.h"
#include "src/builtins.h"

namespace zarvo {

namespace {

InputSpec returns_int() { return InputSpec::of(kIntType); }

// The receiver is an ordinary required positional parameter, and every method's list puts it
// first, matching the order in which the calls read their arguments.
ParamSpec self_param() {
  return ParamSpec{.name = "self", .input = InputSpec::of(kIntType), .positional = true, .required = true};
}

// Serves both unary methods, `signum` and `bit-not`.
ParamList params_self_int() {
  ParamList list;
  list.push_back(self_param());
  return list;
}

// The text is a template argument so that each operator gets its own function without parameters,
// whose address can go to `Lazy`. That is why the texts below are named arrays: a string literal
// cannot be passed as a pointer template argument.
template <const char* kDocs>
ParamList params_self_rhs() {
  ParamList list;
  list.push_back(self_param());
  list.push_back(ParamSpec{.name = "rhs", .docs = kDocs, .input = InputSpec::of(kIntType), .positional = true,
                           .required = true});
  return list;
}
constexpr char kAndDocs[] = "The right-hand operand of the bitwise AND.";
constexpr char kOrDocs[] = "The right-hand operand of the bitwise OR.";
constexpr char kXorDocs[] = "The right-hand operand of the bitwise XOR.";

// Used inside one function body only, so a plain view will do here, unlike the arrays above.
constexpr std::string_view kShiftDocs = "The amount of bits to shift. Must not be negative.";

ParamList params_lshift() {
  ParamList list;
  list.push_back(self_param());
  list.push_back(ParamSpec{.name = "shift", .docs = kShiftDocs, .input = InputSpec::of(kIntType),
                           .positional = true, .required = true});
  return list;
}

ParamList params_rshift() {
  ParamList list;
  list.push_back(self_param());
  list.push_back(ParamSpec{
      .name = "shift",
      .docs = "The amount of bits to shift. Must not be negative.\n\n"
              "Shifts larger than 63 are allowed and will cause the return value to saturate. For non-negative "
              "shift operands, the result will become 0. For negative shift operands, the result will become -1 "
              "(all bits set), unless `logical` is `true`, in which case it becomes 0.",
      .input = InputSpec::of(kIntType),
      .positional = true,
      .required = true});
  // The default given here describes the parameter; `bit_rshift_call` applies its own `false` when
  // the argument is absent. The two have to be changed together.
  list.push_back(ParamSpec{
      .name = "logical",
      .docs = "Toggles whether a logical (unsigned) right shift should be performed instead of arithmetic right "
              "shift. If this is `true`, negative operands will not preserve their sign bit, and bits which "
              "appear to the left after the shift will be `0`. This parameter has no effect on non-negative "
              "operands.",
      .input = InputSpec::of(kBoolType),
      .default_value = [] { return Value::boolean(false); },
      .named = true});
  return list;
}

// The union lists the accepted types for the description, while the conversion itself is done by
// `int_construct`. A type added in one place needs the other as well.
ParamList params_construct() {
  ParamList list;
  list.push_back(ParamSpec{.name = "value",
                           .docs = "The value that should be converted to an integer.",
                           .input = InputSpec::of(kIntType) | InputSpec::of(kBoolType) | InputSpec::of(kFloatType) |
                                    InputSpec::of(kStrType),
                           .positional = true,
                           .required = true});
  return list;
}

// Reads `self`, finishes and applies a unary operation.
template <std::int64_t (*Op)(std::int64_t)>
SourceResult<Value> unary_call(Engine*, Context*, Arguments& args) {
  // The argument check sits between reading and computing, so a call that fails it never reaches
  // `Op`.
  ZARVO_TRY(self, args_expect(args, "self", int_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  return Value::integer(Op(self));
}

// Same steps as the unary form with a second operand. `Op` is fixed at compile time, which gives
// each operator a distinct function to store in its descriptor. The operands are taken in order,
// the receiver on the left.
template <std::int64_t (*Op)(std::int64_t, std::int64_t)>
SourceResult<Value> binary_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, args_expect(args, "self", int_from_value));
  ZARVO_TRY(rhs, args_expect(args, "rhs", int_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  return Value::integer(Op(self, rhs));
}

// Subtracts two comparisons that are each 0 or 1: for -5 this is 0 - 1 = -1, for 0 it is 0 - 0 =
// 0. It never negates `x`, so the smallest 64-bit integer cannot overflow.
std::int64_t signum(std::int64_t x) { return (x > 0) - (x < 0); }
// In two's complement this equals `-x - 1`, so 5 becomes -6 and 0 becomes -1.
std::int64_t bit_not(std::int64_t x) { return ~x; }
// Works on the two's complement bits, sign bit included: -1 has all bits set, so `-1 & 6` is 6.
std::int64_t bit_and(std::int64_t a, std::int64_t b) { return a & b; }
std::int64_t bit_or(std::int64_t a, std::int64_t b) { return a | b; }
std::int64_t bit_xor(std::int64_t a, std::int64_t b) { return a ^ b; }

SourceResult<Value> bit_lshift_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, args_expect(args, "self", int_from_value));
  // Reading the amount as an unsigned 32-bit number means no negative shift can reach the code
  // below.
  ZARVO_TRY(shift, args_expect(args, "shift", uint32_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  // C++ leaves shifting a 64-bit value by 64 or more undefined, so the limit must be tested before
  // the shift. Only the amount is judged, not the lost bits: 1 shifted by 63 passes and gives the
  // smallest 64-bit integer, while 0 shifted by 64 is an error. The shift itself runs on the
  // unsigned type, where overflow is well defined.
  if (shift > 63) return error_at(args.span, "the result is too large");
  // Bits moved out at the top are lost; the sign bit is whatever arrives there.
  return Value::integer(static_cast<std::int64_t>(static_cast<std::uint64_t>(self) << shift));
}

// Unlike the left shift, an amount above 63 is no error but saturates. For -8 shifted by 1, the
// arithmetic form gives -4 and the logical form 9223372036854775804, because a zero moves into the
// sign bit.
SourceResult<Value> bit_rshift_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, args_expect(args, "self", int_from_value));
  ZARVO_TRY(shift, args_expect(args, "shift", uint32_from_value));
  // Has to be taken before the arguments are finished, or a given `logical` would still be in the
  // list at that check.
  ZARVO_TRY(logical, args_named(args, "logical", bool_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  if (logical.value_or(false)) {
    // Every bit has left the number by then. The case is answered directly because C++ does not
    // define a shift by the full width.
    if (shift >= 64) return Value::integer(0);
    // Going through the unsigned type is what brings in zeros from the left. With a shift of 0 the
    // bits are unchanged, so a negative number comes back negative even in logical mode.
    return Value::integer(static_cast<std::int64_t>(static_cast<std::uint64_t>(self) >> shift));
  }
  // Shifting by 63 already leaves only copies of the sign bit, so clamping gives the saturated
  // result: with a shift of 100, -8 becomes -1 and 8 becomes 0. Right shifts of signed values keep
  // the sign in C++20 and later.
  return Value::integer(self >> std::min<std::uint32_t>(shift, 63));
}

SourceResult<Value> construct_call(Engine*, Context*, Arguments& args) {
  // The conversion is passed in as the caster, so an unsuitable value fails here, as part of
  // reading the argument.
  ZARVO_TRY(value, args_expect(args, "value", int_construct));
  ZARVO_TRY_VOID(args_finish(args));
  return Value::integer(value);
}

const FuncDescriptor kIntConstruct{.call = &construct_call,
                                   .name = "int",
                                   .qualified_name = "int",
                                   .title = "Construct",
                                   .docs = "Converts a value to an integer.\n\n"
                                           "- Booleans are converted to `0` or `1`.\n"
                                           "- Floats are truncated to the next 64-bit integer.\n"
                                           "- Strings are parsed in base 10.",
                                   .scope = Lazy(&scope_new),
                                   .params = Lazy(&params_construct),
                                   .returns = Lazy(&returns_int)};

// The operation is bound through the template argument of `unary_call`; the descriptor adds only
// names, texts and specs.
const FuncDescriptor kSignum{.call = &unary_call<&signum>, .name = "signum", .qualified_name = "int.signum",
                             .title = "Signum", .docs = "Calculates the sign of an integer.",
                             .scope = Lazy(&scope_new), .params = Lazy(&params_self_int),
                             .returns = Lazy(&returns_int)};
const FuncDescriptor kBitNot{.call = &unary_call<&bit_not>, .name = "bit-not", .qualified_name = "int.bit-not",
                             .title = "Bitwise NOT", .docs = "Calculates the bitwise NOT of an integer.",
                             .scope = Lazy(&scope_new), .params = Lazy(&params_self_int),
                             .returns = Lazy(&returns_int)};
const FuncDescriptor kBitAnd{.call = &binary_call<&bit_and>, .name = "bit-and", .qualified_name = "int.bit-and",
                             .title = "Bitwise AND", .docs = "Calculates the bitwise AND between two integers.",
                             .scope = Lazy(&scope_new), .params = Lazy(&params_self_rhs<kAndDocs>),
                             .returns = Lazy(&returns_int)};
const FuncDescriptor kBitOr{.call = &binary_call<&bit_or>, .name = "bit-or", .qualified_name = "int.bit-or",
                            .title = "Bitwise OR", .docs = "Calculates the bitwise OR between two integers.",
                            .scope = Lazy(&scope_new), .params = Lazy(&params_self_rhs<kOrDocs>),
                            .returns = Lazy(&returns_int)};
const FuncDescriptor kBitXor{.call = &binary_call<&bit_xor>, .name = "bit-xor", .qualified_name = "int.bit-xor",
                             .title = "Bitwise XOR", .docs = "Calculates the bitwise XOR between two integers.",
                             .scope = Lazy(&scope_new), .params = Lazy(&params_self_rhs<kXorDocs>),
                             .returns = Lazy(&returns_int)};
const FuncDescriptor kBitLshift{.call = &bit_lshift_call, .name = "bit-lshift", .qualified_name = "int.bit-lshift",
                                .title = "Bitwise Left Shift",
                                .docs = "Shifts the operand's bits to the left by the specified amount.",
                                .scope = Lazy(&scope_new), .params = Lazy(&params_lshift),
                                .returns = Lazy(&returns_int)};
const FuncDescriptor kBitRshift{.call = &bit_rshift_call, .name = "bit-rshift", .qualified_name = "int.bit-rshift",
                                .title = "Bitwise Right Shift",
                                .docs = "Shifts the operand's bits to the right by the specified amount.",
                                .scope = Lazy(&scope_new), .params = Lazy(&params_rshift),
                                .returns = Lazy(&returns_int)};

}  // namespace

// Handed out on its own because the constructor is not one of the methods in the scope below.
const FuncDescriptor* int_constructor_init() { return &kIntConstruct; }

Scope int_scope_init() {
  Scope scope = scope_new_marked();
  // A new method needs an entry in this list besides its descriptor; otherwise it is never defined
  // in the scope.
  for (const FuncDescriptor* f : {&kSignum, &kBitNot, &kBitAnd, &kBitOr, &kBitXor, &kBitLshift, &kBitRshift}) {
    scope.define_func(*f);
  }
  return scope;
}

}  // namespace zarvo
