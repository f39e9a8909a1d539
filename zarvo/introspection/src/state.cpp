// States: values that change along the document through `state-update` elements, their reads,
// the `state` type and its two elements.

#include <string>

#include "engine_access.h"
#include "sequence_memo.h"
#include "zarvo/foundations/args.h"
#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/element_decl.h"
#include "zarvo/foundations/elements/context_elem.h"
#include "zarvo/foundations/func_call.h"
#include "zarvo/foundations/input_spec.h"
#include "zarvo/foundations/native_frame.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/foundations/scope_define.h"
#include "zarvo/foundations/selector_type.h"
#include "zarvo/foundations/show.h"
#include "zarvo/foundations/value_hash.h"
#include "zarvo/introspection/state.h"
#include "zarvo/layout/frame.h"

namespace zarvo {

namespace {

// A state value holds only its key and initial value, never a current one. What it is worth at
// some place is worked out from the updates in the document, so copies of a state cannot drift
// apart.
struct StateRecord : Record {
  static const RecordOps kOps;
  StateRecord(Str k, Value i) noexcept : Record(&kOps), key(std::move(k)), init(std::move(i)) {}
  Str key;
  Value init;
};

// The cast is unchecked: the caller must know that the record is a `StateRecord`, as the functions
// in `kOps` do for the records that carry it.
const StateRecord& state_of(const Record& r) { return static_cast<const StateRecord&>(r); }

}  // namespace

// Hash and equality both cover the key and the initial value, so equal states hash alike. A field
// added to `StateRecord` that tells states apart has to go into both.
const RecordOps StateRecord::kOps{
    .kind = "state",
    .destroy = &destroy_record<StateRecord>,
    .hash = [](const Record& r, HashSink& sink) {
      // The type id goes in first so that a record of another kind with the same contents gets a
      // different hash.
      sink.write_u64(record_type_id("state"));
      sink.write_str(state_of(r).key.view());
      value_hash(state_of(r).init, sink);
    },
    .repr = [](const Record& r) {
      return Str("state(" + std::string(str_repr(state_of(r).key.view()).view()) + ", " +
                 std::string(value_repr(state_of(r).init).view()) + ")");
    },
    .equals = [](const Record& a, const Record& b) {
      return state_of(a).key.view() == state_of(b).key.view() && value_equal(state_of(a).init, state_of(b).init);
    },
    .type = [](const Record&) -> const TypeDescriptor* { return &kRealStateType; },
};

namespace {

Value state_value(Str key, Value init) { return Value::dynamic(Rc<StateRecord>::make(std::move(key), std::move(init))); }
// Gives null for a value that is no state; `self_state` uses this as its test.
const StateRecord* state_record(const Value& v) { return dynamic_as<StateRecord>(v); }

// Matches the updates of one key. The initial value plays no part, so `state("x", 0)` and
// `state("x", 1)` find the same updates. The 0 in the filter is the index of the `key` field of
// `StateUpdateElem` and must follow it if the fields are reordered.
Selector state_selector(const Str& key) {
  return Selector::elem(StateUpdateElem::kElem, CowVec<SelectorFilter>{SelectorFilter{0, Value::str(key)}});
}

using Sequence = CowVec<Value>;

// Builds the values in document order, with entry n being the value after n updates. With initial
// value 0 and the updates 5 and `x => x + 1`, the result is 0, 5, 6. An update function that fails
// ends the whole sequence, so reads placed before that update fail as well.
SourceResult<Sequence> state_sequence_fresh(const StateRecord& state, Engine* engine) {
  Value current = state.init;
  // The initial value is stored even when there are no updates, so a successful sequence is never
  // empty. `state_at_location` and `final_call` rely on this.
  Sequence seq{current};
  for (const Content& element : introspector_query(engine_introspector(engine), state_selector(state.key))) {
    const Value& update = content_to<StateUpdateElem>(element)->update;
    if (update.is(Tag::Func)) {
      const Function& func = update.as_func();
      // The context is empty: an update function knows neither a location nor styles. Its result
      // therefore rests on the previous value and not on the place from which the state is being
      // read.
      const TrackedContext nothing{};
      Context context(nothing);
      CowVec<ArgItem> items{ArgItem{func.span(), std::nullopt, current, func.span()}};
      ZARVO_TRY(next, func_call(engine, &context, func, Arguments(func.span(), std::move(items))));
      current = std::move(next);
    } else {
      current = update;
    }
    // One entry is added per update, even if the value did not change. Skipping equal values would
    // shift the later entries against the count used as an index in `state_at_location`.
    seq.push_back(current);
  }
  return seq;
}

// A state's sequence is that of its key and initial value: states of one key with different
// initial values share their updates, not their values.
Hash128 sequence_key(const StateRecord& state) {
  Hasher h;
  h.write(state.key.view().data(), state.key.view().size());
  // The byte 0xFF occurs in no valid UTF-8 text, so it marks where the key ends and keeps its last
  // bytes from running into the hash of the initial value.
  h.write_u8(0xFF);
  value_hash(state.init, h);
  return h.finish();
}

// An estimate of an entry's size for the cache, not a measurement. Three values of expanded size 1
// count as 64 + 3 * 96 = 352 bytes. The cap of 65536 keeps one value at 6 MiB or less, and a
// failed sequence counts as a flat 256.
std::size_t sequence_bytes(const SourceResult<Sequence>& seq) {
  if (!seq) return 256;
  std::size_t bytes = 64;
  for (const Value& v : *seq) bytes += 96 * std::min<std::uint64_t>(value_expanded_size(v), 1u << 16);
  return bytes;
}

SourceResult<Sequence> state_sequence(const StateRecord& state, Engine* engine) {
  // One cache serves all states and threads, as a function-local static is created once. States
  // are told apart by the key passed below.
  static SequenceMemo<SourceResult<Sequence>> cache("state_sequence", std::size_t{32} << 20, &sequence_bytes);
  // The body must use `inner` and not the outer `engine`: reads made through the outer one would
  // not be recorded in the cache entry, which could then be reused after the document had changed.
  return memoized_sequence(cache, sequence_key(state), engine,
                           [&](Engine* inner) { return state_sequence_fresh(state, inner); });
}

}  // namespace

// Reads a state in two steps: the full sequence, then the number of updates before the location as
// the index into it. `state` must hold a state record, since the result of `state_record` is used
// without a test; the methods ensure this with `self_state`.
SourceResult<Value> state_at_location(const Value& state, Engine* engine, const Location& location) {
  const StateRecord& s = *state_record(state);
  ZARVO_TRY(seq, state_sequence(s, engine));
  // The same key selector as in `state_sequence_fresh` is used here, which is what makes the count
  // fit the sequence.
  const Selector before = Selector::before(state_selector(s.key), Selector::location(location), true);
  // Only the count is read (and recorded): asking for the elements before every read would
  // hash all of them, read after read.
  const std::size_t index = introspector_query_count(engine_introspector(engine), before);
  // With the sequence 0, 5, 6, a count of 0 gives the initial value 0 and a count of 1 gives 5. A
  // count past the end gives the last value, 6. The subtraction cannot wrap because the sequence
  // has at least one entry.
  return seq[std::min(index, seq.size() - 1)];
}

// ---- the elements ----------------------------------------------------------------------------

namespace state_update_elem {
// The index 0 is also written out in the filter of `state_selector`.
inline constexpr RequiredField<&StateUpdateElem::key> key{0};
inline constexpr InternalField<&StateUpdateElem::update> update{1};
}  // namespace state_update_elem
namespace state_display_elem {
inline constexpr InternalField<&StateDisplayElem::state> state{0};
inline constexpr InternalField<&StateDisplayElem::func> func{1};
}  // namespace state_display_elem

namespace {

constexpr auto kUpdateDecl = element_decl<StateUpdateElem>(field(state_update_elem::key, "key", "The state's key."),
                                                           field(state_update_elem::update, "update", "The update."));
constexpr auto kDisplayDecl = element_decl<StateDisplayElem>(field(state_display_elem::state, "state", "The state."),
                                                             field(state_display_elem::func, "func", "The function."));

ParamList no_params() { return {}; }

// An update leaves nothing visible. Its effect comes from being found by the query in
// `state_sequence_fresh`.
SourceResult<Content> show_nothing(Engine*, const Content&, const StyleChain&) { return content_empty(); }

// The state is read here and not in `display_call`, because only the placed element has a
// location. Without a function the value itself is displayed; otherwise the function gets the
// value and its result is displayed.
SourceResult<Content> show_display(Engine* engine, const Content& element, const StyleChain& styles) {
  const StateDisplayElem* e = content_to<StateDisplayElem>(element);
  if (!e) content_kind_fault(element, StateDisplayElem::kKey.key);
  const std::optional<Location>& location = element.record()->location;
  // A missing location is thrown as a layout fault instead of being returned as a source error, so
  // it does not pass through the usual error path of this function.
  if (!location) throw LayoutFault("a state display is shown without a location");
  ZARVO_TRY(value, state_at_location(e->state, engine, *location));
  if (e->func.is(Tag::None)) return value_display(value);
  // Anything but none is taken to be a function. `display_call` guarantees this by rejecting other
  // values and converting types.
  const Function& func = e->func.as_func();
  // Unlike an update function, a display function does know where it is: it gets the location and
  // the styles in force, so it can make contextual reads of its own.
  const TrackedContext known{*location, &styles};
  Context context(known);
  CowVec<ArgItem> items{ArgItem{func.span(), std::nullopt, value, func.span()}};
  ZARVO_TRY(shown, func_call(engine, &context, func, Arguments(func.span(), std::move(items))));
  return value_display(shown);
}

constexpr ShowCapability kShowNothing{&show_nothing};
constexpr ShowCapability kShowDisplay{&show_display};
constexpr LocatableCapability kLocatable{};
// Updates and displays are both locatable: an update has to be found and ordered by the
// introspector, and a display needs a location to read its state at.
constexpr Capability kUpdateCaps[] = {{ShowCapability::kId, &kShowNothing}, {LocatableCapability::kId, &kLocatable}};
constexpr Capability kDisplayCaps[] = {{ShowCapability::kId, &kShowDisplay}, {LocatableCapability::kId, &kLocatable}};

// Swaps the generated constructor for one that refuses, so that these elements come from
// `update_call` and `display_call`, which check the fields. The routines are taken by value, so
// the generated table itself stays unchanged.
constexpr ElementRoutines refusing(ElementRoutines r) {
  r.construct = &refuse_manual_construct;
  return r;
}

}  // namespace

constinit const ElementDescriptor StateUpdateElem::kElem{
    .name = "state-update",
    .qualified_name = StateUpdateElem::kKey.key,
    .title = "State Update",
    .docs = "Executes a display of a state.",
    .capabilities = kUpdateCaps,
    .scope = Lazy(&scope_new),
    .routines = refusing(ElementGlue<kUpdateDecl>::kRoutines),
    .params = Lazy(&no_params),
};

constinit const ElementDescriptor StateDisplayElem::kElem{
    .name = "state-display",
    .qualified_name = StateDisplayElem::kKey.key,
    .title = "State Display",
    .docs = "Executes a display of a state.",
    .capabilities = kDisplayCaps,
    .scope = Lazy(&scope_new),
    .routines = refusing(ElementGlue<kDisplayDecl>::kRoutines),
    .params = Lazy(&no_params),
};

// ---- the type and its methods ------------------------------------------------------------------

namespace {

// Returns the value and not the record pointer, so the caller holds on to the state while it uses
// the record inside.
StrResult<Value> self_state(Value v) {
  if (state_record(v)) return v;
  return fail(input_spec_error(InputSpec::of(kRealStateType), v).view());
}

SourceResult<Value> construct_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(key, args_expect(args, "key", str_from_value));
  ZARVO_TRY(init, args_eat(args, [](Value v) -> StrResult<Value> { return v; }));
  ZARVO_TRY_VOID(args_finish_moved(args));
  // A missing initial value becomes none, so `state("x")` and `state("x", none)` are equal and
  // share one cached sequence.
  return state_value(std::move(key), init.value_or(Value::none()));
}

SourceResult<Value> get_call(Engine* engine, Context* context, Arguments& args) {
  ZARVO_TRY(state, args_expect(args, "self", self_state));
  ZARVO_TRY_VOID(args_finish_moved(args));
  // The location comes from the surrounding context, and the call fails where the context has
  // none.
  ZARVO_TRY(location, context_location_at(context, args.span));
  return state_at_location(state, engine, location);
}

SourceResult<Value> at_call(Engine* engine, Context* context, Arguments& args) {
  ZARVO_TRY(state, args_expect(args, "self", self_state));
  ZARVO_TRY(selector, args_expect(args, "selector", locatable_selector_from_value));
  ZARVO_TRY_VOID(args_finish_moved(args));
  // The selector is resolved to a single location first; from there on the read is the same as in
  // `get_call`.
  ZARVO_TRY(location, selector_resolve_unique(selector, engine, context, args.span));
  return state_at_location(state, engine, location);
}

// The last entry of the sequence is the value after every update, so no location is needed to pick
// it.
SourceResult<Value> final_call(Engine* engine, Context* context, Arguments& args) {
  ZARVO_TRY(state, args_expect(args, "self", self_state));
  ZARVO_TRY(location, args_eat(args, [](Value v) -> StrResult<Value> {
    if (v.is(Tag::None) || location_of(v)) return v;
    return fail(input_spec_error(InputSpec::of(kLocationType) | InputSpec::of(kNoneType), v).view());
  }));
  ZARVO_TRY_VOID(args_finish_moved(args));
  // A given location is never looked at; it only spares the call the need for a context with a
  // location. An explicit none counts as not given.
  if (!location || location->is(Tag::None)) ZARVO_TRY_VOID(context_location_at(context, args.span));
  ZARVO_TRY(seq, state_sequence(*state_record(state), engine));
  return seq.back();
}

// Nothing is changed by this call: it returns an element that carries the key and the update. The
// initial value is left out, so the update counts for every state with this key.
SourceResult<Value> update_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(state, args_expect(args, "self", self_state));
  ZARVO_TRY(update, args_expect(args, "update", [](Value v) -> StrResult<Value> {
    // A type is turned into a function here because `state_sequence_fresh` calls only values with
    // the function tag. Left as it was, a type such as `str` would become the new state instead of
    // being applied to the old one.
    if (v.is(Tag::Func) || v.is(Tag::Type)) {
      ZARVO_TRY(f, func_from_value(std::move(v)));
      return Value::func(std::move(f));
    }
    return v;
  }));
  ZARVO_TRY_VOID(args_finish_moved(args));
  Content element = pack(StateUpdateElem{state_record(state)->key, std::move(update)});
  element.set_span(args.span);
  return Value::content(std::move(element));
}

// Needs no context, as it only packs the state and the function; the value is read when the
// element is shown.
SourceResult<Value> display_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(state, args_expect(args, "self", self_state));
  ZARVO_TRY(func, args_eat(args, [](Value v) -> StrResult<Value> {
    if (v.is(Tag::None)) return v;
    if (v.is(Tag::Func) || v.is(Tag::Type)) {
      ZARVO_TRY(f, func_from_value(std::move(v)));
      return Value::func(std::move(f));
    }
    return fail(input_spec_error(InputSpec::of(kFuncType) | InputSpec::of(kNoneType), v).view());
  }));
  ZARVO_TRY_VOID(args_finish_moved(args));
  // A missing function and an explicit none are stored alike, so `show_display` has a single case
  // to test for.
  Content element = pack(StateDisplayElem{state, func.value_or(Value::none())});
  element.set_span(args.span);
  return Value::content(std::move(element));
}

ParamSpec self_param() { return param_self(kRealStateType); }
ParamList construct_params() {
  return param_list({param_positional("key", "The key that identifies this state.", InputSpec::of(kStrType)),
                     param_positional("init", "The initial value of the state.", InputSpec::any())});
}
ParamList self_params() { return param_list({self_param()}); }
ParamList at_params() {
  return param_list({self_param(), param_positional("selector", "The place at which the state's value should be retrieved.",
                                                    locatable_selector_input())});
}
ParamList final_params() {
  return param_list({self_param(), param_positional("location", "Can be an arbitrary location, as its value is irrelevant.",
                                                    InputSpec::of(kLocationType) | InputSpec::of(kNoneType))});
}
ParamList update_params() {
  // Any value is accepted because one that is no function simply becomes the new state.
  return param_list({self_param(), param_positional("update",
                                                    "If given a non function-value, sets the state to that value. If\n"
                                                    "given a function, that function receives the previous state and has\n"
                                                    "to return the new state.",
                                                    InputSpec::any())});
}
ParamList display_params() {
  return param_list({self_param(), param_positional("func", "A function that receives the value of the state.",
                                                    InputSpec::of(kFuncType) | InputSpec::of(kNoneType))});
}
InputSpec returns_any_spec() { return InputSpec::any(); }
// An update is content: it takes effect where it is placed in the document.
InputSpec returns_content_spec() { return InputSpec::of(kContentType); }

// `fcontextual`: the method reads the context it is called in (the reading ones do).
#define STATE_METHOD(ident, fcall, fname, ftitle, fdocs, fparams, freturns, fcontextual) \
  const FuncDescriptor ident{.call = fcall,                                              \
                             .name = fname,                                              \
                             .qualified_name = "state." fname,                           \
                             .title = ftitle,                                            \
                             .docs = fdocs,                                              \
                             .scope = Lazy(&scope_new),                                  \
                             .params = Lazy(&fparams),                                   \
                             .returns = Lazy(&freturns),                                 \
                             .contextual = fcontextual};

// The last argument has to agree with the handler: `get`, `at` and `final` use their context
// during the call, while `update` and `display` ignore it and return an element.
STATE_METHOD(kGet, &get_call, "get", "Get",
             "Retrieves the value of the state at the current location.\n\nThis is equivalent to "
             "`{state.at(here())}`.",
             self_params, returns_any_spec, true)
STATE_METHOD(kAt, &at_call, "at", "At", "Retrieves the value of the state at the given selector's unique match.", at_params,
             returns_any_spec, true)
STATE_METHOD(kFinal, &final_call, "final", "Final", "Retrieves the value of the state at the end of the document.",
             final_params, returns_any_spec, true)
STATE_METHOD(kUpdate, &update_call, "update", "Update",
             "Update the value of the state.\n\n"
             "The update takes effect where the content this method returns is placed in the document,\n"
             "and updates are applied in the order of the layout. Content that is never placed (one\n"
             "only bound to a variable, say) updates nothing.",
             update_params, returns_content_spec, false)
STATE_METHOD(kDisplay, &display_call, "display", "Display", "Displays the current value of the state.", display_params,
             returns_any_spec, false)
#undef STATE_METHOD

const FuncDescriptor kConstruct{.call = &construct_call,
                                .name = "state",
                                .qualified_name = "state",
                                .title = "Construct",
                                .docs = "Create a new state identified by a key.",
                                .scope = Lazy(&scope_new),
                                .params = Lazy(&construct_params),
                                .returns = Lazy(&returns_any_spec)};

Scope state_scope() {
  Scope scope = scope_new_marked();
  // A method made with the macro above is part of the type only if it is in this list.
  for (const FuncDescriptor* f : {&kGet, &kAt, &kFinal, &kUpdate, &kDisplay}) scope_define_func(scope, *f);
  return scope;
}

}  // namespace

// The unary plus turns the lambda into a plain function pointer. Constructor and scope are given
// as functions, so they are fetched when asked for and not while this descriptor is being set up.
const TypeDescriptor kRealStateType{.name = "state",
                                    .long_name = "state",
                                    .title = "State",
                                    .docs = "Manages stateful parts of your document.",
                                    .constructor = Lazy(+[]() -> const FuncDescriptor* { return &kConstruct; }),
                                    .scope = Lazy(&state_scope)};

}  // namespace zarvo
