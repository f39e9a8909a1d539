/*
 * Checks that a CowVec shares its block between copies, separates on the first change and then
 * works in place. The tests also cover growth, both unique and shared, pushing an item of the list
 * itself, alignment, and use from several threads. Items are compared through plain vectors, so a
 * change leaking into another holder shows up.
 */
#include "zarvo/utils/cow_vec.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace zarvo {
namespace {

std::vector<std::string> items(const CowVec<std::string>& v) { return {v.begin(), v.end()}; }

TEST(CowVec, EmptyHoldsNothing) {
  static_assert(sizeof(CowVec<std::string>) == 8);
  CowVec<std::string> v;
  EXPECT_TRUE(v.empty());
  EXPECT_EQ(v.data(), nullptr);
  EXPECT_EQ(v.capacity(), 0u);
}

TEST(CowVec, CopyOnWriteKeepsOtherHolders) {
  CowVec<std::string> a{"a", "b", "c"};
  CowVec<std::string> b = a;
  EXPECT_TRUE(CowVec<std::string>::ptr_eq(a, b));
  // The push separates b from a; at_mut then finds b alone on its block.
  b.push_back("d");
  b.at_mut(0) = "z";
  EXPECT_EQ(items(a), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(items(b), (std::vector<std::string>{"z", "b", "c", "d"}));

  const struct {
    const char* name;
    void (*change)(CowVec<std::string>&);
    std::vector<std::string> expected;
  } edits[] = {
      {"pop", [](CowVec<std::string>& v) { v.pop_back(); }, {"a", "b"}},
      {"insert", [](CowVec<std::string>& v) { v.insert(1, "x"); }, {"a", "x", "b", "c"}},
      {"insert at end", [](CowVec<std::string>& v) { v.insert(3, "x"); }, {"a", "b", "c", "x"}},
      {"erase", [](CowVec<std::string>& v) { v.erase(0); }, {"b", "c"}},
      {"erase range", [](CowVec<std::string>& v) { v.erase(1, 3); }, {"a"}},
      {"truncate", [](CowVec<std::string>& v) { v.truncate(1); }, {"a"}},
      {"clear", [](CowVec<std::string>& v) { v.clear(); }, {}},
  };
  for (const auto& e : edits) {
    // Each edit starts on a block shared with a, so it must copy before changing. The range is
    // half-open: erase(1, 3) drops indexes 1 and 2 and leaves "a".
    CowVec<std::string> copy = a;
    e.change(copy);
    EXPECT_EQ(items(copy), e.expected) << e.name;
    EXPECT_EQ(items(a), (std::vector<std::string>{"a", "b", "c"})) << e.name;
  }
}

TEST(CowVec, UniqueChangesInPlaceAndGrowsGeometrically) {
  CowVec<int> v;
  int reallocations = 0;
  const int* last = nullptr;
  for (int i = 0; i < 10000; ++i) {
    v.push_back(i);
    // A new address means a new block. Doubling from 1 reaches 16384 in 15 blocks, well under the
    // bound, while growing by a fixed few items would exceed it.
    if (v.data() != last) ++reallocations;
    last = v.data();
  }
  EXPECT_LT(reallocations, 20);
  CowVec<int> moved = std::move(v);  // moving keeps the block unique
  EXPECT_TRUE(moved.is_unique());
  const int* before = moved.data();
  moved.at_mut(5) = -1;
  EXPECT_EQ(moved.data(), before);
  EXPECT_EQ(moved[5], -1);
}

// A list that another holder shares at every append (a cache bucket while a reader holds a
// copy) grows with its length, not by doubling its room each time.
TEST(CowVec, SharedAppendsKeepCapacityNearSize) {
  CowVec<int> v;
  for (int i = 0; i < 64; ++i) {
    // The reader lives through the push, so every append must move v to a new block; 128 is twice
    // the final 64 items.
    const CowVec<int> reader = v;
    v.push_back(i);
  }
  EXPECT_EQ(v.size(), 64u);
  EXPECT_LE(v.capacity(), 128u);
}

TEST(CowVec, PushOfOwnItemWhileGrowing) {
  CowVec<std::string> v{"first item that is long enough"};
  // The argument refers into the block being replaced, so the item must be copied before the old
  // block goes.
  for (int i = 0; i < 20; ++i) v.push_back(v[0]);  // may reallocate while reading v[0]
  EXPECT_EQ(v.size(), 21u);
  EXPECT_EQ(v.back(), "first item that is long enough");
}

TEST(CowVec, OverAlignedItems) {
  struct alignas(64) Wide {
    int x;
  };
  CowVec<Wide> v;
  for (int i = 0; i < 5; ++i) v.push_back(Wide{i});
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v.data()) % 64, 0u);
  EXPECT_EQ(v[4].x, 4);
}

TEST(CowVecThreads, SharedStorageChangedFromManyThreads) {
  CowVec<std::string> base{"a", "b", "c", "d"};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // All threads copy from one block that base keeps alive. at_mut must separate mine first, or
    // the threads would write to the same string. A failed ASSERT_EQ here leaves only this lambda,
    // not the test.
    threads.emplace_back([base, t] {
      for (int i = 0; i < 500; ++i) {
        CowVec<std::string> mine = base;
        mine.at_mut(0) = std::to_string(t);
        mine.push_back("e");
        ASSERT_EQ(mine.size(), 5u);
        ASSERT_EQ(mine[0], std::to_string(t));
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(items(base), (std::vector<std::string>{"a", "b", "c", "d"}));
}

}  // namespace
}  // namespace zarvo
