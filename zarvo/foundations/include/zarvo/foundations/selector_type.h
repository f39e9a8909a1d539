#pragma once

// Selectors as values of the language (the `selector` type, its constructor and its combining
// methods), the conversions that make a selector from a value, and the checks that show rules
// and queries put on them.

#include <optional>
#include <span>

#include "zarvo/foundations/cast_traits.h"
#include "zarvo/foundations/selector.h"

namespace zarvo {

extern const TypeDescriptor kSelectorType;

struct SelectorRecord : Record {
  static const RecordOps kOps;
  static const TypeDescriptor& type() noexcept { return kSelectorType; }
  explicit SelectorRecord(Selector s) noexcept : Record(&kOps), selector(std::move(s)) {}

  Selector selector;
};

Value selector_into_value(Selector selector);
// The selector of a selector value, else null.
const Selector* selector_of(const Value& v) noexcept;

// An element function (a type stands for its constructor, which is no element), a label, a
// text (matched literally; not empty), a regex (not empty, not matching the empty text), a
// location or a selector. Anything else: the mismatch naming function, label, string, regex,
// location and selector.
StrResult<Selector> selector_from_value(Value v);
InputSpec selector_input();

// The selector in front of a show rule's colon: anything `selector_from_value` takes that a
// show rule can handle ("this selector cannot be used with show" otherwise).
StrResult<Selector> showable_selector_from_value(Value v);
// Element and label selectors, a regex at the top only, `or` and `and` of such; never a
// location, a capability, `before` or `after`.
StrResult<void> validate_showable_selector(const Selector& selector, bool nested = false);

// A selector whose matches receive locations: "{name} is not locatable", "text is not
// locatable", "capability is not locatable".
StrResult<void> validate_locatable_selector(const Selector& selector);
// A label, element function, location or selector, checked to be locatable.
StrResult<Selector> locatable_selector_from_value(Value v);
InputSpec locatable_selector_input();

// The answer to a query for an `and` selector: the elements of the walked result list (in its
// document order) that every other member's result list contains. `contains` searches one list
// for one element (the introspector's binary search by document position).
class AndQueryFilter {
 public:
  using Contains = bool (*)(const void* introspector, std::span<const Content> list, const Content& element);
  AndQueryFilter(std::span<const Content> walked, std::span<const std::span<const Content>> others,
                 const void* introspector, Contains contains) noexcept
      : walked_(walked), others_(others), introspector_(introspector), contains_(contains) {}

  std::optional<Content> next();

 private:
  std::span<const Content> walked_;
  std::span<const std::span<const Content>> others_;
  const void* introspector_;
  Contains contains_;
  std::size_t pos_ = 0;
};

template <>
struct CastTraits<Selector> {
  static bool castable(const Value& v) noexcept;
  static StrResult<Selector> convert(Value v) { return selector_from_value(std::move(v)); }
  static InputSpec input() { return selector_input(); }
};

}  // namespace zarvo
