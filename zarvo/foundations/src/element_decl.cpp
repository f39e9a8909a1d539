/*
 * Reads call arguments into untyped storage: the caller supplies a cast function and an out
 * pointer, so these readers need not know the target type. They take items out of the shared
 * Arguments as they go, so what one has read is gone for the next. The remaining functions turn a
 * declaration into a parameter spec and a field dictionary into text.
 */
#include "zarvo/foundations/element_decl.h"

namespace zarvo::detail {

SourceResult<bool> read_named_erased(Arguments& args, std::string_view name, ErasedCast cast, void* out) {
  bool found = false;
  std::size_t i = 0;
  while (i < args.items.size()) {
    const ArgItem& probe = args.items[i];
    if (!probe.name || probe.name->view() != name) {
      ++i;
      continue;
    }
    // Taking the item closes the gap, so i stays put. With a: 1, b: 2, a: 3 and the name a, both a
    // items go, out ends as 3 and b remains.
    ArgItem item = args_take(args, i);
    // Every value is cast in turn; the first that fails ends the read, the last one stays.
    if (auto message = cast(std::move(item.value), out)) return error_at(item.value_span, *message);
    found = true;
  }
  return found;
}

SourceResult<bool> read_find_erased(Arguments& args, bool (*castable)(const Value&), ErasedCast cast, void* out) {
  for (std::size_t i = 0; i < args.items.size(); ++i) {
    const ArgItem& probe = args.items[i];
    // Positional values of another type are passed over and stay for later reads.
    if (probe.name || !castable(probe.value)) continue;
    ArgItem item = args_take(args, i);
    if (auto message = cast(std::move(item.value), out)) return error_at(item.value_span, *message);
    return true;
  }
  return false;
}

SourceResult<void> read_expect_erased(Arguments& args, std::string_view name, ErasedCast cast, void* out) {
  // Unlike the find reader, this takes the first positional value whatever its type, so a wrong
  // type is an error and not a reason to look further.
  const auto pos = args_first_positional(args);
  if (!pos) return std::unexpected(args_missing_argument(args, name));
  ArgItem item = args_take(args, *pos);
  if (auto message = cast(std::move(item.value), out)) return error_at(item.value_span, *message);
  return {};
}

ParamSpec param_only_spec(const ParamOnlyDecl& p) {
  return ParamSpec{.name = p.name, .docs = p.docs, .input = p.input_fn ? p.input_fn() : InputSpec::any(),
                   .default_value = p.default_value, .positional = p.positional, .named = p.named,
                   .variadic = p.variadic, .required = p.required, .settable = p.settable};
}

Str element_repr_from_fields(std::string_view name, const Dict& fields) {
  std::vector<std::string> pieces;
  pieces.reserve(fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    pieces.push_back(fields.key_at(i).str() + ": " + value_repr(fields.value_at(i)).str());
  }
  return Str(std::string(name) + format_paren_list(pieces, false));
}

}  // namespace zarvo::detail
