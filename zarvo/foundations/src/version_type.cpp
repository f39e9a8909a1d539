// The `version` type: its constructor and the `at` method.

#include "zarvo/foundations/args_typed.h"
#include "zarvo/foundations/native_frame.h"
#include "zarvo/foundations/scope_define.h"
#include "zarvo/foundations/version_component.h"
#include "src/builtins.h"

namespace zarvo {

namespace {

// Every positional argument is a component source; the errors of all of them come together.
SourceResult<Value> construct_call(Engine*, Context*, Arguments& args) {
  // Takes out the positional items only, so a named argument is still in the list when the
  // finishing check runs.
  ZARVO_TRY(sources, args_all<VersionArg>(args));
  ZARVO_TRY_VOID(args_finish_moved(args));
  std::vector<VersionArg> parts;
  parts.reserve(sources.size());
  // For version((1, 2), 3) this gives two parts, an array and an integer, which the flattening
  // turns into the components 1, 2 and 3.
  for (auto& s : sources) parts.push_back(std::move(s.v));
  return Value::version(version_components_flatten(std::move(parts)));
}

SourceResult<Value> at_call(Engine*, Context*, Arguments& args) {
  // Both reads take the first positional item left, so the version has to be read before the
  // index, in the order of at_params().
  ZARVO_TRY(self, args_expect<Version>(args, "self"));
  ZARVO_TRY(index, args_expect<std::int64_t>(args, "index"));
  ZARVO_TRY_VOID(args_finish_moved(args));
  // Made signed so that adding a negative index cannot wrap around to a huge unsigned number.
  const auto len = static_cast<std::int64_t>(self.size());
  // A negative index counts from the end; past the end every component is zero.
  const std::int64_t pos = index < 0 ? len + index : index;
  // Only a negative index gets here. With three components, -1 gives position 2 and -3 gives 0,
  // but -4 gives -1 and fails. The message shows the index as the caller wrote it.
  if (pos < 0) {
    return error_at(args.span, "component index out of bounds (index: " + std::to_string(index) +
                                   ", len: " + std::to_string(len) + ")");
  }
  if (pos >= len) return Value::integer(0);
  // pos lies between 0 and len - 1 here, so the cast keeps its value and the access stays within
  // the version.
  return Value::integer(self[static_cast<std::size_t>(pos)]);
}

// The types listed here have to agree with what the cast to VersionArg takes. What an array holds
// is not described; its items are checked when they are converted.
ParamList construct_params() {
  return param_list({param_variadic("components", "The components of the version (array arguments are flattened)",
                                    InputSpec::of(kIntType) | InputSpec::of(kArrayType))});
}
ParamList at_params() {
  return param_list({param_self(kVersionType),
                     param_positional("index",
                                      "The index at which to retrieve the component. If negative, indexes from the "
                                      "back.",
                                      InputSpec::of(kIntType))});
}
InputSpec returns_version() { return InputSpec::of(kVersionType); }
InputSpec returns_int() { return InputSpec::of(kIntType); }

// Has static storage because version_constructor_init() hands out its address.
const FuncDescriptor kConstruct{
    .call = &construct_call,
    .name = "version",
    .qualified_name = "version",
    .title = "Construct",
    .docs = "Creates a new version.\n\nIt can have any number of components (even zero).\n\n"
            "```example\n#version() \\\n#version(1) \\\n#version(1, 2, 3, 4) \\\n#version((1, 2, 3, 4)) \\\n"
            "#version((1, 2), 3)\n```",
    .scope = Lazy(&scope_new),
    .params = Lazy(&construct_params),
    .returns = Lazy(&returns_version)};

// The qualified name is also what the value hash writes for a native function, so it has to differ
// from that of other functions, and changing it changes digests.
const FuncDescriptor kAt{.call = &at_call,
                         .name = "at",
                         .qualified_name = "version.at",
                         .title = "At",
                         .docs = "Retrieves a component of a version.\n\n"
                                 "The returned integer is always non-negative. Returns `0` if the version isn't "
                                 "specified to the necessary length.",
                         .scope = Lazy(&scope_new),
                         .params = Lazy(&at_params),
                         .returns = Lazy(&returns_int)};

}  // namespace

const FuncDescriptor* version_constructor_init() { return &kConstruct; }

Scope version_scope_init() {
  // Holds `at` alone; the constructor is handed out separately.
  Scope scope = scope_new_marked();
  scope_define_func(scope, kAt);
  return scope;
}

}  // namespace zarvo
