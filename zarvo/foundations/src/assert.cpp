// `panic`, `assert` and the comparisons in the scope of `assert`.

#include <string>

#include "zarvo/foundations/args.h"
#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/library.h"
#include "zarvo/foundations/ops.h"
#include "zarvo/foundations/repr.h"

namespace zarvo {

namespace {

// Gives scripts a way to stop with an error: unconditionally through `panic`, on a false condition
// through `assert`, or on the outcome of a comparison through `assert.eq` and `assert.ne`. Each
// body reads its arguments, calls `args_finish`, and then either returns none or builds an error
// at the span of the call. The descriptors tie a body to its name, docs, parameter list, scope and
// return spec. `kEq` and `kNe` are reached through the scope of `kAssert`, while the two accessors
// at the end hand out `kPanic` and `kAssert`.
SourceResult<Value> panic_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(values, args_all(args, any_value));
  ZARVO_TRY_VOID(args_finish(args));
  // With no values the message stays "panicked". The first value brings " with: " and later ones
  // ", ", so two values whose reprs are 1 and 2 give "panicked with: 1, 2".
  std::string msg = "panicked";
  for (std::size_t i = 0; i < values.size(); ++i) {
    msg += i == 0 ? " with: " : ", ";
    msg += value_repr(values[i].v).view();
  }
  // There is no success path: whatever the arguments, the call ends in an error, which is why the
  // descriptor declares `returns_nothing`.
  return error_at(args.span, msg);
}

// The optional message is read and converted before the condition is tested, so its conversion
// happens even when the assertion holds.
SourceResult<Value> assert_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(condition, args_expect(args, "condition", bool_from_value));
  ZARVO_TRY(message, args_named(args, "message", str_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  if (condition) return Value::none();
  if (message) return error_at(args.span, "assertion failed: " + message->str());
  return error_at(args.span, "assertion failed");
}

// `assert.eq` and `assert.ne`: the reprs are made only when the assertion fails.
template <bool kEqual>
SourceResult<Value> compare_call(Engine*, Context*, Arguments& args) {
  // Both sides are taken with `any_value`, so the comparison itself is left to `value_equal` and
  // not to a conversion here.
  ZARVO_TRY(left, args_expect(args, "left", any_value));
  ZARVO_TRY(right, args_expect(args, "right", any_value));
  ZARVO_TRY(message, args_named(args, "message", str_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  // One test serves both functions: `eq` passes when equality is true, `ne` when it is false. For
  // `assert.ne(3, 4)`, `value_equal` gives false, which matches `kEqual` = false, so the call
  // returns none.
  if (value_equal(left, right) == kEqual) return Value::none();
  const std::string what = kEqual ? "equality assertion failed: " : "inequality assertion failed: ";
  // A custom message replaces the two reprs but keeps the prefix, so the reader still sees which
  // kind of assertion failed.
  if (message) return error_at(args.span, what + message->str());
  // For `assert.eq(1, 2)` this reads "equality assertion failed: value 1 was not equal to 2".
  return error_at(args.span, what + "value " + value_repr(left).str() +
                                 (kEqual ? " was not equal to " : " was equal to ") + value_repr(right).str());
}

ParamList params_panic() {
  ParamList list;
  list.push_back(ParamSpec{.name = "values", .docs = "The values to panic with and display to the user.",
                           .input = InputSpec::any(), .positional = true, .variadic = true, .required = true});
  return list;
}

// A function that never gives a value: the union of no members.
InputSpec returns_nothing() { return InputSpec::never(); }

// The names here must match the strings that `assert_call` passes to `args_expect` and
// `args_named`; a rename has to be made in both places.
ParamList params_assert() {
  ParamList list;
  list.push_back(ParamSpec{.name = "condition", .docs = "The condition that must be true for the assertion to pass.",
                           .input = InputSpec::of(kBoolType), .positional = true, .required = true});
  list.push_back(ParamSpec{.name = "message", .docs = "The error message when the assertion fails.",
                           .input = InputSpec::of(kStrType), .named = true});
  return list;
}

// One list for both comparisons.
ParamList params_compare() {
  ParamList list;
  list.push_back(ParamSpec{.name = "left", .docs = "The first value to compare.", .input = InputSpec::any(),
                           .positional = true, .required = true});
  list.push_back(ParamSpec{.name = "right", .docs = "The second value to compare.", .input = InputSpec::any(),
                           .positional = true, .required = true});
  list.push_back(ParamSpec{.name = "message",
                           .docs = "An optional message to display on error instead of the representations\n"
                                   "of the compared values.",
                           .input = InputSpec::of(kStrType),
                           .named = true});
  return list;
}

// The template argument of `compare_call` is what separates this record from `kNe`; swapping the
// two would invert the assertions without a compile error.
const FuncDescriptor kEq{.call = &compare_call<true>,
                         .name = "eq",
                         .qualified_name = "assert.eq",
                         .title = "Assert Equal",
                         .docs = "Ensures that two values are equal.\n\n"
                                 "Fails with an error if the first value is not equal to the second. Does not\n"
                                 "produce any output in the document.\n\n"
                                 "```example\n#assert.eq(10, 10)\n```",
                         .scope = Lazy(&scope_new),
                         .params = Lazy(&params_compare),
                         .returns = Lazy(&returns_none)};

const FuncDescriptor kNe{.call = &compare_call<false>,
                         .name = "ne",
                         .qualified_name = "assert.ne",
                         .title = "Assert Not Equal",
                         .docs = "Ensures that two values are not equal.\n\n"
                                 "Fails with an error if the first value is equal to the second. Does not\n"
                                 "produce any output in the document.\n\n"
                                 "```example\n#assert.ne(3, 4)\n```",
                         .scope = Lazy(&scope_new),
                         .params = Lazy(&params_compare),
                         .returns = Lazy(&returns_none)};

// Run through the `Lazy` in `kAssert`. A further member of `assert` needs its own descriptor and a
// `define_func` call here.
Scope assert_scope() {
  Scope scope = scope_new_marked();
  scope.define_func(kEq);
  scope.define_func(kNe);
  return scope;
}

const FuncDescriptor kPanic{.call = &panic_call,
                            .name = "panic",
                            .qualified_name = "panic",
                            .title = "Panic",
                            .docs = "Fails with an error.\n\n"
                                    "Arguments are displayed to the user (not rendered in the document) as\n"
                                    "strings, converting with `repr` if necessary.\n\n"
                                    "# Example\n"
                                    "The code below produces the error `panicked with: \"this is wrong\"`.\n"
                                    "```zvo\n#panic(\"this is wrong\")\n```",
                            .scope = Lazy(&scope_new),
                            .params = Lazy(&params_panic),
                            .returns = Lazy(&returns_nothing)};

// The scope differs from that of the other records: `assert_scope` makes `eq` and `ne` members of
// the function itself.
const FuncDescriptor kAssert{.call = &assert_call,
                             .name = "assert",
                             .qualified_name = "assert",
                             .title = "Assert",
                             .docs = "Ensures that a condition is fulfilled.\n\n"
                                     "Fails with an error if the condition is not fulfilled. Does not\n"
                                     "produce any output in the document.\n\n"
                                     "If you wish to test equality between two values, see\n"
                                     "[`assert.eq`]($assert.eq) and [`assert.ne`]($assert.ne).\n\n"
                                     "# Example\n"
                                     "```zvo\n#assert(1 < 2, message: \"math broke\")\n```",
                             .scope = Lazy(&assert_scope),
                             .params = Lazy(&params_assert),
                             .returns = Lazy(&returns_none)};

}  // namespace

// The returned references point at namespace-scope constants, so they stay valid for the run of
// the program and the caller owns nothing.
const FuncDescriptor& panic_func() noexcept { return kPanic; }
const FuncDescriptor& assert_func() noexcept { return kAssert; }

}  // namespace zarvo
