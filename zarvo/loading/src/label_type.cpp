// The `label` type's constructor, installed into the type record of the value core at
// start-up: `label(name)` makes a label of any text, the empty one included.

#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/cast_named.h"
#include "zarvo/foundations/descriptors.h"
#include "zarvo/foundations/native_frame.h"
#include "zarvo/foundations/scope.h"
#include "zarvo/utils/interner.h"

namespace zarvo {

namespace {

SourceResult<Value> construct_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(name, args_expect(args, "name", &str_or_symbol_from_value));
  ZARVO_TRY_VOID(args_finish_moved(args));
  return Value::label(Label{pico_str_intern(name.view())});
}

ParamList construct_params() {
  return param_list({param_positional("name", "The name of the label.", InputSpec::of(kStrType))});
}
InputSpec returns_label() { return InputSpec::of(kLabelType); }

const FuncDescriptor kConstruct{.call = &construct_call,
                                .name = "label",
                                .qualified_name = "label",
                                .title = "Construct",
                                .docs = "Creates a label from a string.",
                                .scope = Lazy(&scope_new),
                                .params = Lazy(&construct_params),
                                .returns = Lazy(&returns_label)};

const FuncDescriptor* label_constructor() { return &kConstruct; }

}  // namespace

void install_label_type() noexcept { kLabelType.constructor.install(&label_constructor); }

}  // namespace zarvo
