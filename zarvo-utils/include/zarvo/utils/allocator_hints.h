#pragma once

// What the engine tells the allocator about its work, where the executable allocates through
// one that listens (elsewhere these do nothing).
//
// Outside a compilation, the pages a thread empties go back to the system at once, which keeps
// the process small. Inside one, giving a page back only for the same thread to fault a fresh one
// in a moment later costs more than the work on it: every give-back takes the process's memory
// map lock and flushes the translation buffers of all its threads, while the other threads fault
// pages in. So while a compilation runs (a `BusyAllocation` scope), emptied pages are kept some
// tens of milliseconds for the thread's next allocations. When the last such scope ends, pages
// go back at once again, starting with what the ending thread kept; a worker thread that then
// waits for work gives back what it kept once it has waited a second (`wait_idle`).

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zarvo {

namespace allocator_detail {
void busy(bool begin) noexcept;
void idle() noexcept;
}  // namespace allocator_detail

class BusyAllocation {
 public:
  BusyAllocation() noexcept { allocator_detail::busy(true); }
  ~BusyAllocation() { allocator_detail::busy(false); }
  BusyAllocation(const BusyAllocation&) = delete;
  BusyAllocation& operator=(const BusyAllocation&) = delete;
};

// How long a waiting thread keeps what it kept of freed memory.
inline constexpr std::chrono::seconds kIdleAfter{1};

// `cv.wait(lock, ready)` for a thread waiting for work: once it has waited kIdleAfter, it gives
// back what the allocator keeps for it, and waits on.
template <class Ready>
void wait_idle(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Ready ready) {
  if (cv.wait_for(lock, kIdleAfter, ready)) return;
  lock.unlock();
  allocator_detail::idle();
  lock.lock();
  cv.wait(lock, ready);
}

}  // namespace zarvo
