#pragma once

// What a compilation reports besides its result: warnings (each distinct one once), the
// delayed errors of show rules that failed during a layout attempt, and the values produced at
// an inspected span. Evaluation reaches the tracer through a tracked-mutable handle, so that a
// memoised evaluation that is reused reports its warnings again.

#include <cstddef>
#include <optional>
#include <unordered_set>
#include <variant>
#include <vector>

#include "zarvo/foundations/diag.h"
#include "zarvo/foundations/styles.h"
#include "zarvo/foundations/value.h"
#include "zarvo/utils/memo.h"

namespace zarvo {

struct TracedValue {
  Value value;
  std::optional<Styles> styles;  // the styles of the context, when it knew them
};

class Tracer {
 public:
  static constexpr std::size_t kMaxValues = 10;

  Tracer() = default;

  // Adds the warning unless one with the same span and message was added before.
  void warn(Diagnostic warning);
  void delay(const DiagList& errors);
  // Records a value produced at the inspected span (at most kMaxValues; later ones dropped).
  void value(Value value, std::optional<Styles> styles);
  // The inspected span, when one is set and lies in the file.
  std::optional<Span> inspected_in(FileId file) const;

  void set_inspected(std::optional<Span> span) { inspected_ = span; }
  const std::vector<Diagnostic>& warnings() const { return warnings_; }
  const std::vector<Diagnostic>& delayed() const { return delayed_; }
  const std::vector<TracedValue>& values() const { return values_; }
  // Empties the delayed errors (at the start of a layout attempt).
  std::vector<Diagnostic> take_delayed() { return std::exchange(delayed_, {}); }
  // Keeps the first `count` warnings only (at the start of a layout attempt: what an attempt
  // before said of its own layout is not said of the document's).
  void keep_warnings(std::size_t count);

 private:
  std::vector<Diagnostic> warnings_;
  std::unordered_set<Hash128, Hash128Hasher> warnings_set_;
  std::vector<Diagnostic> delayed_;
  std::vector<TracedValue> values_;
  std::optional<Span> inspected_;
};

// The key under which a warning counts as seen: its span and message.
Hash128 diagnostic_key_hash(const Diagnostic& diagnostic);

// One call on the tracer, as memoised work records it.
struct TracerCall {
  struct Warn {
    Diagnostic warning;
  };
  struct Delay {
    DiagList errors;
  };
  struct Trace {
    TracedValue traced;
  };
  struct Inspected {
    FileId file;
  };
  std::variant<Warn, Delay, Trace, Inspected> op;
  void hash_into(Hasher& h) const;
};

template <>
struct Tracking<Tracer> {
  using Call = TracerCall;
  static bool is_read(const Call& call) { return std::holds_alternative<TracerCall::Inspected>(call.op); }
  static Hash128 replay(const Tracer& tracer, const Call& call);
  static void apply(Tracer& tracer, const Call& call);
};

void tracer_warn_tracked(const TrackedMut<Tracer>& tracer, Diagnostic warning);
void tracer_delay_tracked(const TrackedMut<Tracer>& tracer, const DiagList& errors);
void tracer_value_tracked(const TrackedMut<Tracer>& tracer, Value value, std::optional<Styles> styles);
std::optional<Span> tracer_inspected_tracked(const TrackedMut<Tracer>& tracer, FileId file);

// A warning diagnostic at the span, with hints in order.
Diagnostic warning_at(Span span, std::string_view message, std::initializer_list<std::string_view> hints = {});

}  // namespace zarvo
