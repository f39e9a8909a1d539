// The functions `query` and `locate`, the `metadata` element and the methods of locations.

#include <string>
#include <variant>

#include "engine_access.h"
#include "zarvo/foundations/args.h"
#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/element_decl.h"
#include "zarvo/foundations/func_call.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/foundations/input_spec.h"
#include "zarvo/foundations/native_frame.h"
#include "zarvo/foundations/scope_define.h"
#include "zarvo/foundations/selector_type.h"
#include "zarvo/foundations/show.h"
#include "zarvo/foundations/spacing_behaviour.h"
#include "zarvo/introspection/query.h"

namespace zarvo {

namespace {

// The shared return spec is this wide because results differ in kind: `locate` gives a location
// for a selector but content for a function, and `page_numbering_call` may give none.
InputSpec returns_any_spec() { return InputSpec::any(); }

// ---- query and locate ---------------------------------------------------------------------------

SourceResult<Value> query_call(Engine* engine, Context* context, Arguments& args) {
  // Arguments are taken out of `args` one by one, the target first. `args_finish_moved` then deals
  // with what is left, so it has to come after the last take.
  ZARVO_TRY(target, args_expect(args, "target", locatable_selector_from_value));
  ZARVO_TRY(location, args_eat(args, [](Value v) -> StrResult<Value> {
    if (v.is(Tag::None) || location_of(v)) return v;
    return fail(input_spec_error(InputSpec::of(kLocationType) | InputSpec::of(kNoneType), v).view());
  }));
  ZARVO_TRY_VOID(args_finish_moved(args));
  // A location argument (kept for older documents) waives the need for a known context.
  if (!location) {
    // Only the failure matters here: the value in `known` is not used. The error is placed at the
    // call's span, since the context has no place in the source to point to.
    if (auto known = context_introspect(context); !known) {
      return std::unexpected(hinted_error_at_span(args.span, known.error()));
    }
  }
  // Elements go out in the order the introspector returns them. A selector that matches nothing
  // gives an empty array, not an error.
  Array out;
  for (const Content& element : introspector_query(engine_introspector(engine), target)) {
    out.push_back(Value::content(element));
  }
  return Value::array(std::move(out));
}

// What `locate` was given: a selector to resolve, or (the older form) a function to call with
// the location of the content it returns.
using LocateInput = std::variant<Selector, Function>;

// Functions are looked at before selectors because an element function and an ordinary function
// both arrive as function values. `heading` has an element descriptor and becomes a selector,
// while `loc => [..]` has none and stays a function to call. A type value is first turned into a
// function and then sorted the same way.
StrResult<LocateInput> locate_input_from_value(Value v) {
  if (v.is(Tag::Func) || v.is(Tag::Type)) {
    ZARVO_TRY(func, func_from_value(std::move(v)));
    if (func.element_desc() == nullptr) return LocateInput(std::move(func));
    // The function is wrapped as a value again because the selector conversion takes a value. The
    // descriptor test above has to come first, as `func` is moved from here.
    ZARVO_TRY(selector, locatable_selector_from_value(Value::func(std::move(func))));
    return LocateInput(std::move(selector));
  }
  ZARVO_TRY(selector, locatable_selector_from_value(std::move(v)));
  return LocateInput(std::move(selector));
}

// The two kinds of input finish at different times. A selector is resolved during this call, while
// a function is only stored in an element and runs in `locate_show`, once that element has a
// location.
SourceResult<Value> locate_call(Engine* engine, Context* context, Arguments& args) {
  ZARVO_TRY(input, args_expect(args, "selector", locate_input_from_value));
  ZARVO_TRY_VOID(args_finish_moved(args));
  if (auto* func = std::get_if<Function>(&input)) {
    // Neither the engine nor the context is used on this path, so the older form works where no
    // location is known yet. The call's span is put on the element so that an error raised while
    // showing it can point to the call.
    Content element = pack(LocateElem{Value::func(std::move(*func))});
    element.set_span(args.span);
    return Value::content(std::move(element));
  }
  // This path needs the selector to resolve to one element; a failure to do so is returned as the
  // error of the call.
  ZARVO_TRY(location, selector_resolve_unique(std::get<Selector>(input), engine, context, args.span));
  return location_value(location);
}

// This list describes the parameters, but `query_call` takes and converts them by itself. A change
// of order, name or accepted type has to be made in both.
ParamList query_params() {
  return param_list({param_positional("target", "Can be an element function like a `heading` or `figure`, a `{<label>}` "
                                                "or a more complex selector like `{heading.where(level: 1)}`.",
                                      locatable_selector_input()),
                     param_positional("location", "This parameter is only kept for compatibility.",
                                      InputSpec::of(kLocationType) | InputSpec::of(kNoneType))});
}
// The function type is added to the selector input because `locate_input_from_value` also accepts
// functions that are no element functions.
ParamList locate_params() {
  return param_list({param_positional("selector",
                                      "A selector that should match exactly one element. A function that is "
                                      "no element function is called with the location of the content that "
                                      "`locate` returns.",
                                      InputSpec::of(kFuncType) | locatable_selector_input())});
}

}  // namespace

const FuncDescriptor kRealQueryFunc{.call = &query_call,
                                    .name = "query",
                                    .qualified_name = "query",
                                    .title = "Query",
                                    .docs = "Finds elements in the document.",
                                    .scope = Lazy(&scope_new),
                                    .params = Lazy(&query_params),
                                    .returns = Lazy(&returns_any_spec),
                                    .contextual = true};
// This is the function called by name. `LocateElem` below has the same name but is the element
// this function returns when it is given a function.
const FuncDescriptor kRealLocateFunc{.call = &locate_call,
                                     .name = "locate",
                                     .qualified_name = "locate",
                                     .title = "Locate",
                                     .docs = "Determines the location of an element in the document.",
                                     .scope = Lazy(&scope_new),
                                     .params = Lazy(&locate_params),
                                     .returns = Lazy(&returns_any_spec),
                                     .contextual = true};

// ---- metadata ---------------------------------------------------------------------------------

namespace metadata_elem {
inline constexpr RequiredField<&MetadataElem::value> value{0};
}  // namespace metadata_elem

namespace {

// Both the routines and the parameter list of the descriptor below are generated from this
// declaration, so a new field is added here once.
constexpr auto kMetadataDecl =
    element_decl<MetadataElem>(field(metadata_elem::value, "value", "The value to embed into the document."));

// The value never reaches the output. It stays in the element's field, where a query that returns
// the element can get at it.
SourceResult<Content> show_nothing(Engine*, const Content&, const StyleChain&) { return content_empty(); }
// Metadata takes no room: the spacing around it stays as it was.
SpacingBehaviour metadata_behaviour(const ElementRecord&) { return SpacingBehaviour::invisible(); }

constexpr ShowCapability kShowNothing{&show_nothing};
constexpr LocatableCapability kLocatable{};
constexpr SpacingBehaviourCapability kSpacing{&metadata_behaviour, nullptr};
// Each entry pairs an id with a capability object of the same type, and the two must be kept in
// step. Being locatable is what gives metadata its use, as it shows nothing.
constexpr Capability kMetadataCaps[] = {{LocatableCapability::kId, &kLocatable},
                                        {ShowCapability::kId, &kShowNothing},
                                        {SpacingBehaviourCapability::kId, &kSpacing}};

}  // namespace

// `constinit` demands constant initialization, so the descriptor is complete before any dynamic
// initialization runs. What cannot be built at compile time, such as the scope and the parameter
// list, is therefore given as a function inside `Lazy`.
constinit const ElementDescriptor MetadataElem::kElem{
    .name = "metadata",
    .qualified_name = MetadataElem::kKey.key,
    .title = "Metadata",
    .docs = "Exposes a value to the query system without producing visible content.",
    .capabilities = kMetadataCaps,
    .scope = Lazy(&scope_new),
    .routines = ElementGlue<kMetadataDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kMetadataDecl>::params),
};

// ---- the locate element ---------------------------------------------------------------------------

namespace locate_elem {
inline constexpr RequiredField<&LocateElem::func> func{0};
}  // namespace locate_elem

namespace {

// Storing a real function, even when a type was given, lets `locate_show` use `as_func` without
// testing the tag first.
StrResult<Value> function_value(Value v) {
  ZARVO_TRY(func, func_from_value(std::move(v)));
  return Value::func(std::move(func));
}
InputSpec function_input() { return InputSpec::of(kFuncType); }

// `locate_call` packs the element directly and does not go through this cast, but it wraps a
// `Function` too, so the field holds a function value on both paths.
constexpr auto kLocateDecl = element_decl<LocateElem>(
    field(locate_elem::func, "func", "The function to call with the location.").cast(&function_value).input(&function_input));

// Calls the function with the element's own location, in a context that knows it and the
// styles in force, and shows what it returns.
SourceResult<Content> locate_show(Engine* engine, const Content& element, const StyleChain& styles) {
  // The function cannot be called without a location, so a missing one is reported as an error at
  // the element's span before anything is built.
  const LocateElem* elem = content_to<LocateElem>(element);
  const std::optional<Location>& location = element.record()->location;
  if (!elem || !location) return error_at(element.span(), "a shown locate element has no location");
  // The context borrows the styles by pointer, so it must not outlive this call. It is a local
  // used for one function call, which keeps that true.
  const TrackedContext known{location, &styles};
  Context context(known);
  const Function& func = elem->func.as_func();
  CowVec<ArgItem> items;
  // `std::nullopt` leaves the argument without a name, which makes it positional. The location is
  // the only argument, so the function has to accept exactly one. The spans are those of the
  // function, not of the element.
  items.push_back(ArgItem{func.span(), std::nullopt, location_value(*location), func.span()});
  auto value = func_call(engine, &context, func, Arguments(func.span(), std::move(items)));
  if (!value) return std::unexpected(std::move(value.error()));
  // The function may return any kind of value, not just content, and `value_display` turns it into
  // content that can be shown.
  return value_display(*value);
}

constexpr ShowCapability kLocateShow{&locate_show};
// The locatable entry is required here: `locate_show` fails for an element that has been given no
// location.
constexpr Capability kLocateCaps[] = {{LocatableCapability::kId, &kLocatable},
                                      {ShowCapability::kId, &kLocateShow}};

}  // namespace

constinit const ElementDescriptor LocateElem::kElem{
    .name = "locate",
    .qualified_name = LocateElem::kKey.key,
    .title = "Locate",
    .docs = "Executes a `locate` call.",
    .capabilities = kLocateCaps,
    .scope = Lazy(&scope_new),
    .routines = ElementGlue<kLocateDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kLocateDecl>::params),
};

// ---- the methods of locations --------------------------------------------------------------------

namespace {

// The location is copied out because `v` is a local parameter and the pointer from `location_of`
// would not outlive it.
StrResult<Location> location_from_value(Value v) {
  if (const Location* l = location_of(v)) return *l;
  return fail(input_spec_error(InputSpec::of(kLocationType), v).view());
}

SourceResult<Value> page_call(Engine* engine, Context*, Arguments& args) {
  ZARVO_TRY(self, args_expect(args, "self", location_from_value));
  ZARVO_TRY_VOID(args_finish_moved(args));
  const std::uint64_t page = introspector_page(engine_introspector(engine), self);
  // The page is unsigned and the language's integer is signed. A number above INT64_MAX is held at
  // 9223372036854775807 instead of turning negative in the cast, and page 3 stays 3.
  return Value::integer(static_cast<std::int64_t>(std::min<std::uint64_t>(page, INT64_MAX)));
}

// Page and coordinates come from a single position lookup, so the three entries describe the same
// point.
SourceResult<Value> position_call(Engine* engine, Context*, Arguments& args) {
  ZARVO_TRY(self, args_expect(args, "self", location_from_value));
  ZARVO_TRY_VOID(args_finish_moved(args));
  const Position p = introspector_position(engine_introspector(engine), self);
  Dict out;
  out.insert(Str("page"), Value::integer(static_cast<std::int64_t>(std::min<std::uint64_t>(p.page, INT64_MAX))));
  // The font-relative part is zero, so the coordinates are absolute lengths that do not change
  // with the text size where they are used.
  out.insert(Str("x"), Value::length(Length{p.x, Em::zero()}));
  out.insert(Str("y"), Value::length(Length{p.y, Em::zero()}));
  return Value::dict(std::move(out));
}

SourceResult<Value> page_numbering_call(Engine* engine, Context*, Arguments& args) {
  ZARVO_TRY(self, args_expect(args, "self", location_from_value));
  ZARVO_TRY_VOID(args_finish_moved(args));
  // An absent numbering is an ordinary result and becomes none, so callers have to expect either a
  // numbering or none.
  std::optional<Numbering> numbering = introspector_page_numbering(engine_introspector(engine), self);
  return numbering ? numbering->into_value() : Value::none();
}

ParamList self_params() { return param_list({param_self(kLocationType)}); }

// These three methods leave `contextual` unset: the location is given as `self`, and the handlers
// ignore their context parameter.
const FuncDescriptor kPage{.call = &page_call,
                           .name = "page",
                           .qualified_name = "location.page",
                           .title = "Page",
                           .docs = "Returns the page number for this location.",
                           .scope = Lazy(&scope_new),
                           .params = Lazy(&self_params),
                           .returns = Lazy(&returns_any_spec)};
const FuncDescriptor kPosition{.call = &position_call,
                               .name = "position",
                               .qualified_name = "location.position",
                               .title = "Position",
                               .docs = "Returns a dictionary with the page number and the x, y position for this "
                                       "location. The page number starts at one and the coordinates are measured "
                                       "from the top-left of the page.",
                               .scope = Lazy(&scope_new),
                               .params = Lazy(&self_params),
                               .returns = Lazy(&returns_any_spec)};
const FuncDescriptor kPageNumbering{.call = &page_numbering_call,
                                    .name = "page-numbering",
                                    .qualified_name = "location.page-numbering",
                                    .title = "Page Numbering",
                                    .docs = "Returns the page numbering pattern of the page at this location.",
                                    .scope = Lazy(&scope_new),
                                    .params = Lazy(&self_params),
                                    .returns = Lazy(&returns_any_spec)};

}  // namespace

// A descriptor becomes a method of locations only by being in this list; defining it above is not
// enough.
Scope location_methods_scope() {
  Scope scope = scope_new_marked();
  for (const FuncDescriptor* f : {&kPage, &kPosition, &kPageNumbering}) scope_define_func(scope, *f);
  return scope;
}

}  // namespace zarvo
