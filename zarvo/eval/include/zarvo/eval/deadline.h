#pragma once

// A host's bound on the time of a compilation (Engine::deadline), as the evaluator and the
// layout check it. Memoised work runs under the deadline too; a result it cuts short is
// marked so that no later call reuses it.

#include "zarvo/eval/eval.h"

namespace zarvo {

// Whether the work must stop: the engine's deadline (or, for an engine without one, that of
// the compilation running on this thread) has passed, or the compilation's memory is spent.
bool deadline_passed(const Engine& engine);

// The error of an evaluation stopped so: "evaluation took too long", or the memory error.
DiagList eval_deadline_error(Span span);
// The error of a layout stopped so: "layout took too long", with a hint, or the memory error.
DiagList layout_deadline_error(Span span);

// Where a limit stopped the work: during evaluation or layout.
enum class StoppedIn : std::uint8_t { Evaluation, Layout };
// The error of loading a file (a picture, a bibliography) that the time or memory limit
// stopped, or that an allocation refused (which spends the compilation's memory): the limit's
// own error at the span of the call that loaded it, with a hint naming the file (none when
// `file` is empty).
DiagList file_stopped_error(Span span, std::string_view what, std::string_view file, StoppedIn in);
// The same after an allocation was refused: the compilation's memory is marked spent first.
DiagList file_out_of_memory_error(Span span, std::string_view what, std::string_view file, StoppedIn in);

// Called by memoised work when its body is done: once the deadline has passed, the body may
// have been cut short, so its entry (and the entries of the memoised work around it, which
// join its reads) is made never to hold again.
void forget_if_cut_short(const Engine& engine);

}  // namespace zarvo
