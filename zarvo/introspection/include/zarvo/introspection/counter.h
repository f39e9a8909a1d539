#pragma once

// Counters: a count along the laid-out document of the pages, of the elements a selector
// matches, or of a custom key that only explicit updates change. A counter has no value of its
// own: its states along the document come from the index of the previous layout attempt.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "zarvo/foundations/context.h"
#include "zarvo/foundations/element_fields.h"
#include "zarvo/foundations/numbering.h"
#include "zarvo/foundations/selector.h"

namespace zarvo {

struct Engine;
class Frame;

// What a counter counts, in its fixed variant order.
struct CounterKey {
  struct Page {};
  std::variant<Page, Selector, Str> v;

  // The key as a value: the `page` function, the selector, or the string.
  Value into_value() const;
  bool operator==(const CounterKey& other) const;
};

// The levels of a counter, the top level first.
using CounterState = std::vector<std::uint64_t>;
// The deepest level a counter may have: steps, updates and the states that functions return
// beyond it fail with "counter level is too large (at most 256)", so that no document makes a
// counter allocate without bound.
inline constexpr std::size_t kMaxCounterLevels = 256;
std::string counter_levels_error();

// Steps the level (1 is the top) by the amount, saturating, drops the deeper levels and fills
// missing levels with 1.
void counter_state_step(CounterState& state, std::size_t level, std::uint64_t amount);
// One level per item: integers up to the largest signed one, floats above it.
Value counter_state_to_array(const CounterState& state);

extern const TypeDescriptor kRealCounterType;
// The `counter` value of a key, and the key of a `counter` value (null for another value).
Value counter_into_value(CounterKey key);
const CounterKey* counter_key_of(const Value& value) noexcept;

// The counter's state at the location (the element there included); the page counter always
// reads one level.
SourceResult<CounterState> counter_at_location(const CounterKey& key, Engine* engine, const Location& location,
                                               Span span);
// The number of an element shown at its own location, as headings, figures and footnotes show
// theirs.
SourceResult<Content> counter_display_at_loc(const CounterKey& key, Engine* engine, const Location& location,
                                             const StyleChain& styles, const Numbering& numbering, Span span);
// A numbering applied to numbers: a pattern gives a string, a function is called with them.
SourceResult<Value> numbering_apply(const Numbering& numbering, const CounterState& numbers, Engine* engine,
                                    Context* context, Span span);

// The content that shows the page counter where it is laid out (page numbers of marginals).
Content page_number_display_content(const Numbering& numbering, bool both, Span span);
// Applies the page counter updates among the frame's located elements to a page's logical
// number: a set takes its first number, a step of the top level adds one (saturating), a
// function is called with the number and gives the new one.
SourceResult<void> page_counter_visit_frame(Engine& engine, const Frame& frame, std::uint64_t& logical);

// The `counter-update` element: one explicit update of a counter, shown as nothing.
struct CounterUpdateElem {
  static constexpr ElementKey kKey = element_key("counter-update");
  static const ElementDescriptor kElem;
  Value key;     // the key as a value
  Value update;  // an array (set), an integer (step that level) or a function
};
// The `counter-display` element: a counter shown where it is laid out.
struct CounterDisplayElem {
  static constexpr ElementKey kKey = element_key("counter-display");
  static const ElementDescriptor kElem;
  Value counter;    // the counter
  Value numbering;  // auto or a numbering
  bool both = false;
};

// How an element changes the counters that count it: an update, or none (a counter then
// takes no step for it).
struct CounterUpdateCapability {
  static constexpr CapabilityId kId = capability_id("CounterUpdateCapability");
  // Writes the update as a `counter-update` element holds it; false: no update.
  bool (*update)(const Content& element, Value& out);
};

}  // namespace zarvo
