#include "zarvo/utils/allocator_hints.h"

#include <gtest/gtest.h>

#include <thread>

#if defined(FOLIVRA_MIMALLOC_LINKED)
#include <mimalloc.h>
#endif

namespace zarvo {
namespace {

#if defined(FOLIVRA_MIMALLOC_LINKED)
long decommit_delay() { return mi_option_get(mi_option_decommit_delay); }

// Pages are kept only while a compilation runs: nested and overlapping scopes (two exports of a
// served interface at once) keep them until the last one ends, and then they go back at once.
TEST(AllocatorHints, PagesAreKeptOnlyWhileACompilationRuns) {
  ASSERT_EQ(decommit_delay(), 0);
  {
    const BusyAllocation outer;
    EXPECT_GT(decommit_delay(), 0);
    { const BusyAllocation inner; }
    EXPECT_GT(decommit_delay(), 0);
    std::thread other([] { const BusyAllocation elsewhere; });
    other.join();
    EXPECT_GT(decommit_delay(), 0);
  }
  EXPECT_EQ(decommit_delay(), 0);
}
#endif

// A waiting thread wakes for its work whether it came before the wait gave memory back or after.
TEST(AllocatorHints, WaitingForWorkWakesWhenReady) {
  std::mutex mutex;
  std::condition_variable cv;
  bool ready = false;
  std::thread late([&] {
    std::this_thread::sleep_for(kIdleAfter + std::chrono::milliseconds(50));
    {
      std::lock_guard lock(mutex);
      ready = true;
    }
    cv.notify_one();
  });
  std::unique_lock lock(mutex);
  wait_idle(cv, lock, [&] { return ready; });
  EXPECT_TRUE(ready);
  lock.unlock();
  late.join();
}

}  // namespace
}  // namespace zarvo
