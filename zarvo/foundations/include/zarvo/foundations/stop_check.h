#pragma once

// Whether a long loop inside a built-in (deduplicating, sorting, flattening) must stop because
// the evaluation's time limit has passed or its memory is spent. The limits are the
// evaluator's, so it installs the check at start-up; without it nothing stops.

#include <cstddef>
#include <optional>

#include "zarvo/foundations/diag.h"

namespace zarvo {

struct Engine;

// The error that ends the work at `span`, or nothing while it may go on.
using StopCheckHook = std::optional<DiagList> (*)(const Engine* engine, Span span);
void install_stop_check(StopCheckHook hook) noexcept;

// Fails with the evaluator's error ("evaluation took too long") once the work must stop.
SourceResult<void> check_stop(const Engine* engine, Span span);

// Counts the steps of one loop and asks `check_stop` every so many of them, so that a loop of
// cheap steps does not read the clock at each.
class StopCounter {
 public:
  StopCounter(const Engine* engine, Span span) : engine_(engine), span_(span) {}
  SourceResult<void> step(std::size_t steps = 1) {
    count_ += steps;
    if (count_ < kEvery) return {};
    count_ = 0;
    return check_stop(engine_, span_);
  }

 private:
  static constexpr std::size_t kEvery = 4096;
  const Engine* engine_;
  Span span_;
  std::size_t count_ = 0;
};

}  // namespace zarvo
