/*
 * Supplies small helpers for native functions: closing off an argument list, reporting a feature
 * as unavailable, and building parameter descriptions. The builders differ only in the flags and
 * default they set, and their results are gathered into one parameter list.
 */
#include "zarvo/foundations/native_frame.h"

namespace zarvo {

// Takes the remaining items out of args, which is left with an empty list but keeps its span for
// error positions.
SourceResult<void> args_finish_moved(Arguments& args) {
  const Arguments rest(args.span, std::exchange(args.items, {}));
  return args_finish(rest);
}

std::unexpected<DiagList> not_yet_available(const Arguments& args, std::string_view what) {
  return error_at(args.span, std::string(what) + " is not yet available in this build");
}

ParamSpec param_positional(std::string_view name, std::string_view docs, InputSpec input) {
  return ParamSpec{.name = name, .docs = docs, .input = std::move(input), .positional = true, .required = true};
}

ParamSpec param_self(const TypeDescriptor& type) { return param_positional("self", "", InputSpec::of(type)); }

ParamSpec param_named(std::string_view name, std::string_view docs, InputSpec input, Value (*def)()) {
  return ParamSpec{.name = name, .docs = docs, .input = std::move(input), .default_value = def, .named = true};
}

// Positional like param_positional, but with a default in place of the required flag.
ParamSpec param_optional(std::string_view name, std::string_view docs, InputSpec input, Value (*def)()) {
  return ParamSpec{.name = name, .docs = docs, .input = std::move(input), .default_value = def, .positional = true};
}

ParamSpec param_variadic(std::string_view name, std::string_view docs, InputSpec input) {
  return ParamSpec{.name = name,
                   .docs = docs,
                   .input = std::move(input),
                   .positional = true,
                   .variadic = true,
                   .required = true};
}

ParamList param_list(std::initializer_list<ParamSpec> params) {
  ParamList list;
  // Elements of an initializer list are const, so each spec is copied.
  for (const ParamSpec& p : params) list.push_back(p);
  return list;
}

}  // namespace zarvo
