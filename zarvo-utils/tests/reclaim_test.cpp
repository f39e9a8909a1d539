#include "zarvo/utils/reclaim.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "zarvo/utils/arc.h"

namespace zarvo {
namespace {

struct Counted {
  std::atomic<int>* destroyed;
  std::thread::id* where;
  ~Counted() {
    if (where) *where = std::this_thread::get_id();
    destroyed->fetch_add(1);
  }
};

// Values handed over are destroyed on the helper thread, all of them, once the queue drains;
// shared values still held elsewhere live on.
TEST(ReclaimThreads, DroppedValuesAreDestroyedOnTheHelperThread) {
  std::atomic<int> destroyed{0};
  std::thread::id where;
  drop_later(std::make_unique<Counted>(&destroyed, &where));
  drain_dropped();
  EXPECT_EQ(destroyed.load(), 1);
  EXPECT_NE(where, std::this_thread::get_id());

  const Arc<int> kept = Arc<int>::make(7);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        std::vector<Arc<int>> copies(8, kept);
        drop_later(std::move(copies));
        drop_later(std::make_unique<Counted>(&destroyed, nullptr));
      }
    });
  for (std::thread& t : threads) t.join();
  drain_dropped();
  EXPECT_EQ(destroyed.load(), 1 + 4 * 500);
  EXPECT_EQ(*kept, 7);
}

// A job runs on the helper thread, once the values handed over before it are destroyed.
TEST(ReclaimThreads, JobsRunOnTheHelperThreadAfterWhatCameBefore) {
  static std::atomic<int> destroyed{0};
  static std::atomic<int> seen{-1};
  static std::thread::id where;
  drop_later(std::make_unique<Counted>(&destroyed, nullptr));
  drop_later(std::make_unique<Counted>(&destroyed, nullptr));
  let_go_later([] {
    seen = destroyed.load();
    where = std::this_thread::get_id();
  });
  drain_dropped();
  EXPECT_EQ(seen.load(), 2);
  EXPECT_NE(where, std::this_thread::get_id());
}

}  // namespace
}  // namespace zarvo
