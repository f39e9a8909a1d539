#pragma once

// States: a value that changes along the laid-out document where `state-update` elements are
// placed, read from the index of the previous layout attempt.

#include "zarvo/foundations/element_fields.h"

namespace zarvo {

struct Engine;

extern const TypeDescriptor kRealStateType;

// The value of a state (a `state` value) at the location, the update there included.
SourceResult<Value> state_at_location(const Value& state, Engine* engine, const Location& location);

struct StateUpdateElem {
  static constexpr ElementKey kKey = element_key("state-update");
  static const ElementDescriptor kElem;
  Str key;
  Value update;  // a function (applied to the value), or the new value
};

struct StateDisplayElem {
  static constexpr ElementKey kKey = element_key("state-display");
  static const ElementDescriptor kElem;
  Value state;
  Value func;  // none: the value itself is shown
};

}  // namespace zarvo
