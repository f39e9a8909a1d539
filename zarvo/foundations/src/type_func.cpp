// The `type` function: the constructor of the type `type`.

#include "zarvo/foundations/args.h"
#include "src/builtins.h"

namespace zarvo {

namespace {

// Answers through value_type, so a value with the tag Dyn reports the type that its record names.
SourceResult<Value> type_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(value, args_expect(args, "value", any_value));
  ZARVO_TRY_VOID(args_finish(args));
  return Value::type(value_type(value));
}

// Has to agree with type_call, which expects one argument called `value` and accepts any kind.
ParamList params_type() {
  ParamList list;
  list.push_back(ParamSpec{.name = "value", .docs = "The value whose type's to determine.", .input = InputSpec::any(),
                           .positional = true, .required = true});
  return list;
}

// The result is itself a type value, so applying the function twice gives the type `type`.
InputSpec returns_type() { return InputSpec::of(kTypeType); }

const FuncDescriptor kType{.call = &type_call,
                           .name = "type",
                           .qualified_name = "type",
                           .title = "Construct",
                           .docs = "Determines a value's type.\n\n"
                                   "```example\n#type(12) \\\n#type(14.7) \\\n#type(\"hello\") \\\n"
                                   "#type(<glacier>) \\\n#type([Hi]) \\\n#type(x => x + 1) \\\n#type(type)\n```",
                           .scope = Lazy(&scope_new),
                           .params = Lazy(&params_type),
                           .returns = Lazy(&returns_type)};

}  // namespace

// Returns the address of a constant with static lifetime, so callers may keep the pointer.
// kTypeType uses this function as its constructor source.
const FuncDescriptor* type_constructor_init() { return &kType; }

}  // namespace zarvo
