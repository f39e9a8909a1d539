#include "zarvo/eval/deadline.h"

#include <chrono>
#include <cstdint>
#include <limits>

namespace zarvo {

bool deadline_passed(const Engine& engine) {
  return engine.deadline && std::chrono::steady_clock::now() > *engine.deadline;
}

DiagList layout_deadline_error(Span span) {
  Diagnostic d = diagnostic_error_from_string(span, "layout took too long");
  return DiagList{diagnostic_with_hint(std::move(d), "the compilation was stopped at its time limit; "
                                                     "look for content that grows without end")};
}

void forget_if_cut_short(const Engine& engine) {
  if (!engine.world || !deadline_passed(engine)) return;
  // A read of a font no world has, recorded with an answer no world gives: replaying it never
  // matches, so the entry never holds.
  const WorldCall call{WorldCall::Op::Font, FileId{}, std::numeric_limits<std::int64_t>::max()};
  engine.world->record_with(call, [] { return hash_of(std::uint8_t{0xdd}, std::string_view("cut short")); });
}

}  // namespace zarvo
