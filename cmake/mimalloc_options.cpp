// Compiled into every executable that allocates through mimalloc (folivra_fast_allocator).
//
// A span of pages that its thread gives back goes back to the system at once, not some
// milliseconds later at the thread's next turn in the allocator: a compilation hands its memory
// from phase to phase and from thread to thread (evaluation, layout, then the PDF writer's
// threads), and a span one thread still holds is one the next phase takes anew. At once, a
// book's export peaks a tenth lower.
//
// While a compilation runs, though, its threads empty and refill pages all the time, and giving
// each one back at once costs more than the work done on it (a memory-map lock and a flush of
// every thread's translation buffers per span, then fresh page faults): there, spans are kept
// some tens of milliseconds (the engine's allocator hints call in here). When the compilation
// ends, the thread that ran it gives back what it kept before the PDF writer starts, and spans go
// back at once again; worker threads give back theirs once they have waited a while.
#include <mimalloc.h>

#include <atomic>

namespace {

constexpr long kBusyDecommitDelayMs = 30;

const bool kDecommitAtOnce = [] {
  mi_option_set(mi_option_decommit_delay, 0);
  return true;
}();

std::atomic<int> busy_scopes{0};

}  // namespace

extern "C" void folivra_allocator_busy(int begin) {
  if (begin) {
    if (busy_scopes.fetch_add(1, std::memory_order_acq_rel) == 0)
      mi_option_set(mi_option_decommit_delay, kBusyDecommitDelayMs);
    return;
  }
  if (busy_scopes.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    mi_option_set(mi_option_decommit_delay, 0);
    mi_collect(true);
  }
}

extern "C" void folivra_allocator_idle() { mi_collect(true); }
