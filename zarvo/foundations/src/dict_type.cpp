// The records of the dictionary type: its seven methods and its constructor.

#include "zarvo/foundations/args.h"
#include "zarvo/foundations/array.h"
#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/cast_named.h"
#include "zarvo/foundations/dictionary.h"
#include "src/builtins.h"

namespace zarvo {

namespace {

// The calls below read `self` first and then `key`, the same order in which the parameter lists
// declare them.
SourceResult<Dict> read_self(Arguments& args) { return args_expect(args, "self", dict_from_value); }
SourceResult<Str> read_key(Arguments& args) { return args_expect(args, "key", str_from_value); }

// Lifts a result with a bare string error into a source result by attaching the span of the whole
// call. It is for operations that know nothing of source positions, such as `dict_remove`.
template <class T>
SourceResult<T> at_call(const Arguments& args, StrResult<T> r) {
  if (!r) return error_at(args.span, r.error());
  return std::move(*r);
}

SourceResult<Value> len_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, read_self(args));
  // In each call here this comes after all arguments have been read and before any work is done,
  // so a call with bad arguments fails without an effect.
  ZARVO_TRY_VOID(args_finish(args));
  return Value::integer(static_cast<std::int64_t>(self.size()));
}

SourceResult<Value> at_call_(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, read_self(args));
  ZARVO_TRY(key, read_key(args));
  ZARVO_TRY(default_value, args_named(args, "default", any_value));
  ZARVO_TRY_VOID(args_finish(args));
  // Tests for the pair and not for its value: a key stored with `none` returns that `none`, even
  // if a default was given.
  if (const Value* v = self.get(key)) return *v;
  if (default_value) return std::move(*default_value);
  // Reached only when the key is missing and no default was passed, hence the longer message that
  // mentions the default.
  return error_at(args.span, dictionary_missing_key_no_default_error(key));
}

SourceResult<Value> insert_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, read_self(args));
  ZARVO_TRY(key, read_key(args));
  ZARVO_TRY(value, args_expect(args, "value", any_value));
  ZARVO_TRY_VOID(args_finish(args));
  // `self` is the caller's copy: the change is dropped with it.
  dict_insert(self, std::move(key), std::move(value));
  // The method yields `none`, in line with the `returns_none` of its record.
  return Value::none();
}

// Removes the pair from the local `self` and hands back the value that was stored. The default is
// moved into `dict_remove`, which returns it if the key is missing; otherwise the error gets the
// call's span.
SourceResult<Value> remove_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, read_self(args));
  ZARVO_TRY(key, read_key(args));
  ZARVO_TRY(default_value, args_named(args, "default", any_value));
  ZARVO_TRY_VOID(args_finish(args));
  return at_call(args, dict_remove(self, key, std::move(default_value)));
}

// Serves `keys`, `values` and `pairs` with one body. The listing function is a template argument
// and not a runtime one, so each instantiation has the plain signature that the `call` field
// takes.
template <Array (*List)(const Dict&)>
SourceResult<Value> listing_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, read_self(args));
  ZARVO_TRY_VOID(args_finish(args));
  return Value::array(List(self));
}

// The conversion, with its type check, lies in `dict_from_module_value`; this only reads the
// single argument and wraps the result.
SourceResult<Value> construct_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(dict, args_expect(args, "value", dict_from_module_value));
  ZARVO_TRY_VOID(args_finish(args));
  return Value::dict(std::move(dict));
}

// ---- parameter lists -----------------------------------------------------------------------

ParamSpec positional(std::string_view name, std::string_view docs, InputSpec input) {
  // Marks the parameter as required and gives it no default value, so the two never contradict
  // each other.
  return ParamSpec{.name = name, .docs = docs, .input = std::move(input), .positional = true, .required = true};
}
// Neither required nor given a default in the record. The bodies see an omitted argument as an
// empty optional, which they can tell from an explicit `none`.
ParamSpec named_any(std::string_view name, std::string_view docs) {
  return ParamSpec{.name = name, .docs = docs, .input = InputSpec::any(), .named = true};
}

// Puts the receiver in front of the given parameters, so the lists below name only what follows
// `self`.
ParamList with_self(std::initializer_list<ParamSpec> rest) {
  ParamList list = params_self(kDictType);
  list.append_range(rest.begin(), rest.end());
  return list;
}

ParamList params_self_dict() { return params_self(kDictType); }
ParamList params_at() {
  return with_self({positional("key", "The key at which to retrieve the item.", InputSpec::of(kStrType)),
                    named_any("default", "A default value to return if the key is not part of the dictionary.")});
}
ParamList params_insert() {
  return with_self({positional("key", "The key of the pair that should be inserted.", InputSpec::of(kStrType)),
                    positional("value", "The value of the pair that should be inserted.", InputSpec::any())});
}
ParamList params_remove() {
  return with_self({positional("key", "The key of the pair to remove.", InputSpec::of(kStrType)),
                    named_any("default", "A default value to return if the key does not exist.")});
}
ParamList params_construct() {
  ParamList list;
  // Declares a module as input, which has to stay in step with what `dict_from_module_value`
  // accepts.
  list.push_back(positional("value", "The value that should be converted to a dictionary.", InputSpec::of(kModuleType)));
  return list;
}

InputSpec returns_int() { return InputSpec::of(kIntType); }
InputSpec returns_array() { return InputSpec::of(kArrayType); }
InputSpec returns_dict() { return InputSpec::of(kDictType); }

// Builds one method record. `fn_name` has to be a string literal, because the qualified name is
// made by joining adjacent literals: "dictionary." "len" becomes "dictionary.len". The parameter
// and return lists are passed as functions, so they are not built while the record is initialised.
#define DICT_FUNC(ident, body, fn_name, fn_title, fn_docs, params_init, returns_init) \
  const FuncDescriptor ident{.call = body,                                           \
                             .name = fn_name,                                        \
                             .qualified_name = "dictionary." fn_name,                \
                             .title = fn_title,                                      \
                             .docs = fn_docs,                                        \
                             .scope = Lazy(&scope_new),                              \
                             .params = Lazy(params_init),                            \
                             .returns = Lazy(returns_init)}

DICT_FUNC(kLen, &len_call, "len", "Length", "The number of pairs in the dictionary.", &params_self_dict,
          &returns_int);
DICT_FUNC(kAt, &at_call_, "at", "At",
          "Returns the value associated with the specified key in the dictionary.\nMay be used on the left-hand side "
          "of an assignment if the key is already\npresent in the dictionary. Returns the default value if the key "
          "is not\npart of the dictionary or fails with an error if no default value was\nspecified.",
          &params_at, &returns_any);
DICT_FUNC(kInsert, &insert_call, "insert", "Insert",
          "Inserts a new pair into the dictionary. If the dictionary already\ncontains this key, the value is "
          "updated.",
          &params_insert, &returns_none);
DICT_FUNC(kRemove, &remove_call, "remove", "Remove", "Removes a pair from the dictionary by key and return the value.",
          &params_remove, &returns_any);
// The template argument picks the listing; the rest of the call is the same for the next two
// records.
DICT_FUNC(kKeys, &listing_call<&dict_keys_array>, "keys", "Keys",
          "Returns the keys of the dictionary as an array in insertion order.", &params_self_dict, &returns_array);
DICT_FUNC(kValues, &listing_call<&dict_values_array>, "values", "Values",
          "Returns the values of the dictionary as an array in insertion order.", &params_self_dict, &returns_array);
DICT_FUNC(kPairs, &listing_call<&dict_pairs_array>, "pairs", "Pairs",
          "Returns the keys and values of the dictionary as an array of pairs. Each\npair is represented as an array "
          "of length two.",
          &params_self_dict, &returns_array);

#undef DICT_FUNC

// Written out by hand because its qualified name is just "dictionary"; the macro would have made
// it "dictionary.dictionary".
const FuncDescriptor kConstruct{
    .call = &construct_call,
    .name = "dictionary",
    .qualified_name = "dictionary",
    .title = "Construct",
    .docs = "Converts a value into a dictionary.\n\nNote that this function is only intended for conversion of a\n"
            "dictionary-like value to a dictionary, not for creation of a dictionary\nfrom individual pairs. Use the "
            "dictionary syntax `(key: value)` instead.\n\n```example\n#dictionary(sys).at(\"version\")\n```",
    .scope = Lazy(&scope_new),
    .params = Lazy(&params_construct),
    .returns = Lazy(&returns_dict)};

}  // namespace

// The record has static storage, so the pointer stays valid for the whole run.
const FuncDescriptor* dict_constructor_init() { return &kConstruct; }

Scope dict_scope_init() {
  Scope scope = scope_new();
  // The records are local to this source file and get into the scope only through this list: a new
  // method needs an entry here as well as its record.
  for (const FuncDescriptor* f : {&kLen, &kAt, &kInsert, &kRemove, &kKeys, &kValues, &kPairs}) scope.define_func(*f);
  return scope;
}

}  // namespace zarvo
