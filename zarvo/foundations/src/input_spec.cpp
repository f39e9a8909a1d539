/*
 * Describes which inputs a parameter accepts and words the message for a value that does not fit.
 * A spec is a list of alternatives plus a flag telling whether it came from a union. The factories
 * each make a single alternative, `input_spec_union` joins specs into one flat list, and
 * `input_spec_error` turns that list into text.
 */
#include "zarvo/foundations/input_spec.h"

#include <string>
#include <vector>

#include "zarvo/foundations/descriptors.h"
#include "zarvo/foundations/ops.h"
#include "zarvo/foundations/repr.h"

namespace zarvo {

InputSpec InputSpec::any() {
  InputSpec s;
  s.alts.push_back(InputAlt{.kind = InputAlt::Kind::Any});
  return s;
}

// Keeps the address of the descriptor, so the descriptor must outlive the spec.
InputSpec InputSpec::of(const TypeDescriptor& type) {
  InputSpec s;
  s.alts.push_back(InputAlt{.kind = InputAlt::Kind::Type, .type = &type});
  return s;
}

InputSpec InputSpec::value(Value v, std::string_view docs) {
  InputSpec s;
  s.alts.push_back(InputAlt{.kind = InputAlt::Kind::Value, .value = std::move(v), .docs = docs});
  return s;
}

bool input_alt_equal(const InputAlt& a, const InputAlt& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case InputAlt::Kind::Any: return true;
    // Compared by address: a type counts as the same only if both sides point at one descriptor
    // object.
    case InputAlt::Kind::Type: return a.type == b.type;
    case InputAlt::Kind::Value: return a.docs == b.docs && value_equal(a.value, b.value);
  }
  return false;
}

namespace {

bool holds_alt(const InputSpec& spec, const InputAlt& alt) {
  for (const InputAlt& have : spec.alts) {
    if (input_alt_equal(have, alt)) return true;
  }
  return false;
}

}  // namespace

// The flag decides whether duplicates are dropped. `int | int` keeps both entries, as neither side
// is a union yet, but joining a further `int` adds nothing.
InputSpec input_spec_union(InputSpec a, const InputSpec& b) {
  if (!a.is_union && !b.is_union) {
    // Two single descriptions are joined without comparing them.
    a.alts.append_range(b.alts.begin(), b.alts.end());
    a.is_union = true;
    return a;
  }
  if (!a.is_union) {
    // A single left operand goes in front of the right union's alternatives.
    InputSpec out = b;
    // A spec that is not a union holds at most one alternative, so looking at the front is enough;
    // an empty one adds nothing.
    if (!a.alts.empty() && !holds_alt(out, a.alts.front())) out.alts.insert(0, a.alts.front());
    return out;
  }
  for (const InputAlt& alt : b.alts) {
    if (!holds_alt(a, alt)) a.alts.push_back(alt);
  }
  return a;
}

Str input_spec_error(const InputSpec& spec, const Value& found) {
  std::vector<std::string> parts;
  bool has_length = false;
  bool value_of_found_type = false;
  for (const InputAlt& alt : spec.alts) {
    switch (alt.kind) {
      case InputAlt::Kind::Any: parts.emplace_back("anything"); break;
      case InputAlt::Kind::Type:
        parts.emplace_back(alt.type->long_name);
        has_length = has_length || alt.type == &kLengthType;
        break;
      case InputAlt::Kind::Value:
        parts.push_back(value_repr(alt.value).str());
        // When an expected value has the type of the found one, naming that type would not explain
        // the mismatch, so the "found" part is left out.
        value_of_found_type = value_of_found_type || &value_type(alt.value) == &value_type(found);
        break;
    }
  }
  std::string msg = "expected " + (parts.empty() ? std::string("nothing") : join_with_conjunction(parts, "or"));
  if (value_of_found_type) return Str(msg);
  msg += ", found ";
  msg += value_type(found).long_name;
  // An integer 12 where a length is accepted ends the message with "did you mean 12pt?".
  if (found.is(Tag::Int) && has_length) {
    msg += ": a length needs a unit - did you mean " + std::to_string(found.as_int()) + "pt?";
  }
  return Str(msg);
}

}  // namespace zarvo
