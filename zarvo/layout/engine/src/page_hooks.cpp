#include "zarvo/layout/page_hooks.h"

#include <atomic>

namespace zarvo {

namespace {
std::atomic<const PageHooks*> g_hooks{nullptr};

// Two or more counting pieces show the current and the final number ("1 / 1"); a function
// decides for itself, so it gets both.
bool numbering_wants_both(const Numbering& numbering) {
  const auto* pattern = std::get_if<NumberingPattern>(&numbering.v);
  return !pattern || pattern->pieces.size() >= 2;
}
}  // namespace

void register_page_hooks(const PageHooks& hooks) noexcept {
  static PageHooks stored;
  stored = hooks;
  g_hooks.store(&stored);
}

std::optional<Content> page_number_display(const Numbering& numbering, Span span) {
  const PageHooks* hooks = g_hooks.load();
  if (!hooks || !hooks->number_display) return std::nullopt;
  return hooks->number_display(numbering, numbering_wants_both(numbering), span);
}

SourceResult<void> page_counter_visit(Engine& engine, const Frame& frame, std::uint64_t& logical) {
  const PageHooks* hooks = g_hooks.load();
  if (!hooks || !hooks->counter_visit) return {};
  return hooks->counter_visit(engine, frame, logical);
}


}  // namespace zarvo
