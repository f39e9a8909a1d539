/*
 * Asks an installed hook whether work should stop. With no hook the check succeeds; otherwise any
 * diagnostics the hook gives become the error.
 */
#include "zarvo/foundations/stop_check.h"

#include <atomic>

namespace zarvo {

namespace {
std::atomic<StopCheckHook> stop_hook{nullptr};
}  // namespace

void install_stop_check(StopCheckHook hook) noexcept { stop_hook.store(hook, std::memory_order_release); }

SourceResult<void> check_stop(const Engine* engine, Span span) {
  const StopCheckHook hook = stop_hook.load(std::memory_order_acquire);
  if (!hook) return {};
  if (std::optional<DiagList> error = hook(engine, span)) return std::unexpected(std::move(*error));
  return {};
}

}  // namespace zarvo
