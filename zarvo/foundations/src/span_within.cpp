/*
 * Adds a trace point to errors that arise outside a given span, leaving those inside it alone.
 * Containment comes from a hook installed at run time; with none installed, only an identical span
 * counts as inside, and detached spans never do.
 */
#include "zarvo/foundations/span_within.h"

#include <atomic>
#include <string>

namespace zarvo {

namespace {
std::atomic<SpanWithinHook> within_hook{nullptr};
}  // namespace

void install_span_within(SpanWithinHook hook) noexcept { within_hook.store(hook, std::memory_order_release); }

bool span_lies_within(Engine* engine, Span inner, Span outer) {
  if (inner.is_detached() || inner.id() != outer.id()) return false;
  if (inner == outer) return true;
  const SpanWithinHook hook = within_hook.load(std::memory_order_acquire);
  return hook && hook(engine, inner, outer);
}

void errors_trace_outside(Engine* engine, DiagList& errors, Span outer, std::string_view what) {
  if (outer.is_detached()) return;
  for (Diagnostic& d : errors.as_mut_span()) {
    if (!span_lies_within(engine, d.span, outer)) d.trace.push_back(TracePoint{outer, Str(std::string(what))});
  }
}

}  // namespace zarvo
