// Faults that fuzzing the evaluator found, kept fixed.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>

#include "zarvo/eval/eval.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/syntax/file_id.h"

namespace zarvo {
namespace {

using Clock = std::chrono::steady_clock;

FileId test_file() {
  static const FileId id = *syntax::file_id_new(std::nullopt, syntax::project_path_new("/fuzz-regressions.zvo"));
  return id;
}

// The value's repr, or the first error's message.
std::string run(std::string_view text, std::optional<Clock::time_point> deadline) {
  Route root;
  Engine engine{nullptr, &root};
  engine.deadline = deadline;
  auto r = eval_string(engine, text, EvalMode::Code, nullptr, Span::detached(), test_file());
  return r ? value_repr(*r).str() : "error: " + r.error()[0].message.str();
}

// Nested loops and doubly recursive functions stay within the loop and depth bounds and
// still run for hours; a deadline stops them, inside function bodies too.
TEST(EvalDeadline, StopsWorkThatNothingElseBounds) {
  const struct {
    const char* source;
    const char* result;  // with a deadline a minute away
  } cases[] = {
      {"let n = 0; for x in range(100000) { for y in range(100000) { n += 1 } }; n", nullptr},
      // Every call has its own arguments, so no memoised result can stand in for another.
      {"let f(n, path) = if n == 0 { 1 } else { f(n - 1, path + \"l\") + f(n - 1, path + \"r\") }; f(60, \"\")",
       nullptr},
      {"let n = 0; for x in range(100) { n += x }; n", "4950"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(run(c.source, Clock::now() - std::chrono::seconds(1)), "error: evaluation took too long");
    if (c.result) {
      EXPECT_EQ(run(c.source, Clock::now() + std::chrono::minutes(1)), c.result);
      EXPECT_EQ(run(c.source, std::nullopt), c.result);
    } else {
      EXPECT_EQ(run(c.source, Clock::now() + std::chrono::milliseconds(50)), "error: evaluation took too long");
    }
  }
}

}  // namespace
}  // namespace zarvo

namespace zarvo {
namespace {

// Values and content that hold one part many times are cheap to build and endless to walk:
// whatever makes them, they are refused once they stand for too many elements, and ordinary
// growth by pushes and writes stays fast.
TEST(EvalBounds, DoublingIsRefused) {
  const struct {
    const char* source;
    const char* result;
  } cases[] = {
      {"let c = [x]; for i in range(40) { c = [#c#c] }; c", "error: the resulting content is too large"},
      {"let c = [x]; for i in range(40) { c = strong(c) + c }; c", "error: the resulting content is too large"},
      {"let c = [x]; for i in range(40) { c = { c; c } }; c", "error: the resulting content is too large"},
      {"let a = (1,); for i in range(40) { a = (a, a) }; a", "error: the resulting value is too large"},
      {"let a = (1,); for i in range(40) { a = (a,) * 2 }; a", "error: the resulting value is too large"},
      {"let a = (1,); for i in range(40) { a.push(a) }; a", "error: the resulting value is too large"},
      {"let d = (x: 1, y: 1); for i in range(40) { d.x = d; d.y = d }; d", "error: the resulting value is too large"},
      {"let d = (x: 1); for i in range(40) { d.insert(\"y\", d); d.insert(\"z\", d) }; d",
       "error: the resulting value is too large"},
      {"let f(..a) = a; let a = f(1); for i in range(40) { a = f(a, a) }; a", "error: the resulting value is too large"},
      // A million shared elements are within the bound, and shown in full (a fuzz find: the
      // fuzz build bounds them lower, as showing them under the sanitizers took over 10 s).
      {"let a = (1,); for i in range(20) { a = (a, a) }; repr(a).len()", "35389441"},
      {"let b = (); for i in range(100000) { b.push(i) }; b.len()", "100000"},
      {"let b = range(100000); for i in range(100000) { b.at(i) += 1 }; b.at(99999)", "100000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(run(c.source, std::nullopt), c.result);
  }
}

}  // namespace
}  // namespace zarvo
