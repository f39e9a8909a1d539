#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "zarvo/foundations/content.h"
#include "zarvo/foundations/descriptors.h"
#include "zarvo/foundations/field.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/foundations/scope.h"
#include "zarvo/foundations/scope_stack.h"

namespace zarvo::test {

inline Value I(std::int64_t i) { return Value::integer(i); }
inline Value F(double f) { return Value::float_(f); }
inline Value S(std::string_view s) { return Value::str(Str(s)); }
inline Value B(bool b) { return Value::boolean(b); }
inline Value Pt(double v) { return Value::length(Length::points(v)); }
inline Value Arr(std::initializer_list<Value> items) { return Value::array(Array(items)); }

// The spans the calls below give: the argument list, each value and each whole item.
inline constexpr std::uint64_t kCallSpan = 100;
// The span of function values that tests hand to built-ins as callbacks.
inline constexpr std::uint64_t kFuncSpan = 150;
inline Span value_span(std::size_t i) { return Span::from_raw(200 + i); }
inline Span item_span(std::size_t i) { return Span::from_raw(300 + i); }

struct Named {
  std::string name;
  Value value;
};

inline Arguments make_args(std::vector<Value> positional, std::vector<Named> named = {}) {
  Arguments args(Span::from_raw(kCallSpan));
  std::size_t i = 0;
  for (Value& v : positional) {
    args.items.push_back(ArgItem{item_span(i), std::nullopt, std::move(v), value_span(i)});
    ++i;
  }
  for (Named& n : named) {
    args.items.push_back(ArgItem{item_span(i), Str(n.name), std::move(n.value), value_span(i)});
    ++i;
  }
  return args;
}

inline SourceResult<Value> call(const Value& func, std::vector<Value> positional, std::vector<Named> named = {}) {
  const FuncDescriptor* desc = func.as_func().native_desc();
  Arguments args = make_args(std::move(positional), std::move(named));
  return desc->call(nullptr, nullptr, args);
}

inline Value member(const Value& scope_holder, std::string_view name) {
  auto v = value_field(scope_holder, name);
  EXPECT_TRUE(v.has_value()) << name;
  return v ? *v : Value();
}

// "repr" of a success, or "error: message @span" of a failure.
inline std::string outcome(const SourceResult<Value>& r) {
  if (r) return value_repr(*r).str();
  std::string out = "error: " + r.error().front().message.str();
  const std::uint64_t span = r.error().front().span.raw();
  if (span == kCallSpan) {
    out += " @call";
  } else if (span == kFuncSpan) {
    out += " @fn";
  } else if (span >= 200 && span < 300) {
    out += " @arg" + std::to_string(span - 200);
  } else if (span >= 300 && span < 400) {
    out += " @item" + std::to_string(span - 300);
  } else if (span == Span::kDetached) {
    out += " @detached";
  }
  return out;
}

// The repr of what an element's constructor makes of the arguments ("left over: N" when it
// leaves some), or the outcome of its failure.
inline std::string construct_repr(const ElementDescriptor& e, std::vector<Value> positional, std::vector<Named> named = {}) {
  Arguments args = make_args(std::move(positional), std::move(named));
  auto c = e.routines.construct(nullptr, args);
  if (!c) return outcome(std::unexpected(std::move(c.error())));
  if (!args.items.empty()) return "left over: " + std::to_string(args.items.size());
  return content_repr(*c).str();
}

struct ConstructCase {
  const ElementDescriptor* elem;
  std::vector<Value> positional;
  std::vector<Named> named;
  std::string expected;
};

// `shown` turns the repr into what the cases expect (for example, joined onto one line).
inline void check_constructs(const std::vector<ConstructCase>& cases, std::string (*shown)(std::string_view) = nullptr) {
  for (const ConstructCase& c : cases) {
    SCOPED_TRACE(c.expected);
    const std::string made = construct_repr(*c.elem, c.positional, c.named);
    EXPECT_EQ(shown ? shown(made) : made, c.expected);
  }
}

// A scope lookup as its value's repr, or "error: MESSAGE" with the hints after " | ".
inline std::string lookup_outcome(const HintedResult<const Value*>& r) {
  if (!r) {
    std::string out = "error: " + r.error().message.str();
    for (const Str& h : r.error().hints) out += " | " + h.str();
    return out;
  }
  return value_repr(**r).str();
}

// Assigning to a name through the stack: "ok", or "error: MESSAGE".
inline std::string assign_outcome(ScopeStack& stack, std::string_view name, Value v) {
  auto r = stack.get_mut(name);
  if (!r) return "error: " + r.error().message.str();
  **r = std::move(v);
  return "ok";
}

}  // namespace zarvo::test
