/*
 * Checks that interning maps equal texts to one id and back, that interned strings order by text,
 * and that threads racing on the same new texts agree on the ids. The table outlives each test, so
 * id expectations hold only for texts that are not interned elsewhere.
 */
#include "zarvo/utils/interner.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace zarvo {
namespace {

// The interner is process-wide, so tests use texts no other test interns.
TEST(Interner, EqualTextsEqualIdsAndResolveBack) {
  const InternedStr a = pico_str_intern("interner-test-a");
  const InternedStr b = pico_str_intern("interner-test-b");
  EXPECT_NE(a, b);
  EXPECT_EQ(b.id, a.id + 1);  // ids count up in order of first interning
  EXPECT_EQ(pico_str_intern("interner-test-a"), a);
  EXPECT_EQ(pico_str_resolve(b), "interner-test-b");
  const InternedStr empty = pico_str_intern("");
  EXPECT_EQ(pico_str_resolve(empty), "");
}

TEST(Interner, OrdersByTextNotById) {
  const InternedStr later_first = pico_str_intern("interner-order-z");
  const InternedStr earlier = pico_str_intern("interner-order-a");
  // The "z" text was interned first and has the lower id, yet it must sort last.
  EXPECT_LT(later_first.id, earlier.id);
  EXPECT_LT(earlier, later_first);
  EXPECT_LT(pico_str_intern("interner-order"), earlier);  // a prefix comes first
}

TEST(InternerThreads, OneTextGetsOneIdUnderContention) {
  constexpr int kThreads = 8;
  constexpr int kTexts = 300;
  std::vector<std::vector<std::uint32_t>> ids(kThreads, std::vector<std::uint32_t>(kTexts));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // All threads walk the texts in the same order, so they tend to meet on a text that is still
      // new.
      for (int i = 0; i < kTexts; ++i) ids[t][i] = pico_str_intern("race-" + std::to_string(i)).id;
    });
  }
  for (auto& th : threads) th.join();
  std::set<std::uint32_t> distinct;
  for (int i = 0; i < kTexts; ++i) {
    for (int t = 1; t < kThreads; ++t) ASSERT_EQ(ids[t][i], ids[0][i]) << "text " << i;
    distinct.insert(ids[0][i]);
    EXPECT_EQ(pico_str_resolve({ids[0][i]}), "race-" + std::to_string(i));
  }
  // 300 distinct ids show that no two texts share one.
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kTexts));
}

}  // namespace
}  // namespace zarvo
