#include "zarvo/utils/allocator_hints.h"

// Defined by the executables that allocate through an allocator that takes the hints.
#if defined(__GNUC__)
extern "C" void folivra_allocator_busy(int begin) __attribute__((weak));
extern "C" void folivra_allocator_idle() __attribute__((weak));
#else
static void (*const folivra_allocator_busy)(int) = nullptr;
static void (*const folivra_allocator_idle)() = nullptr;
#endif

namespace zarvo::allocator_detail {

void busy(bool begin) noexcept {
  if (folivra_allocator_busy) folivra_allocator_busy(begin ? 1 : 0);
}

void idle() noexcept {
  if (folivra_allocator_idle) folivra_allocator_idle();
}

}  // namespace zarvo::allocator_detail
