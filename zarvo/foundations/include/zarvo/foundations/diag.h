#pragma once

// Failures of built-in operations: plain messages, messages with hints, and diagnostics at a
// span. A native function fails with a list of diagnostics.

#include <expected>
#include <string_view>

#include "zarvo/foundations/span.h"
#include "zarvo/utils/cow_vec.h"
#include "zarvo/utils/str.h"

namespace zarvo {

enum class Severity : std::uint8_t { Error, Warning };

// One step of the trace that led to a diagnostic (filled in by the evaluator).
struct TracePoint {
  Span span;
  Str what;
};

struct Diagnostic {
  Severity severity = Severity::Error;
  Span span{};
  Str message{};
  CowVec<TracePoint> trace{};
  CowVec<Str> hints{};
};

using DiagList = CowVec<Diagnostic>;

// The result of an operation that reports diagnostics.
template <class T>
using SourceResult = std::expected<T, DiagList>;

// The result of an operation that fails with one message.
template <class T>
using StrResult = std::expected<T, Str>;

struct HintedError {
  Str message;
  CowVec<Str> hints;
};
template <class T>
using HintedResult = std::expected<T, HintedError>;

// An error diagnostic at the span; a message that tells of denied file access outside the
// project root gets the two standard hints.
DiagList message_at_span(Span span, std::string_view message);
// A hinted error as one diagnostic at the span, its hints in order.
DiagList hinted_error_at_span(Span span, const HintedError& error);
bool contains_access_denied(std::string_view message) noexcept;

inline std::unexpected<DiagList> error_at(Span span, std::string_view message) {
  return std::unexpected(message_at_span(span, message));
}
inline std::unexpected<Str> fail(std::string_view message) { return std::unexpected(Str(message)); }

}  // namespace zarvo

// Unwraps a result into `var`, or returns its error from the enclosing function.
#define ZARVO_TRY(var, expr)                                                  \
  auto var##_result_ = (expr);                                                \
  if (!var##_result_) return std::unexpected(std::move(var##_result_.error())); \
  auto var = std::move(*var##_result_)
// Returns the error of a result without a value.
#define ZARVO_TRY_VOID(expr)                                    \
  do {                                                          \
    auto zarvo_try_result_ = (expr);                            \
    if (!zarvo_try_result_) return std::unexpected(std::move(zarvo_try_result_.error())); \
  } while (0)
