/*
 * Checks that copies of an Arc share one value until a holder changes it, that a reference
 * survives a trip through a raw pointer, and that both hold under threads. Tracked counts its live
 * instances, so a count back at 0 shows that no value leaked.
 */
#include "zarvo/utils/arc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace zarvo {
namespace {

struct Tracked {
  static inline std::atomic<int> alive{0};
  std::string text;
  explicit Tracked(std::string t) : text(std::move(t)) { ++alive; }
  Tracked(const Tracked& o) : text(o.text) { ++alive; }
  ~Tracked() { --alive; }
};

TEST(Arc, SharesUntilChangedThenCopies) {
  static_assert(sizeof(Arc<Tracked>) == 8);
  {
    Arc<Tracked> a = make_arc<Tracked>("one");
    Arc<Tracked> b = a;
    EXPECT_TRUE(Arc<Tracked>::ptr_eq(a, b));
    EXPECT_EQ(a.use_count(), 2u);
    EXPECT_EQ(Tracked::alive, 1);

    b.make_mut().text = "two";  // shared: b gets its own copy
    EXPECT_FALSE(Arc<Tracked>::ptr_eq(a, b));
    EXPECT_EQ(a->text, "one");
    EXPECT_EQ(b->text, "two");
    EXPECT_EQ(Tracked::alive, 2);

    Tracked* before = &b.make_mut();  // unique now: changed in place
    EXPECT_EQ(before, b.get());
    EXPECT_EQ(b.get_mut(), before);
    // A second holder again: with the count at 2, get_mut yields null rather than copying as
    // make_mut does.
    Arc<Tracked> c = a;
    EXPECT_EQ(a.get_mut(), nullptr);
  }
  EXPECT_EQ(Tracked::alive, 0);
}

TEST(Arc, OpaqueRoundTripKeepsOneReference) {
  Arc<Tracked> a = make_arc<Tracked>("x");
  Arc<Tracked> b = a;
  // The raw pointer carries b's reference, so the count stays 2 until from_opaque takes that same
  // reference over.
  void* raw = std::move(b).into_opaque();
  EXPECT_EQ(a.use_count(), 2u);
  EXPECT_EQ(Arc<Tracked>::peek_opaque(raw).text, "x");
  Arc<Tracked> back = Arc<Tracked>::from_opaque(raw);
  EXPECT_TRUE(Arc<Tracked>::ptr_eq(a, back));
  EXPECT_EQ(a.use_count(), 2u);
}

TEST(ArcThreads, CopiesAndDropsFromManyThreads) {
  {
    Arc<Tracked> root = make_arc<Tracked>("root");
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      // Capturing by value gives each thread its own reference; all are gone after the joins,
      // hence the count of 1 below.
      threads.emplace_back([root, t] {
        for (int i = 0; i < 2000; ++i) {
          Arc<Tracked> local = root;
          if (i % 100 == 0) {
            local.make_mut().text = "thread " + std::to_string(t);  // private copy
            EXPECT_EQ(local->text, "thread " + std::to_string(t));
          }
        }
      });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(root->text, "root");
    EXPECT_EQ(root.use_count(), 1u);
  }
  EXPECT_EQ(Tracked::alive, 0);
}

}  // namespace
}  // namespace zarvo
