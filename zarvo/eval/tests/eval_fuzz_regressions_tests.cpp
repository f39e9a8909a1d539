// Faults that fuzzing the evaluator found, kept fixed.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>

#include "zarvo/eval/eval.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/syntax/file_id.h"
#include "zarvo/utils/memo.h"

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
  memo_evict(0);  // a result cut short must not be reused by the next case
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
