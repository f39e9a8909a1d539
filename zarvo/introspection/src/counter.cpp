// Counters: keys, states and updates, the sequence of states along the document, the reads
// and the display, the `counter` type and its two elements.

#include "zarvo/introspection/counter.h"

#include <algorithm>
#include <limits>
#include <string>

#include "engine_access.h"
#include "sequence_memo.h"
#include "zarvo/foundations/args.h"
#include "zarvo/foundations/args_typed.h"
#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/cast_named.h"
#include "zarvo/foundations/element_decl.h"
#include "zarvo/math/math_base.h"
#include "zarvo/foundations/library_slots.h"
#include "zarvo/foundations/elements/context_elem.h"
#include "zarvo/layout/elements/flow.h"
#include "zarvo/foundations/func_call.h"
#include "zarvo/foundations/input_spec.h"
#include "zarvo/foundations/native_frame.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/foundations/scope_define.h"
#include "zarvo/foundations/selector_type.h"
#include "zarvo/foundations/show.h"
#include "zarvo/foundations/value_hash.h"
#include "zarvo/foundations/regex.h"
#include "zarvo/layout/frame.h"
#include "zarvo/foundations/elements/model.h"

namespace zarvo {

// ---- keys and states ------------------------------------------------------------------------

Value CounterKey::into_value() const {
  // The value form is what update elements store as their key and what `counter_selector` filters
  // by, so both sides have to come from this one conversion. The page key becomes the page
  // element's function, the same value that `counter_key_from_value` turns back into a page key.
  if (std::holds_alternative<Page>(v)) return Value::func(Function::element(PageElem::kElem));
  if (const auto* s = std::get_if<Selector>(&v)) return selector_into_value(*s);
  return Value::str(std::get<Str>(v));
}

// The variant index is compared first, so the `std::get` calls on `other` can't meet a different
// alternative. Two page keys carry no data and reach the final `true`.
bool CounterKey::operator==(const CounterKey& other) const {
  if (v.index() != other.v.index()) return false;
  if (const auto* s = std::get_if<Selector>(&v)) return selector_eq(*s, std::get<Selector>(other.v));
  if (const auto* s = std::get_if<Str>(&v)) return s->view() == std::get<Str>(other.v).view();
  return true;
}

namespace {

// Has to agree with `operator==`: keys that compare equal must feed the same data. The index comes
// first, so a string key and a selector key differ from the first word on; a page key adds nothing
// after it.
void key_hash(const CounterKey& key, HashSink& sink) {
  sink.write_u64(key.v.index());
  if (const auto* s = std::get_if<Selector>(&key.v)) selector_hash(*s, sink);
  if (const auto* s = std::get_if<Str>(&key.v)) sink.write_str(s->view());
}

// The string key goes through `str_repr`, so its text stays distinct from the page key's: the
// string "page" prints in its quoted form, the page counter as bare `page`.
Str key_text(const CounterKey& key) {
  if (std::holds_alternative<CounterKey::Page>(key.v)) return Str("page");
  if (const auto* s = std::get_if<Selector>(&key.v)) return selector_repr(*s);
  return str_repr(std::get<Str>(key.v).view());
}

// The heap record behind a `counter` value. It carries nothing but the key: the numbers are worked
// out from the introspector at each read, so copies of a counter, or two counters built from equal
// keys, read alike.
struct CounterRecord : Record {
  static const RecordOps kOps;
  explicit CounterRecord(CounterKey k) noexcept : Record(&kOps), key(std::move(k)) {}
  CounterKey key;
};

// The cast is unchecked, so the record must be a `CounterRecord`. Code that holds an arbitrary
// value goes through `counter_of` instead, which gives null for other kinds.
const CounterKey& key_of(const Record& r) { return static_cast<const CounterRecord&>(r).key; }

}  // namespace

const RecordOps CounterRecord::kOps{
    .kind = "counter",
    .destroy = &destroy_record<CounterRecord>,
    .hash = [](const Record& r, HashSink& sink) {
      // The type id goes in before the key, so that a counter does not feed the same data as its
      // bare key would.
      sink.write_u64(record_type_id("counter"));
      key_hash(key_of(r), sink);
    },
    .repr = [](const Record& r) { return Str("counter(" + std::string(key_text(key_of(r)).view()) + ")"); },
    .equals = [](const Record& a, const Record& b) { return key_of(a) == key_of(b); },
    .type = [](const Record&) -> const TypeDescriptor* { return &kRealCounterType; },
};

namespace {

Value counter_value(CounterKey key) { return Value::dynamic(Rc<CounterRecord>::make(std::move(key))); }
// The pointer leads into the record held by `v`, so it is good for as long as that record lives.
// Null means the value is no counter.
const CounterKey* counter_of(const Value& v) {
  const CounterRecord* r = dynamic_as<CounterRecord>(v);
  return r ? &r->key : nullptr;
}

}  // namespace

Value counter_into_value(CounterKey key) { return counter_value(std::move(key)); }
const CounterKey* counter_key_of(const Value& value) noexcept { return counter_of(value); }
std::string counter_levels_error() {
  return "counter level is too large (at most " + std::to_string(kMaxCounterLevels) + ")";
}

// Adds `amount` at a level counted from 1 and drops the deeper levels. With (2, 3, 1), level 2 and
// amount 1 the result is (2, 4). If the state is too short, it is filled up with ones and `amount`
// plays no part: (2) stepped at level 3 gives (2, 1, 1). Level 0 is not allowed, as `level - 1`
// would wrap.
void counter_state_step(CounterState& state, std::size_t level, std::uint64_t amount) {
  if (state.size() >= level) {
    std::uint64_t& at = state[level - 1];
    // Saturates instead of wrapping: the remaining room is computed first, so the comparison
    // itself can't overflow. The addition has to come before the resize, while `at` surely refers
    // to a live element.
    at = amount > std::numeric_limits<std::uint64_t>::max() - at ? std::numeric_limits<std::uint64_t>::max()
                                                                   : at + amount;
    state.resize(level);
  }
  while (state.size() < level) state.push_back(1);
}

namespace {

// Counts are unsigned 64-bit, language integers signed. A number above 9223372036854775807 becomes
// a float, which may round it, rather than turning negative.
Value number_value(std::uint64_t n) {
  if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return Value::integer(static_cast<std::int64_t>(n));
  }
  return Value::float_(static_cast<double>(n));
}

// Each level becomes a positional argument of its own, so a state of (2, 4) calls a function as
// f(2, 4), not with one array. An empty state calls it without arguments.
Arguments args_from_numbers(const CounterState& numbers, Span span) {
  CowVec<ArgItem> items;
  for (std::uint64_t n : numbers) items.push_back(ArgItem{span, std::nullopt, number_value(n), span});
  return Arguments(span, std::move(items));
}

// An integer n means the one-level state (n) here, unlike in `apply_update`, where a bare integer
// is a level to step. An empty array is accepted and gives a state without levels, which readers
// of the first level must allow for.
StrResult<CounterState> counter_state_from_value(const Value& v) {
  if (v.is(Tag::Int)) {
    ZARVO_TRY(n, nonneg_int_from_value(v));
    return CounterState{n};
  }
  if (v.is(Tag::Array)) {
    // Checked before the items are converted, so an oversized array fails without building a state
    // from it.
    if (v.as_array().size() > kMaxCounterLevels) return fail(counter_levels_error());
    CounterState state;
    for (const Value& item : v.as_array()) {
      ZARVO_TRY(n, nonneg_int_from_value(item));
      state.push_back(n);
    }
    return state;
  }
  return fail(input_spec_error(InputSpec::of(kIntType) | InputSpec::of(kArrayType), v).view());
}

}  // namespace

// Gives an array even for a single level, so a counter at 3 reads as a one-item array.
// `counter_update_from_value` relies on this to mark a value as numbers to set.
Value counter_state_to_array(const CounterState& state) {
  Array out;
  for (std::uint64_t n : state) out.push_back(number_value(n));
  return Value::array(std::move(out));
}

// ---- numbering -------------------------------------------------------------------------------

SourceResult<Value> numbering_apply(const Numbering& numbering, const CounterState& numbers, Engine* engine,
                                    Context* context, Span span) {
  // A pattern is applied directly and needs neither engine nor context; only the function form
  // below runs document code, and its result may be a value of another type than a string.
  if (const auto* pattern = std::get_if<NumberingPattern>(&numbering.v)) {
    return Value::str(numbering_pattern_apply(*pattern, numbers));
  }
  const Function& func = std::get<Function>(numbering.v);
  // Errors point at the function where it has a place in the source; one with a detached span
  // falls back to the caller's span.
  return func_call(engine, context, func, args_from_numbers(numbers, func.span().is_detached() ? span : func.span()));
}

// ---- the sequence ----------------------------------------------------------------------------

namespace {

// Selects what moves the counter: the update elements with this key and, for a selector key, the
// counted elements themselves. `counter_sequence_fresh` and `entry_at` must both use this
// selector, because an entry's index in the sequence is the number of matches up to it.
Selector counter_selector(const CounterKey& key) {
  // The 0 is the id of the `key` field declared in `counter_update_elem`; the two must change
  // together, or the filter would test another field and updates would no longer be found.
  Selector updates = Selector::elem(CounterUpdateElem::kElem, CowVec<SelectorFilter>{SelectorFilter{0, key.into_value()}});
  if (const auto* s = std::get_if<Selector>(&key.v)) return Selector::any_of(CowVec<Selector>{updates, *s});
  return updates;
}

// The state right after one matching element. `page` is the physical page the state was brought up
// to, for page counters; for other keys it stays 1 and is not read.
struct SeqEntry {
  CounterState state;
  std::uint64_t page = 1;
};

// Three kinds of update: an integer is a level to step by one, a function maps the current numbers
// to new ones, and an array replaces the state. From (1, 2), the integer 2 gives (1, 3), while the
// array (5) gives (5). The state is assigned last in the latter two, so a failure leaves it as it
// was.
SourceResult<void> apply_update(CounterState& state, const Value& update, Engine* engine, Span span) {
  if (update.is(Tag::Int)) {
    // Elements step at their own level (a heading at its depth), which no argument bounded.
    if (update.as_int() < 1 || static_cast<std::uint64_t>(update.as_int()) > kMaxCounterLevels) {
      return std::unexpected(message_at_span(span, counter_levels_error()));
    }
    // The check above guarantees a level of at least 1, which `counter_state_step` needs, and
    // bounds how many ones it may append.
    counter_state_step(state, static_cast<std::size_t>(update.as_int()), 1);
    return {};
  }
  if (update.is(Tag::Func)) {
    const Function& func = update.as_func();
    // Update functions run with an empty context: they cannot ask where they are.
    const TrackedContext nothing{};
    Context context(nothing);
    // The result is read as a state, not as another update: a function that returns the integer 7
    // sets the counter to (7) and does not step level 7.
    ZARVO_TRY(result, func_call(engine, &context, func, args_from_numbers(state, func.span())));
    // A result of the wrong type is reported at the function rather than at the update element,
    // since that is where it has to be corrected.
    auto cast = counter_state_from_value(result);
    if (!cast) return std::unexpected(message_at_span(func.span(), cast.error().view()));
    state = std::move(*cast);
    return {};
  }
  auto set = counter_state_from_value(update);
  if (!set) return std::unexpected(message_at_span(span, set.error().view()));
  state = std::move(*set);
  return {};
}

// The update an element makes: its own through the capability, else a step of the top level.
std::optional<Value> element_update(const Content& element) {
  if (const auto* cap = content_capability<CounterUpdateCapability>(element)) {
    Value out;
    // A false answer means that the element matches the selector but leaves the counter alone.
    // This differs from having no capability at all, which steps the first level.
    if (!cap->update(element, out)) return std::nullopt;
    return out;
  }
  return Value::integer(1);
}

using Sequence = CowVec<SeqEntry>;

// Walks the matching elements in document order and keeps the state after each. Entry 0 is the
// state before any of them, so the sequence is not empty and entry i is the state after i matches.
// The first failing update fails the sequence for all readers, including those placed before it.
SourceResult<Sequence> counter_sequence_fresh(const CounterKey& key, Engine* engine) {
  const Tracked<Introspector> index = engine_introspector(engine);
  const bool page_key = std::holds_alternative<CounterKey::Page>(key.v);
  // Pages are counted from 1, as the first page exists before any update; everything else starts
  // at 0, so the first counted element brings it to 1.
  CounterState state{page_key ? 1u : 0u};
  Sequence seq{{state, 1}};
  std::uint64_t previous = 1;
  for (const Content& element : introspector_query(index, counter_selector(key))) {
    if (page_key) {
      // The pages passed since the previous element are counted before the element's own update.
      // If the first match is on page 4, the state goes from 1 to 4 and then the update applies:
      // one that sets (1) leaves (1) with page 4, and a later read on page 6 adds 2 and gives 3.
      const std::uint64_t page = introspector_page(index, *element.record()->location);
      if (page != previous) {
        counter_state_step(state, 1, page > previous ? page - previous : 0);
        previous = page;
      }
    }
    if (std::optional<Value> update = element_update(element)) ZARVO_TRY_VOID(apply_update(state, *update, engine, element.span()));
    // An entry is added even when the element made no update. Skipping it would shift later
    // entries against the match count by which `entry_at` looks them up.
    seq.push_back({state, previous});
  }
  return seq;
}

// The key of a counter's sequence: the variant, then the selector or the string's bytes (with
// an end mark, so that no string is the start of another's key).
Hash128 sequence_key(const CounterKey& key) {
  Hasher h;
  HashSinkFor<Hasher> sink(h);
  sink.write_u64(key.v.index());
  if (const auto* s = std::get_if<Selector>(&key.v)) selector_hash(*s, sink);
  if (const auto* s = std::get_if<Str>(&key.v)) {
    h.write(s->view().data(), s->view().size());
    h.write_u8(0xFF);
  }
  return h.finish();
}

// The size estimate handed to the memo with each sequence. A failed sequence has no entries to
// measure and is given a flat figure.
std::size_t sequence_bytes(const SourceResult<Sequence>& seq) {
  return seq ? seq->size() * sizeof(SeqEntry) + 64 : 256;
}

// One static cache serves all keys, told apart by `sequence_key`. Reading a counter at many places
// thus need not rerun its updates each time, which would make the work grow with the square of the
// number of places.
SourceResult<Sequence> counter_sequence(const CounterKey& key, Engine* engine) {
  static SequenceMemo<SourceResult<Sequence>> cache("counter_sequence", std::size_t{32} << 20, &sequence_bytes);
  // The lambda computes with the engine it is passed, not with the captured outer one, so that the
  // introspector reads go through the handle the memo supplies for that computation.
  return memoized_sequence(cache, sequence_key(key), engine,
                           [&](Engine* inner) { return counter_sequence_fresh(key, inner); });
}

// Clamped at 0, because the subtraction is unsigned: page 2 against an entry from page 5 would
// otherwise wrap to a huge step.
std::uint64_t page_gap(std::uint64_t later, std::uint64_t earlier) { return later > earlier ? later - earlier : 0; }

// Algorithm: the entry at the location, without the page step.
SourceResult<SeqEntry> entry_at(const CounterKey& key, Engine* engine, const Location& location,
                                const Sequence& seq) {
  // The `true` makes the range inclusive, so an update or counted element at the location itself
  // already shows in its own reading: a heading that displays its number sees the count with
  // itself in it.
  const Selector before = Selector::before(counter_selector(key), Selector::location(location), true);
  // The count is exactly the wanted index, since entry 0 stands for no matches: with two matches
  // up to the location, the answer is `seq[2]`. Asking for the count rather than the elements
  // records a single number, so the reader depends on nothing else about them.
  const std::size_t index = introspector_query_count(engine_introspector(engine), before);
  // The clamp keeps the index in range should the count exceed the sequence. `size() - 1` can't
  // wrap, as the sequence has at least its initial entry.
  return seq[std::min(index, seq.size() - 1)];
}

}  // namespace

// Finds the last entry up to the location and, for a page counter, adds the pages passed since
// then. The change is made to this call's own entry, not to the sequence.
SourceResult<CounterState> counter_at_location(const CounterKey& key, Engine* engine, const Location& location, Span) {
  ZARVO_TRY(seq, counter_sequence(key, engine));
  ZARVO_TRY(entry, entry_at(key, engine, location, seq));
  if (std::holds_alternative<CounterKey::Page>(key.v)) {
    const std::uint64_t page = introspector_page(engine_introspector(engine), location);
    // Runs with a gap of 0 too, and then still matters: stepping at level 1 cuts deeper levels and
    // fills an empty state with 1, so a page counter reads as exactly one number here.
    counter_state_step(entry.state, 1, page_gap(page, entry.page));
  }
  return entry.state;
}

namespace {

// Gives the first level here and at the end of the document, in that order. With no updates, page
// 2 of 5 gives (2, 5), which a two-number pattern can show together. Deeper levels are dropped.
SourceResult<CounterState> counter_both_at_location(const CounterKey& key, Engine* engine, const Location& location) {
  ZARVO_TRY(seq, counter_sequence(key, engine));
  ZARVO_TRY(entry, entry_at(key, engine, location, seq));
  SeqEntry last = seq.back();
  if (std::holds_alternative<CounterKey::Page>(key.v)) {
    const Tracked<Introspector> index = engine_introspector(engine);
    counter_state_step(entry.state, 1, page_gap(introspector_page(index, location), entry.page));
    counter_state_step(last.state, 1, page_gap(introspector_pages(index), last.page));
  }
  // An update may leave a state without levels, on which `front()` would be undefined; such a
  // state counts as 1.
  const std::uint64_t here = entry.state.empty() ? 1 : entry.state.front();
  const std::uint64_t end = last.state.empty() ? 1 : last.state.front();
  return CounterState{here, end};
}

// The state after the last match. A page counter goes on to the page count: if its last update set
// (1) on page 3 of a 10-page document, the result is (8).
SourceResult<CounterState> counter_final(const CounterKey& key, Engine* engine) {
  ZARVO_TRY(seq, counter_sequence(key, engine));
  SeqEntry last = seq.back();
  if (std::holds_alternative<CounterKey::Page>(key.v)) {
    counter_state_step(last.state, 1, page_gap(introspector_pages(engine_introspector(engine)), last.page));
  }
  return last.state;
}

// The numbering an automatic display uses: that of the counted headings, figures or equations
// when the styles set one, else "1.1".
Numbering auto_numbering(const CounterKey& key, const StyleChain* styles) {
  // Labels, strings, the page key and composite selectors have no element whose style could be
  // asked, so they use the fallback, as does a display without styles.
  if (const auto* s = std::get_if<Selector>(&key.v); s && styles) {
    if (const auto* elem = std::get_if<Selector::Elem>(&s->repr())) {
      const ElementDescriptor* e = elem->element;
      // The figure element is fetched through its library slot, while headings and equations are
      // compared by their descriptors directly.
      const bool numbered =
          e == &HeadingElem::kElem || e == &EquationElem::kElem || e == provided_element(kFigureElem);
      const ElementRoutines& r = e->routines;
      if (numbered && r.field_id && r.field_from_styles) {
        if (const std::optional<FieldId> id = r.field_id("numbering")) {
          // A numbering of none, or a value that does not convert to a numbering, falls through to
          // the default instead of failing: a counter can be displayed even if its elements are
          // unnumbered.
          if (std::optional<Value> set = r.field_from_styles(*id, *styles); set && !set->is(Tag::None)) {
            if (auto numbering = numbering_from_value(*set)) return std::move(*numbering);
          }
        }
      }
    }
  }
  // Dereferenced without a check, because the literal is a valid pattern; a replacement must be
  // one as well.
  return Numbering{*numbering_pattern_from_str("1.1")};
}

// Shared by `display_call`, when the location is known at once, and `show_display`, when it is
// known only on showing. The numbering is settled before the counter is read, so a bad numbering
// is reported ahead of errors from the updates.
SourceResult<Value> counter_display_value(const CounterKey& key, Engine* engine, const Location& location,
                                          const Value& numbering, bool both, const StyleChain* styles, Span span) {
  Numbering resolved = auto_numbering(key, styles);
  if (!numbering.is(Tag::Auto)) {
    auto cast = numbering_from_value(numbering);
    if (!cast) return error_at(span, cast.error().view());
    resolved = std::move(*cast);
  }
  CounterState numbers;
  if (both) {
    ZARVO_TRY(pair, counter_both_at_location(key, engine, location));
    numbers = std::move(pair);
  } else {
    ZARVO_TRY(at, counter_at_location(key, engine, location, span));
    numbers = std::move(at);
  }
  // A numbering function runs with the display's location and styles, so it may read the context
  // itself. Update functions, by contrast, get an empty one in `apply_update`.
  const TrackedContext known{location, styles};
  Context context(known);
  return numbering_apply(resolved, numbers, engine, &context, span);
}

}  // namespace

// For callers that have already settled on a numbering: it skips the automatic choice and the
// final value, and gives content ready to place instead of a raw value.
SourceResult<Content> counter_display_at_loc(const CounterKey& key, Engine* engine, const Location& location,
                                             const StyleChain& styles, const Numbering& numbering, Span span) {
  ZARVO_TRY(numbers, counter_at_location(key, engine, location, span));
  const TrackedContext known{location, &styles};
  Context context(known);
  ZARVO_TRY(value, numbering_apply(numbering, numbers, engine, &context, span));
  return value_display(value);
}

// ---- the elements ------------------------------------------------------------------------------

namespace counter_update_elem {
// `key` must keep id 0, which `counter_selector` uses in its filter.
inline constexpr RequiredField<&CounterUpdateElem::key> key{0};
inline constexpr InternalField<&CounterUpdateElem::update> update{1};
}  // namespace counter_update_elem
namespace counter_display_elem {
inline constexpr InternalField<&CounterDisplayElem::counter> counter{0};
inline constexpr InternalField<&CounterDisplayElem::numbering> numbering{1};
inline constexpr InternalField<&CounterDisplayElem::both> both{2};
}  // namespace counter_display_elem

namespace {

constexpr auto kUpdateDecl = element_decl<CounterUpdateElem>(field(counter_update_elem::key, "key", "The counter's key."),
                                                             field(counter_update_elem::update, "update", "The update."));
constexpr auto kDisplayDecl = element_decl<CounterDisplayElem>(
    field(counter_display_elem::counter, "counter", "The counter."),
    field(counter_display_elem::numbering, "numbering", "The numbering."),
    field(counter_display_elem::both, "both", "Whether to show the final value too."));

ParamList no_params() { return {}; }

// An update shows as empty content. Its effect comes from its place in the index, where
// `counter_sequence_fresh` finds it.
SourceResult<Content> show_nothing(Engine*, const Content&, const StyleChain&) { return content_empty(); }

SourceResult<Content> show_display(Engine* engine, const Content& element, const StyleChain& styles) {
  const CounterDisplayElem* e = content_to<CounterDisplayElem>(element);
  if (!e) content_kind_fault(element, CounterDisplayElem::kKey.key);
  const std::optional<Location>& location = element.record()->location;
  // Displays carry the locatable capability, so a missing location is a fault in layout, not an
  // error in the document, and is thrown rather than returned.
  if (!location) throw LayoutFault("a counter display is shown without a location");
  // The counter is dereferenced unchecked: elements of this kind are packed with a value from
  // `counter_value`, and `refusing` keeps documents from constructing one with something else.
  ZARVO_TRY(value, counter_display_value(*counter_of(e->counter), engine, *location, e->numbering, e->both, &styles,
                                         element.span()));
  return value_display(value);
}

// `content_to` is not checked, as this function belongs to the capability list of
// `CounterUpdateElem` alone. It returns true each time: an explicit update is not skipped.
bool own_update(const Content& element, Value& out) {
  out = content_to<CounterUpdateElem>(element)->update;
  return true;
}

constexpr ShowCapability kShowNothing{&show_nothing};
constexpr ShowCapability kShowDisplay{&show_display};
constexpr CounterUpdateCapability kOwnUpdate{&own_update};
constexpr LocatableCapability kLocatable{};
// All three matter: showing makes the element vanish from the output, the update capability
// supplies its stored update instead of the default step, and being locatable gets it into the
// index that queries read.
constexpr Capability kUpdateCaps[] = {{ShowCapability::kId, &kShowNothing},
                                      {CounterUpdateCapability::kId, &kOwnUpdate},
                                      {LocatableCapability::kId, &kLocatable}};
constexpr Capability kDisplayCaps[] = {{ShowCapability::kId, &kShowDisplay}, {LocatableCapability::kId, &kLocatable}};

// Swaps the constructor for one that refuses, so these elements come from the counter's methods
// and the helpers here, and their fields hold the types that the unchecked reads expect.
constexpr ElementRoutines refusing(ElementRoutines r) {
  r.construct = &refuse_manual_construct;
  return r;
}

}  // namespace

constinit const ElementDescriptor CounterUpdateElem::kElem{
    .name = "counter-update",
    .qualified_name = CounterUpdateElem::kKey.key,
    .title = "Counter Update",
    .docs = "Executes an update of a counter.",
    .capabilities = kUpdateCaps,
    .scope = Lazy(&scope_new),
    .routines = refusing(ElementGlue<kUpdateDecl>::kRoutines),
    .params = Lazy(&no_params),
};

constinit const ElementDescriptor CounterDisplayElem::kElem{
    .name = "counter-display",
    .qualified_name = CounterDisplayElem::kKey.key,
    .title = "Counter Display",
    .docs = "Executes a display of a counter.",
    .capabilities = kDisplayCaps,
    .scope = Lazy(&scope_new),
    .routines = refusing(ElementGlue<kDisplayDecl>::kRoutines),
    .params = Lazy(&no_params),
};

// Packs the page counter's display without computing anything; the number is resolved in
// `show_display`, once the element has a location.
Content page_number_display_content(const Numbering& numbering, bool both, Span span) {
  Content element = pack(CounterDisplayElem{counter_value(CounterKey{CounterKey::Page{}}), numbering.into_value(), both});
  element.set_span(span);
  return element;
}

// `logical` is both input and output: the page number before the frame's updates, then the number
// after them. Updates apply in visiting order: from 3, a step gives 4, and a function that doubles
// then gives 8. If one fails, the visit returns its error and `logical` keeps the effect of those
// before it.
SourceResult<void> page_counter_visit_frame(Engine& engine, const Frame& frame, std::uint64_t& logical) {
  const Value page_key = CounterKey{CounterKey::Page{}}.into_value();
  return frame_visit_elems(frame, [&](const Content& element) -> SourceResult<void> {
    const CounterUpdateElem* update = content_to<CounterUpdateElem>(element);
    // Updates of other counters share this element kind and are passed over; the comparison uses
    // the same value form of the key that `update_content` stores.
    if (!update || !value_equal(update->key, page_key)) return {};
    // The page counter has one level: the update applies to it, and its first level is the
    // new number (an update that leaves no level restarts at 1).
    CounterState state{logical};
    ZARVO_TRY_VOID(apply_update(state, update->update, &engine, element.span()));
    logical = state.empty() ? 1 : state[0];
    return {};
  });
}

// ---- the type and its methods --------------------------------------------------------------------

namespace {

// Strings identify a counter by name and are not parsed as selectors. Labels, functions,
// locations, selectors and regexes all end up as selector keys, except the page element.
StrResult<CounterKey> counter_key_from_value(Value v) {
  if (v.is(Tag::Str) || v.is(Tag::Symbol)) {
    ZARVO_TRY(s, str_from_value(std::move(v)));
    return CounterKey{s};
  }
  if (v.is(Tag::Label)) return CounterKey{Selector::label(v.as_label())};
  if (v.is(Tag::Func) || v.is(Tag::Type)) {
    ZARVO_TRY(element, element_func_from_value(v));
    // Must be tested before the general selector case below, which would otherwise make a key that
    // counts page elements instead of the page counter. A function that is no element function has
    // already failed on the line above.
    if (element == &PageElem::kElem) return CounterKey{CounterKey::Page{}};
  }
  if (v.is(Tag::Func) || v.is(Tag::Type) || location_of(v) || selector_of(v) || value_is_regex(v)) {
    ZARVO_TRY(s, locatable_selector_from_value(std::move(v)));
    return CounterKey{std::move(s)};
  }
  return fail(input_spec_error(InputSpec::of(kStrType) | InputSpec::of(kLabelType) | InputSpec::of(kFuncType) |
                                   InputSpec::of(kLocationType) | InputSpec::of(kSelectorType),
                               v)
                  .view());
}

StrResult<CounterKey> self_key(Value v) {
  if (const CounterKey* k = counter_of(v)) return *k;
  return fail(input_spec_error(InputSpec::of(kRealCounterType), v).view());
}

SourceResult<Value> construct_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(key, args_expect(args, "key", counter_key_from_value));
  ZARVO_TRY_VOID(args_finish_moved(args));
  return counter_value(std::move(key));
}

// Leftover arguments are rejected before the context is looked at, so a misspelled argument is
// reported even where no location is known.
SourceResult<Value> get_call(Engine* engine, Context* context, Arguments& args) {
  ZARVO_TRY(key, args_expect(args, "self", self_key));
  ZARVO_TRY_VOID(args_finish_moved(args));
  ZARVO_TRY(location, context_location_at(context, args.span));
  ZARVO_TRY(state, counter_at_location(key, engine, location, args.span));
  return counter_state_to_array(state);
}

SourceResult<Value> at_call(Engine* engine, Context* context, Arguments& args) {
  ZARVO_TRY(key, args_expect(args, "self", self_key));
  ZARVO_TRY(selector, args_expect(args, "selector", locatable_selector_from_value));
  ZARVO_TRY_VOID(args_finish_moved(args));
  // The counter is read at one place, so the selector must resolve to a single location; anything
  // else returns its error before the sequence is computed.
  ZARVO_TRY(location, selector_resolve_unique(selector, engine, context, args.span));
  ZARVO_TRY(state, counter_at_location(key, engine, location, args.span));
  return counter_state_to_array(state);
}

StrResult<std::optional<Location>> optional_location(Value v) {
  if (v.is(Tag::None)) return std::optional<Location>();
  if (const Location* l = location_of(v)) return std::optional<Location>(*l);
  return fail(input_spec_error(InputSpec::of(kLocationType) | InputSpec::of(kNoneType), v).view());
}

SourceResult<Value> final_call(Engine* engine, Context* context, Arguments& args) {
  ZARVO_TRY(key, args_expect(args, "self", self_key));
  // There are two layers of optional: the outer is empty when no argument was given, the inner
  // when none was passed. Both lead to the context check.
  ZARVO_TRY(location, args_eat(args, optional_location));
  ZARVO_TRY_VOID(args_finish_moved(args));
  // A location only waives the need for a known context.
  if (!location || !*location) ZARVO_TRY_VOID(context_location_at(context, args.span));
  ZARVO_TRY(state, counter_final(key, engine));
  return counter_state_to_array(state);
}

// Validates the numbering while the argument is read, then turns it back into a value, the form
// that `CounterDisplayElem` stores and `counter_display_value` reads again.
StrResult<Value> numbering_or_auto(Value v) {
  if (v.is(Tag::Auto)) return v;
  ZARVO_TRY(n, numbering_from_value(v));
  return n.into_value();
}

SourceResult<Value> display_call(Engine* engine, Context* context, Arguments& args) {
  ZARVO_TRY(key, args_expect(args, "self", self_key));
  ZARVO_TRY(numbering, args_eat(args, numbering_or_auto));
  ZARVO_TRY(both, args_named(args, "both", bool_from_value));
  ZARVO_TRY_VOID(args_finish_moved(args));
  const Value numbering_value = numbering.value_or(Value::auto_());
  auto location = context_location(context);
  // Without a known location there is no number yet, so the call gives an element that resolves
  // itself when shown. With one, it gives the numbering's result directly, which need not be
  // content.
  if (!location) {
    Content element = pack(CounterDisplayElem{counter_value(key), numbering_value, both.value_or(false)});
    element.set_span(args.span);
    return Value::content(std::move(element));
  }
  auto styles = context_styles(context);
  return counter_display_value(key, engine, *location, numbering_value, both.value_or(false),
                               styles ? *styles : nullptr, args.span);
}

// Both `step` and `update` end here. They change no state when called: the returned content takes
// effect where it is placed in the document, and has none if it is not placed.
Value update_content(const CounterKey& key, Value update, Span span) {
  Content element = pack(CounterUpdateElem{key.into_value(), std::move(update)});
  element.set_span(span);
  return Value::content(std::move(element));
}

// Rejects an excessive level at the argument. `apply_update` checks again, because levels from
// other elements' capabilities do not pass through here.
StrResult<PositiveInt> counter_level_from_value(Value v) {
  ZARVO_TRY(level, positive_int_from_value(std::move(v)));
  if (static_cast<std::uint64_t>(level.v) > kMaxCounterLevels) return fail(counter_levels_error());
  return level;
}

SourceResult<Value> step_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(key, args_expect(args, "self", self_key));
  ZARVO_TRY(level, args_named(args, "level", counter_level_from_value));
  ZARVO_TRY_VOID(args_finish_moved(args));
  // The stored integer is the level, not an amount: `step(level: 2)` stores 2 and takes (1, 3) to
  // (1, 4).
  return update_content(key, Value::integer(level ? level->v : 1), args.span);
}

StrResult<Value> counter_update_from_value(Value v) {
  if (v.is(Tag::Int) || v.is(Tag::Array)) {
    ZARVO_TRY(state, counter_state_from_value(v));
    // An integer is rewritten as a one-item array, because `apply_update` takes a bare integer for
    // a level. `update(5)` therefore stores (5) and sets the counter to 5; stored as 5, it would
    // step the fifth level.
    return counter_state_to_array(state);
  }
  if (v.is(Tag::Func) || v.is(Tag::Type)) {
    ZARVO_TRY(f, func_from_value(std::move(v)));
    return Value::func(std::move(f));
  }
  return fail(input_spec_error(InputSpec::of(kIntType) | InputSpec::of(kArrayType) | InputSpec::of(kFuncType), v).view());
}

SourceResult<Value> update_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(key, args_expect(args, "self", self_key));
  ZARVO_TRY(update, args_expect(args, "update", counter_update_from_value));
  ZARVO_TRY_VOID(args_finish_moved(args));
  return update_content(key, std::move(update), args.span);
}

ParamSpec self_param() { return param_self(kRealCounterType); }
// Describes the types that `counter_key_from_value` accepts. The call does its own parsing, so a
// type added there has to be added here as well.
ParamList construct_params() {
  return param_list({param_positional("key", "The key that identifies this counter.",
                                      InputSpec::of(kStrType) | InputSpec::of(kLabelType) | InputSpec::of(kFuncType) |
                                          InputSpec::of(kLocationType) | InputSpec::of(kSelectorType))});
}
ParamList self_params() { return param_list({self_param()}); }
ParamList at_params() {
  return param_list({self_param(), param_positional("selector", "The place at which the counter's value should be retrieved.",
                                                    locatable_selector_input())});
}
ParamList final_params() {
  return param_list({self_param(),
                     param_optional("location",
                                    "_Compatibility:_ This argument only exists for compatibility with\n"
                                    "Zarvo 0.10 and lower and shouldn't be used anymore.",
                                    InputSpec::of(kLocationType) | InputSpec::of(kNoneType), &Value::none)});
}
ParamList display_params() {
  return param_list({self_param(),
                     param_positional("numbering", "A numbering pattern or a function.",
                                      InputSpec::of(kAutoType) | InputSpec::of(kStrType) | InputSpec::of(kFuncType)),
                     param_named("both", "Whether to display the final value as well.", InputSpec::of(kBoolType),
                                 [] { return Value::boolean(false); })});
}
// The default of 1 repeats the fallback in `step_call`, which does not read it from here; change
// both together.
ParamList step_params() {
  return param_list({self_param(), param_named("level", "The depth at which to step the counter.",
                                               InputSpec::of(kIntType), [] { return Value::integer(1); })});
}
ParamList update_params() {
  return param_list({self_param(), param_positional("update", "The numbers, or a function of the current ones.",
                                                    InputSpec::of(kIntType) | InputSpec::of(kArrayType) |
                                                        InputSpec::of(kFuncType))});
}
InputSpec returns_any_spec() { return InputSpec::any(); }
// What a read gives: one number or, for a counter of several levels, all of them.
InputSpec returns_numbers_spec() { return InputSpec::of(kIntType) | InputSpec::of(kArrayType); }

// `fcontextual`: the method reads the context it is called in (the reading ones do).
#define COUNTER_METHOD(ident, fcall, fname, ftitle, fdocs, fparams, freturns, fcontextual) \
  const FuncDescriptor ident{.call = fcall,                                                \
                             .name = fname,                                                \
                             .qualified_name = "counter." fname,                           \
                             .title = ftitle,                                              \
                             .docs = fdocs,                                                \
                             .scope = Lazy(&scope_new),                                    \
                             .params = Lazy(&fparams),                                     \
                             .returns = Lazy(&freturns),                                   \
                             .contextual = fcontextual};

// The four methods that read are contextual, since their result depends on where they are called
// or on the finished layout. `step` and `update` ignore engine and context and build content, so
// they can be called anywhere.
COUNTER_METHOD(kGet, &get_call, "get", "Get", "Retrieves the value of the counter at the current location.", self_params,
               returns_numbers_spec, true)
COUNTER_METHOD(kAt, &at_call, "at", "At", "Retrieves the value of the counter at the given location.", at_params,
               returns_numbers_spec, true)
COUNTER_METHOD(kFinal, &final_call, "final", "Final",
               "Retrieves the value of the counter at the end of the document. Always\nreturns an array of integers, "
               "even if the counter has just one number.",
               final_params, returns_numbers_spec, true)
COUNTER_METHOD(kDisplay, &display_call, "display", "Display", "Displays the current value of the counter.", display_params,
               returns_any_spec, true)
COUNTER_METHOD(kStep, &step_call, "step", "Step", "Increases the value of the counter by one.", step_params,
               returns_any_spec, false)
COUNTER_METHOD(kUpdate, &update_call, "update", "Update", "Updates the value of the counter.", update_params,
               returns_any_spec, false)
#undef COUNTER_METHOD

const FuncDescriptor kConstruct{.call = &construct_call,
                                .name = "counter",
                                .qualified_name = "counter",
                                .title = "Construct",
                                .docs = "Create a new counter identified by a key.",
                                .scope = Lazy(&scope_new),
                                .params = Lazy(&construct_params),
                                .returns = Lazy(&returns_any_spec)};

// A method is reachable from documents once it is in this list; a descriptor defined above but
// left out here would go unnoticed.
Scope counter_scope() {
  Scope scope = scope_new_marked();
  for (const FuncDescriptor* f : {&kGet, &kDisplay, &kAt, &kFinal, &kStep, &kUpdate}) scope_define_func(scope, *f);
  return scope;
}

}  // namespace

// The unary plus turns the captureless lambda into a plain function pointer, the same form that
// `scope` receives with `&counter_scope`.
const TypeDescriptor kRealCounterType{.name = "counter",
                                      .long_name = "counter",
                                      .title = "Counter",
                                      .docs = "Counts through pages, elements, and more.",
                                      .constructor = Lazy(+[]() -> const FuncDescriptor* { return &kConstruct; }),
                                      .scope = Lazy(&counter_scope)};

}  // namespace zarvo
