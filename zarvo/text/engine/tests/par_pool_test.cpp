// The paragraph pool's batches begun on the workers while the caller goes on.
#include "zarvo/text/engine/par_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace zarvo {
namespace {

// A batch ended early drops the jobs not yet taken and waits for those running: none runs
// after the end, none twice, and the last are taken first. While it runs, the pool is its own:
// a blocking run meanwhile does its jobs on the calling thread.
TEST(ParBatch, EndsWithItsRunningJobsAndLeavesThePoolToItsCaller) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "the pool has no workers here";
  constexpr std::size_t kJobs = 400;
  std::vector<std::atomic<int>> runs(kJobs);
  std::atomic<int> running{0};
  std::atomic<bool> ended{false};
  std::atomic<bool> late{false};
  {
    ParBatch batch(kJobs, [&](std::size_t i) {
      ++running;
      if (ended.load()) late = true;
      ++runs[i];
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      --running;
    });
    ASSERT_TRUE(batch.started());
    // The pool is the batch's: this runs here, on the calling thread.
    const std::thread::id caller = std::this_thread::get_id();
    bool all_here = true;
    par_pool_run(8, [&](std::size_t) { all_here = all_here && std::this_thread::get_id() == caller; });
    EXPECT_TRUE(all_here);
    EXPECT_FALSE(ParBatch(4, [](std::size_t) {}).started()) << "one batch at a time";
    while (runs[kJobs - 1].load() == 0) std::this_thread::yield();
  }
  ended = true;
  EXPECT_EQ(running.load(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(late.load());
  std::size_t done = 0;
  for (const auto& r : runs) {
    EXPECT_LE(r.load(), 1);
    done += static_cast<std::size_t>(r.load());
  }
  EXPECT_GT(done, 0u);
  EXPECT_LT(done, kJobs) << "the jobs not taken were dropped";
  EXPECT_EQ(runs[0].load(), 0) << "the first job is taken last";
  // The pool is free again.
  std::atomic<std::size_t> after{0};
  par_pool_run(16, [&](std::size_t) { ++after; });
  EXPECT_EQ(after.load(), 16u);
}

}  // namespace
}  // namespace zarvo
