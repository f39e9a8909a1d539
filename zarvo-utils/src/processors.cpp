/*
 * Counts the CPUs in the calling thread's affinity mask, falls back on the hardware count, and
 * never returns 0.
 */
#include "zarvo/utils/processors.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace zarvo {

unsigned usable_processors() noexcept {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  return std::max(std::thread::hardware_concurrency(), 1u);
}

}  // namespace zarvo
