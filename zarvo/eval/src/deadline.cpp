#include "zarvo/eval/deadline.h"

#include "zarvo/eval/compile_budget.h"
#include "zarvo/foundations/stop_check.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <string>

namespace zarvo {

bool deadline_passed(const Engine& engine) {
  // Work that runs without the compile's engine (update functions of counters, show rules,
  // workers) meets the compile's limits through its budget.
  const CompileBudget* budget = current_compile_budget();
  if (budget && budget->memory().spent()) return true;
  const auto& deadline = engine.deadline ? engine.deadline : budget ? budget->deadline() : engine.deadline;
  return deadline && std::chrono::steady_clock::now() > *deadline;
}

DiagList eval_deadline_error(Span span) {
  if (compile_memory_spent()) return compile_memory_error(span);
  return DiagList{diagnostic_error_from_string(span, "evaluation took too long")};
}

DiagList layout_deadline_error(Span span) {
  if (compile_memory_spent()) return compile_memory_error(span);
  Diagnostic d = diagnostic_error_from_string(span, "layout took too long");
  return DiagList{diagnostic_with_hint(std::move(d), "the compilation was stopped at its time limit; "
                                                     "look for content that grows without end")};
}

namespace {

std::string reached_while_loading(std::string_view what, std::string_view file) {
  std::string hint = "it was reached while loading the ";
  hint += what;
  hint += " \"";
  hint += file;
  hint += '"';
  return hint;
}

}  // namespace

DiagList file_stopped_error(Span span, std::string_view what, std::string_view file, StoppedIn in) {
  DiagList diags = in == StoppedIn::Layout ? layout_deadline_error(span) : eval_deadline_error(span);
  if (diags.empty() || file.empty()) return diags;
  std::string hint = reached_while_loading(what, file);
  const auto& hints = diags[0].hints;
  if (std::none_of(hints.begin(), hints.end(), [&](const Str& h) { return h.view() == hint; })) {
    diags.at_mut(0) = diagnostic_with_hint(std::move(diags.at_mut(0)), hint);
  }
  return diags;
}

DiagList file_out_of_memory_error(Span span, std::string_view what, std::string_view file, StoppedIn in) {
  if (CompileBudget* budget = current_compile_budget()) {
    budget->memory().mark_spent();
    if (!file.empty()) budget->note_memory_reached(reached_while_loading(what, file));
  }
  return file_stopped_error(span, what, file, in);
}

namespace {
// The built-ins' long loops stop where evaluation would: an engine without a deadline of its
// own (or none) meets the compilation's through its budget.
std::optional<DiagList> builtin_stop(const Engine* engine, Span span) {
  const bool passed = engine ? deadline_passed(*engine) : deadline_passed(Engine{});
  if (!passed) return std::nullopt;
  return eval_deadline_error(span);
}
struct StopCheckInstaller {
  StopCheckInstaller() { install_stop_check(&builtin_stop); }
} const kStopCheckInstaller;
}  // namespace

void forget_if_cut_short(const Engine& engine) {
  if (!engine.world || !deadline_passed(engine)) return;
  // A read of a font no world has, recorded with an answer no world gives: replaying it never
  // matches, so the entry never holds.
  const WorldCall call{WorldCall::Op::Font, FileId{}, std::numeric_limits<std::int64_t>::max()};
  engine.world->record_with(call, [] { return hash_of(std::uint8_t{0xdd}, std::string_view("cut short")); });
}

}  // namespace zarvo
