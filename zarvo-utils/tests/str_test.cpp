/*
 * Checks that Str behaves as an independent value although short texts lie inside the object and
 * longer ones in a heap buffer that copies share. The tests cross the inline limit, change one of
 * several sharing copies, append a string to itself, and watch buffer addresses to see how growth
 * behaves. The last one copies and changes a shared text on eight threads at once.
 */
#include "zarvo/utils/str.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace zarvo {
namespace {

TEST(Str, InlineUpToFifteenBytesHeapFromSixteen) {
  const struct {
    std::size_t length;
    bool inline_expected;
  } cases[] = {{0, true}, {1, true}, {15, true}, {16, false}, {17, false}, {1000, false}};
  for (const auto& c : cases) {
    const std::string text(c.length, 'x');
    Str s(text);
    EXPECT_EQ(s.is_inline(), c.inline_expected) << c.length;
    EXPECT_EQ(s.size(), c.length);
    EXPECT_EQ(s.view(), text);
  }
}

TEST(Str, AppendCrossesTheInlineBoundary) {
  Str s("123456789012345");  // 15 bytes, inline
  ASSERT_TRUE(s.is_inline());
  s += "6";
  EXPECT_FALSE(s.is_inline());
  EXPECT_EQ(s.view(), "1234567890123456");
  s.truncate(3);
  EXPECT_EQ(s.view(), "123");
  Str e;
  e.push_back('a').append("bc");
  EXPECT_EQ(e, "abc");
}

TEST(Str, CopiesShareAndChangesStayPrivate) {
  Str a(std::string(40, 'a'));
  Str b = a;
  EXPECT_TRUE(a.is_shared());
  EXPECT_EQ(a.data(), b.data());
  // The append moves b to a buffer of its own, which leaves a as the sole holder of the old one.
  b += "!";
  EXPECT_EQ(a.size(), 40u);
  EXPECT_EQ(b.size(), 41u);
  EXPECT_FALSE(a.is_shared());
  Str c = a;
  c.data_mut()[0] = 'z';
  EXPECT_EQ(a.view()[0], 'a');
  EXPECT_EQ(c.view()[0], 'z');
  Str d = a;
  d.truncate(2);  // a shorter private copy
  EXPECT_EQ(d, "aa");
  EXPECT_EQ(a.size(), 40u);
}

TEST(Str, AppendOfItsOwnTextAndMoves) {
  Str s("abcdefghij");
  // The 10 bytes read lie in the storage being replaced, so they must be copied before it is
  // overwritten or released.
  s += s.view();  // source inside the string itself, crossing to the heap
  EXPECT_EQ(s, "abcdefghijabcdefghij");
  s += s.view();
  EXPECT_EQ(s.size(), 40u);
  Str moved = std::move(s);
  EXPECT_EQ(moved.size(), 40u);
  EXPECT_TRUE(s.empty());  // NOLINT: a moved-from string is empty
  s = moved;
  EXPECT_EQ(s, moved);
  EXPECT_LT(Str("abc"), Str("abd"));
  EXPECT_LT(Str("ab"), Str("abc"));
}

TEST(Str, AppendingToSharedCopiesKeepsTheBufferNearTheText) {
  // Each append moves a shared text to a new buffer; if that buffer doubled the previous one
  // rather than the text, 40 appends would ask for terabytes.
  Str s(std::string(1 << 20, 'x'));
  for (int i = 0; i < 40; ++i) {
    // Holding this copy makes the buffer shared at each append, so none can extend it in place.
    const Str kept = s;
    s += "y";
    EXPECT_EQ(kept.size() + 1, s.size());
  }
  EXPECT_EQ(s.size(), (1u << 20) + 40);
}

TEST(Str, RepeatedAppendReusesTheBuffer) {
  Str s;
  const char* last = nullptr;
  int moves = 0;
  for (int i = 0; i < 10000; ++i) {
    s += "word ";
    // The null start counts the first append as a move; the fourth, reaching 20 bytes, leaves the
    // inline storage.
    if (s.data() != last) ++moves;
    last = s.data();
  }
  EXPECT_EQ(s.size(), 50000u);
  EXPECT_LT(moves, 20);  // geometric growth
}

TEST(StrThreads, SharedBufferAcrossThreads) {
  const Str shared(std::string(100, 's'));
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // Captured by value, so each thread holds its own reference; all are gone after the joins,
    // hence the final unshared check.
    threads.emplace_back([shared] {
      for (int i = 0; i < 1000; ++i) {
        Str local = shared;
        local += "x";
        ASSERT_EQ(local.size(), 101u);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(shared.size(), 100u);
  EXPECT_FALSE(shared.is_shared());
}

}  // namespace
}  // namespace zarvo
