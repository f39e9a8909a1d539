#pragma once

// The table harness of the evaluation tests: a text evaluated in a mode, its value's repr or
// its first error with the source text under the error's span.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "zarvo/eval/eval.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/math/math_elems.h"
#include "zarvo/syntax/file_id.h"

namespace zarvo::eval_test {

// The formula elements are the math module's, which fills their places before the first library
// is built.
inline const bool kMathInstalled = (install_math_markup_elements(), true);

inline FileId test_file() {
  static const FileId id = *syntax::file_id_new(std::nullopt, syntax::project_path_new("/eval-test.zvo"));
  return id;
}

struct Outcome {
  bool ok = false;
  std::string repr;     // of the value
  std::string message;  // of the first error
  std::string under;    // the text under the first error's span
  std::string hints;    // of the first error, joined by " | "
  std::size_t errors = 0;
};

inline Outcome run(std::string_view text, EvalMode mode = EvalMode::Code) {
  Route root;
  Engine engine{nullptr, &root};
  auto r = eval_string(engine, text, mode, nullptr, Span::detached(), test_file());
  Outcome out;
  if (r) {
    out.ok = true;
    out.repr = value_repr(*r).str();
    return out;
  }
  const Diagnostic& d = r.error()[0];
  out.message = d.message.str();
  out.errors = r.error().size();
  for (const Str& hint : d.hints) out.hints += (out.hints.empty() ? "" : " | ") + hint.str();
  if (auto range = text_span_range(text, mode, test_file(), d.span))
    out.under = std::string(text.substr(range->start, range->end - range->start));
  return out;
}

struct Case {
  std::string_view source;
  std::string_view expected;  // the repr, or the error message
  std::string_view under = {};  // for errors: the text under the span
  std::string_view hints = {};  // for errors, when given: the hints, joined by " | "
};

inline void check(const Case& c, EvalMode mode) {
  SCOPED_TRACE(std::string(c.source));
  const Outcome o = run(c.source, mode);
  if (c.under.empty() && o.ok) {
    EXPECT_EQ(o.repr, c.expected);
  } else if (c.under.empty()) {
    ADD_FAILURE() << "failed: " << o.message << " at `" << o.under << "`";
  } else {
    ASSERT_FALSE(o.ok) << "gave " << o.repr;
    EXPECT_EQ(o.message, c.expected);
    EXPECT_EQ(o.under, c.under);
    if (!c.hints.empty()) {
      EXPECT_EQ(o.hints, c.hints);
    }
  }
}

inline void check_each(EvalMode mode, std::initializer_list<Case> cases) {
  for (const Case& c : cases) check(c, mode);
}

}  // namespace zarvo::eval_test
