// The methods of functions (`with`, `where`) and the `arguments` type (its constructor, `pos`
// and `named`).

#include "zarvo/foundations/args_typed.h"
#include "zarvo/foundations/func_where.h"
#include "zarvo/foundations/native_frame.h"
#include "zarvo/foundations/scope_define.h"
#include "zarvo/foundations/selector_type.h"
#include "src/builtins.h"

namespace zarvo {

namespace {

// Every item after the receiver, named and positional, becomes the pre-applied arguments.
SourceResult<Value> with_call(Engine*, Context*, Arguments& args) {
  // The receiver has to come off the list first; what is left after it is exactly what gets
  // pre-applied.
  ZARVO_TRY(self, args_expect<Function>(args, "self"));
  // Taking the whole list leaves `args.items` empty, so no item counts as unused once the call
  // returns. The captured arguments keep the span of the `with` call and not that of the later
  // call that uses them.
  Arguments applied(args.span, std::exchange(args.items, {}));
  // Read before the next line moves `self` away. Written inside that call, it could run after the
  // move, as C++ does not fix the order in which arguments are evaluated.
  const Span span = self.span();
  return Value::func(Function::partial(std::move(self), std::move(applied), span));
}

// Adapts an element's own field table to the lookup that `func_where` takes. An element without
// such a routine yields no id for any name, which `element_where_fields` reports as a missing
// field. The name `label` never gets here, since it is resolved before the lookup is asked.
std::optional<std::uint8_t> field_id_of(const ElementDescriptor& element, std::string_view name) {
  if (!element.routines.field_id) return std::nullopt;
  return element.routines.field_id(name);
}

// The named items become field filters; positional ones are dropped unread, without an error.
// A positional names no field, so it cannot change what the selector matches; refusing it would
// stop a document over a value that makes no difference (`heading.where(1)` selects headings).
SourceResult<Value> where_call(Engine*, Context*, Arguments& args) {
  // `func_where` expects the receiver to be gone already: it looks only at the named items and
  // leaves positional ones in the list.
  ZARVO_TRY(self, args_expect<Function>(args, "self"));
  auto filter = func_where(self, args, &field_id_of);
  // The helper fails with plain text, either because the function has no element or because a
  // field is unknown. The position is added here, and it is the whole call, not the argument at
  // fault.
  if (!filter) return error_at(args.span, filter.error());
  // Only positional items can be left at this point, as `func_where` has removed the named ones.
  // Without this line they would stay behind as unconsumed arguments.
  args.items.clear();
  // One filter per distinct name, in dictionary order: `heading.where(level: 1, level: 2)` gives a
  // single filter with the value 2. With no named items the list stays empty and the selector is
  // restricted by the element alone.
  CowVec<SelectorFilter> filters;
  filters.reserve(filter->fields.size());
  for (const FieldFilter& f : filter->fields) filters.push_back(SelectorFilter{f.field, f.value});
  return selector_into_value(Selector::elem_where(*filter->element, std::move(filters)));
}

// Has no receiver, so the entire list moves into the new value, named and positional items in the
// order they were given. Nothing is cast or checked, and emptying the list leaves no item over.
SourceResult<Value> arguments_call(Engine*, Context*, Arguments& args) {
  return Value::args(Arguments(args.span, std::exchange(args.items, {})));
}

// Two argument lists meet here: `args` belongs to the call of `pos` itself, while `self` is the
// captured list being asked. The check for leftovers concerns `args` only and comes before any
// result is built.
SourceResult<Value> pos_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, args_expect<Arguments>(args, "self"));
  ZARVO_TRY_VOID(args_finish_moved(args));
  return Value::array(args_positional_values(self));
}

// A name given twice keeps its first position and its last value.
SourceResult<Value> named_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, args_expect<Arguments>(args, "self"));
  ZARVO_TRY_VOID(args_finish_moved(args));
  Dict named;
  // Walks the captured items, not those of this call. Captured `(a: 1, 5, a: 2)` becomes `(a: 2)`:
  // the 5 has no name and is passed over, and the second `a` replaces the value of the first.
  for (const ArgItem& item : self.items) {
    if (item.name) named.insert(*item.name, item.value);
  }
  return Value::dict(std::move(named));
}

// Describes the parameters only; `with_call` takes the items straight from the list, so a change
// here does not alter what it accepts.
ParamList with_params() {
  return param_list({param_self(kFuncType),
                     param_variadic("arguments", "The arguments to apply to the function.", InputSpec::any())});
}
// The spec admits any value because the valid names and ids depend on the element and are looked
// up during the call.
ParamList where_params() {
  return param_list({param_self(kFuncType),
                     param_variadic("fields", "The fields to filter for.", InputSpec::any())});
}
ParamList arguments_params() {
  return param_list({param_variadic("arguments", "The arguments to construct.", InputSpec::any())});
}
// Shared by `pos` and `named`, which take nothing besides the receiver.
ParamList self_arguments() { return param_list({param_self(kArgsType)}); }
// The return specs are functions, not constants, because the descriptors below hand their
// addresses to `Lazy`.
InputSpec returns_func() { return InputSpec::of(kFuncType); }
InputSpec returns_selector() { return InputSpec::of(kSelectorType); }
InputSpec returns_arguments() { return InputSpec::of(kArgsType); }
InputSpec returns_array() { return InputSpec::of(kArrayType); }
InputSpec returns_dict() { return InputSpec::of(kDictType); }

const FuncDescriptor kWith{.call = &with_call,
                           .name = "with",
                           .qualified_name = "function.with",
                           .title = "With",
                           .docs = "Returns a new function that has the given arguments pre-applied.",
                           .scope = Lazy(&scope_new),
                           .params = Lazy(&with_params),
                           .returns = Lazy(&returns_func)};
const FuncDescriptor kWhere{
    .call = &where_call,
    .name = "where",
    .qualified_name = "function.where",
    .title = "Where",
    .docs = "Returns a selector that filters for elements belonging to this function whose fields have the "
            "values of the given arguments.\n\n```example\n#show heading.where(level: 2): set text(blue)\n```",
    .scope = Lazy(&scope_new),
    .params = Lazy(&where_params),
    .returns = Lazy(&returns_selector)};

const FuncDescriptor kArgumentsConstruct{
    .call = &arguments_call,
    .name = "arguments",
    .qualified_name = "arguments",
    .title = "Construct",
    .docs = "Construct spreadable arguments in place.\n\n"
            "This function behaves like `{let args(..sink) = sink}`.\n\n"
            "```example\n#let args = arguments(stroke: red, inset: 1pt, [Body])\n#box(..args)\n```",
    .scope = Lazy(&scope_new),
    .params = Lazy(&arguments_params),
    .returns = Lazy(&returns_arguments)};
const FuncDescriptor kPos{.call = &pos_call,
                          .name = "pos",
                          .qualified_name = "arguments.pos",
                          .title = "Positional",
                          .docs = "Returns the captured positional arguments as an array.",
                          .scope = Lazy(&scope_new),
                          .params = Lazy(&self_arguments),
                          .returns = Lazy(&returns_array)};
const FuncDescriptor kNamed{.call = &named_call,
                            .name = "named",
                            .qualified_name = "arguments.named",
                            .title = "Named",
                            .docs = "Returns the captured named arguments as a dictionary.",
                            .scope = Lazy(&scope_new),
                            .params = Lazy(&self_arguments),
                            .returns = Lazy(&returns_dict)};

}  // namespace

Scope func_scope_init() {
  Scope scope = scope_new_marked();
  scope_define_func(scope, kWith);
  scope_define_func(scope, kWhere);
  return scope;
}

// The pointer stays valid for the whole run, as the descriptor has static storage.
const FuncDescriptor* arguments_constructor_init() { return &kArgumentsConstruct; }

// Holds only the methods; the constructor is handed out separately by the function above.
Scope arguments_scope_init() {
  Scope scope = scope_new_marked();
  scope_define_func(scope, kPos);
  scope_define_func(scope, kNamed);
  return scope;
}

}  // namespace zarvo
