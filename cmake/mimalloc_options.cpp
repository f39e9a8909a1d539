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

#include <mutex>

namespace {

constexpr long kBusyDecommitDelayMs = 30;

const bool kDecommitAtOnce = [] {
  mi_option_set(mi_option_decommit_delay, 0);
  return true;
}();

// The scopes open, and the setting they ask for, change together: a scope that opens while the
// last one closes on another thread keeps its delay.
std::mutex busy_mutex;
int busy_scopes = 0;

}  // namespace

extern "C" void folivra_allocator_busy(int begin) {
  bool last = false;
  {
    const std::lock_guard lock(busy_mutex);
    if (begin) {
      if (busy_scopes++ == 0) mi_option_set(mi_option_decommit_delay, kBusyDecommitDelayMs);
      return;
    }
    last = --busy_scopes == 0;
    if (last) mi_option_set(mi_option_decommit_delay, 0);
  }
  // (What this thread kept goes back outside the lock: another compilation need not wait.)
  if (last) mi_collect(true);
}

extern "C" void folivra_allocator_idle() { mi_collect(true); }
