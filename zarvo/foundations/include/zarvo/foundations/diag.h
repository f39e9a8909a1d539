#pragma once

// Failures of built-in operations: plain messages, messages with hints, and diagnostics at a
// span. A native function fails with a list of diagnostics.

#include <expected>
#include <optional>
#include <type_traits>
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

// An error diagnostic at the span with the message and no hints.
Diagnostic diagnostic_error_from_string(Span span, std::string_view message);
// Appends a hint after the diagnostic's hints.
Diagnostic diagnostic_with_hint(Diagnostic diagnostic, std::string_view hint);

// On failure, the error with the hint appended; a success passes unchanged.
template <class T>
HintedResult<T> add_hint(HintedResult<T> result, std::string_view hint) {
  if (!result) result.error().hints.push_back(Str(hint));
  return result;
}
// A message result as a hinted one whose failure carries the one hint.
template <class T>
HintedResult<T> str_error_with_hint(StrResult<T> result, std::string_view hint) {
  if (result) return std::move(*result);
  return std::unexpected(HintedError{std::move(result.error()), CowVec<Str>{Str(hint)}});
}
// With a message, a failure with that message and the hint; without one, a success.
HintedResult<void> hinted_error(std::optional<std::string_view> message, std::string_view hint);
// A hinted result placed at the span: the value, or one diagnostic with the hints in order.
template <class T>
SourceResult<T> hinted_result_at_span(HintedResult<T> result, Span span) {
  if (!result) return std::unexpected(hinted_error_at_span(span, result.error()));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*result);
  }
}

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
