#include "zarvo/utils/allocator_hints.h"

// Defined by the executables that allocate through an allocator that takes the hints (weak:
// null elsewhere).
extern "C" void folivra_allocator_busy(int begin) __attribute__((weak));
extern "C" void folivra_allocator_idle() __attribute__((weak));

namespace zarvo::allocator_detail {

void busy(bool begin) noexcept {
  if (folivra_allocator_busy) folivra_allocator_busy(begin ? 1 : 0);
}

void idle() noexcept {
  if (folivra_allocator_idle) folivra_allocator_idle();
}

}  // namespace zarvo::allocator_detail
