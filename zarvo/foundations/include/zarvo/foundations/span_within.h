#pragma once

// Whether a span's source text lies within another's: an error raised inside an element's own
// text needs no trace point naming the element, one raised elsewhere (a function defined in
// another place or file) does. The sources are the evaluator's to read, so it installs the
// test at start-up; without it only the element's own span counts as within.

#include "zarvo/foundations/diag.h"

namespace zarvo {

struct Engine;

using SpanWithinHook = bool (*)(Engine* engine, Span inner, Span outer);
void install_span_within(SpanWithinHook hook) noexcept;

// A detached `inner`, or one in another file, never lies within `outer`.
bool span_lies_within(Engine* engine, Span inner, Span outer);

// Adds a trace point (`outer`, `what`) to every error whose span does not lie within `outer`;
// a detached `outer` adds none.
void errors_trace_outside(Engine* engine, DiagList& errors, Span outer, std::string_view what);

}  // namespace zarvo
