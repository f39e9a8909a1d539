/*
 * Exercises the tracer directly, without evaluating any source: warnings, traced values and the
 * inspected span are fed in by hand and read back. The last test passes tracers through a memo
 * cache, where a reused result must still deliver its warnings to the new caller's tracer.
 */
#include <gtest/gtest.h>

#include "zarvo/eval/tracer.h"
#include "zarvo/syntax/file_id.h"

namespace zarvo {
namespace {

// The result is dereferenced unchecked, so `n` must be a number that `Span::from_number` accepts.
Span span_in(FileId id, std::uint64_t n) { return *Span::from_number(id, n); }

TEST(Tracer, WarningsAreKeptOncePerSpanAndMessage) {
  const FileId id = *syntax::file_id_new(std::nullopt, syntax::project_path_new("/tracer.zvo"));
  Tracer tracer;
  tracer.warn(warning_at(span_in(id, 10), "a"));
  tracer.warn(warning_at(span_in(id, 10), "a", {"hints do not count"}));
  tracer.warn(warning_at(span_in(id, 12), "a"));
  tracer.warn(warning_at(span_in(id, 10), "b"));
  // The kept keys are (10, a), (12, a) and (10, b); the second call repeats the first key, so its
  // hint is dropped with it.
  ASSERT_EQ(tracer.warnings().size(), 3u);
  EXPECT_EQ(tracer.warnings()[0].hints.size(), 0u);
  EXPECT_EQ(tracer.warnings()[2].message.str(), "b");
}

TEST(Tracer, TracedValuesStopAtTheLimit) {
  Tracer tracer;
  // Pushes 0 to 10; the earliest values are kept, so 10 is the one dropped and 9 is last.
  for (int i = 0; i < 11; ++i) tracer.value(Value::integer(i), std::nullopt);
  ASSERT_EQ(tracer.values().size(), Tracer::kMaxValues);
  EXPECT_EQ(tracer.values().front().value.as_int(), 0);
  EXPECT_EQ(tracer.values().back().value.as_int(), 9);
}

TEST(Tracer, InspectedSpanIsAnsweredOnlyForItsFile) {
  const FileId a = *syntax::file_id_new(std::nullopt, syntax::project_path_new("/a.zvo"));
  const FileId b = *syntax::file_id_new(std::nullopt, syntax::project_path_new("/b.zvo"));
  Tracer tracer;
  EXPECT_FALSE(tracer.inspected_in(a));
  tracer.set_inspected(span_in(a, 5));
  EXPECT_EQ(tracer.inspected_in(a), span_in(a, 5));
  EXPECT_FALSE(tracer.inspected_in(b));
  // A detached span belongs to no file, so setting it ends the inspection of `/a.zvo`.
  tracer.set_inspected(Span::detached());
  EXPECT_FALSE(tracer.inspected_in(a));
}

TEST(Tracer, RecordedWarningsAreAppliedAgainOnReuse) {
  Memo<int, TrackedMut<Tracer>> cache("test.tracer.replay");
  int runs = 0;
  auto body = [&](TrackedMut<Tracer> t) {
    ++runs;
    tracer_warn_tracked(t, warning_at(Span::detached(), "once"));
    tracer_warn_tracked(t, warning_at(Span::detached(), "once"));
    return 1;
  };
  Tracer first, second;
  cache.call(hash_of(1), body, TrackedMut<Tracer>(first));
  // Same key, so `body` is skipped and `second` can get its warning only from the recorded calls.
  cache.call(hash_of(1), body, TrackedMut<Tracer>(second));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(first.warnings().size(), 1u);
  EXPECT_EQ(second.warnings().size(), 1u);
}

}  // namespace
}  // namespace zarvo
