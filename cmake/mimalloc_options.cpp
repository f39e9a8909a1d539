// Compiled into every executable that allocates through mimalloc (folivra_fast_allocator).
//
// A span of pages that its thread gives back goes back to the system at once, not some
// milliseconds later at the thread's next turn in the allocator: a compilation hands its memory
// from phase to phase and from thread to thread (evaluation, layout, then the PDF writer's
// threads), and a span one thread still holds is one the next phase takes anew. At once, a
// book's export peaks a tenth lower for about 2% more time.
#include <mimalloc.h>

namespace {

const bool kDecommitAtOnce = [] {
  mi_option_set(mi_option_decommit_delay, 0);
  return true;
}();

}  // namespace
