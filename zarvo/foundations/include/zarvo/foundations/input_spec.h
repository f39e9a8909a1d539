#pragma once

// What a cast or a parameter accepts: any value, a type, a specific value with its
// documentation, or an ordered union of these. It is the source of the type-mismatch texts
// ("expected integer or float, found string").

#include <string_view>

#include "zarvo/foundations/value.h"
#include "zarvo/utils/cow_vec.h"

namespace zarvo {

struct TypeDescriptor;

struct InputAlt {
  enum class Kind : std::uint8_t { Any, Type, Value };
  Kind kind = Kind::Any;
  const TypeDescriptor* type = nullptr;
  Value value{};
  std::string_view docs{};
};

// One alternative, or a union of alternatives (unions are kept flat). An empty union accepts
// nothing.
struct InputSpec {
  CowVec<InputAlt> alts{};
  bool is_union = false;

  static InputSpec any();
  static InputSpec of(const TypeDescriptor& type);
  static InputSpec value(Value v, std::string_view docs);
  static InputSpec never() { return {.alts = {}, .is_union = true}; }
};

// Same form and same content; fixed values also need the same documentation text.
bool input_alt_equal(const InputAlt& a, const InputAlt& b);

// Joins two descriptions into a union, keeping their order: a union gains the other side's
// alternatives that it lacks (a single left operand goes in front of a right union); two
// single descriptions always give a union of both, equal or not.
InputSpec input_spec_union(InputSpec a, const InputSpec& b);
inline InputSpec operator|(InputSpec a, const InputSpec& b) { return input_spec_union(std::move(a), b); }

// Calls `visit` with every alternative, in order.
template <class F>
void input_spec_walk(const InputSpec& spec, F&& visit) {
  for (const InputAlt& alt : spec.alts) visit(alt);
}

// "expected A, B, or C, found T" (with the found part left out when an accepted fixed value
// has the found value's type, and the unit hint for an integer where a length is accepted).
Str input_spec_error(const InputSpec& spec, const Value& found);

}  // namespace zarvo
