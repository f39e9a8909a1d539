// The global `repr` function.

#include "zarvo/foundations/descriptors.h"
#include "zarvo/foundations/native_frame.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/foundations/utility_funcs.h"

namespace zarvo {

namespace {

// Takes the single argument, with any_value as its conversion, and wraps the text from value_repr
// as a string value. The engine and context go unnamed because the result depends on the value
// alone.
SourceResult<Value> repr_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(value, args_expect(args, "value", any_value));
  // Has to follow args_expect, which takes the value out of args first. An error from either step
  // returns before any text is built.
  ZARVO_TRY_VOID(args_finish_moved(args));
  return Value::str(value_repr(value));
}

ParamList repr_params() {
  return param_list({param_positional("value", "The value whose string representation to produce.", InputSpec::any())});
}
InputSpec returns_string() { return InputSpec::of(kStrType); }

}  // namespace

// Scope, parameters and return type are handed over as functions inside Lazy rather than as
// finished objects.
const FuncDescriptor kReprFunc{
    .call = &repr_call,
    .name = "repr",
    .qualified_name = "repr",
    .title = "Representation",
    .docs = "Returns the string representation of a value.\n\n"
            "When inserted into content, most values are displayed as this representation in monospace with "
            "syntax-highlighting. The exceptions are `{none}`, integers, floats, strings, content, and "
            "functions.\n\n"
            "```example\n#none vs #repr(none) \\\n#\"hello\" vs #repr(\"hello\") \\\n"
            "#(1, 2) vs #repr((1, 2)) \\\n#[*Hi*] vs #repr([*Hi*])\n```",
    .scope = Lazy(&scope_new),
    .params = Lazy(&repr_params),
    .returns = Lazy(&returns_string)};

}  // namespace zarvo
