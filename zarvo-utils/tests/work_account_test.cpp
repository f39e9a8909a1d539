#include "zarvo/utils/work_account.h"

#include "zarvo/utils/counted_heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace zarvo {
namespace {

constexpr std::int64_t kMiB = std::int64_t{1} << 20;
// What a thread may keep back of its count, and the bookkeeping of the tests themselves.
constexpr std::int64_t kSlack = 512 << 10;

using Blocks = std::vector<std::unique_ptr<char[]>>;

// Four mebibytes in large blocks and one in small ones.
Blocks allocate_some() {
  Blocks blocks;
  blocks.reserve(32 + 32768);
  for (int i = 0; i < 32; ++i) blocks.emplace_back(new char[128 << 10]);
  for (int i = 0; i < 32768; ++i) blocks.emplace_back(new char[32]);
  return blocks;
}

void free_on_another_thread(Blocks& blocks, WorkAccount* open_there = nullptr) {
  std::thread([&] {
    const WorkAccountScope scope(open_there);
    blocks.clear();
    blocks.shrink_to_fit();
  }).join();
}

// A block counted on an account is taken back from it wherever it is freed: on a thread with
// no account, on one with another account (which it leaves alone), after the work that made it
// ended.
TEST(WorkAccount, BlocksAreTakenBackFromTheirOwnAccount) {
  if (!memory_counting_active()) GTEST_SKIP() << "this build does not count allocations";
  for (const bool other_account_there : {false, true}) {
    SCOPED_TRACE(other_account_there ? "freed under another account" : "freed on a thread without one");
    WorkAccount account(std::uint64_t{1} << 40);
    WorkAccount other(std::uint64_t{1} << 40);
    Blocks blocks;
    {
      const WorkAccountScope scope(&account);
      blocks = allocate_some();
    }
    EXPECT_GT(account.held(), 5 * kMiB);
    free_on_another_thread(blocks, other_account_there ? &other : nullptr);
    EXPECT_LT(account.held(), kSlack);
    EXPECT_GT(other.held(), -kSlack);  // nothing of the first account's was taken from it
  }
}

// Blocks outlive their account (results handed on): freed later, they take nothing from the
// accounts open then; blocks made before an account opened take nothing from it either.
TEST(WorkAccount, OnlyItsOwnBlocksAreTakenFromAnAccount) {
  if (!memory_counting_active()) GTEST_SKIP() << "this build does not count allocations";
  Blocks outlived;
  {
    WorkAccount gone(std::uint64_t{1} << 40);
    const WorkAccountScope scope(&gone);
    outlived = allocate_some();
  }
  Blocks before = allocate_some();
  // Accounts opened after the first closed, one of them perhaps in its place in the table.
  std::vector<std::unique_ptr<WorkAccount>> later;
  for (int i = 0; i < 8; ++i) later.push_back(std::make_unique<WorkAccount>(std::uint64_t{1} << 40));
  {
    const WorkAccountScope scope(later.front().get());
    outlived.clear();
    before.clear();
  }
  free_on_another_thread(outlived, later.back().get());
  for (const auto& account : later) EXPECT_GT(account->held(), -kSlack);
}

// Past the limit the account is spent; past the hard mark an allocation is refused before it
// takes the memory, and what was counted goes back when it is freed.
TEST(WorkAccount, TheHardMarkRefusesAllocations) {
  if (!memory_counting_active()) GTEST_SKIP() << "this build does not count allocations";
  WorkAccount account(std::uint64_t{64} << 20);
  Blocks blocks;
  bool refused = false;
  {
    const WorkAccountScope scope(&account);
    try {
      for (int i = 0; i < 4096; ++i) blocks.emplace_back(new char[1 << 20]);
    } catch (const WorkAccountSpent&) {
      refused = true;
    }
  }
  EXPECT_TRUE(refused);
  EXPECT_TRUE(account.spent());
  EXPECT_LE(account.held(), 64 * kMiB + 16 * kMiB + kSlack);
  free_on_another_thread(blocks);
  EXPECT_LT(account.held(), kSlack);
}

// Work that must not start without its room is refused and spends the account; room that is
// there is only looked at, not taken.
TEST(WorkAccount, RoomOrSpend) {
  struct Case {
    std::uint64_t bytes;
    bool fits;
  };
  for (const Case& c : {Case{0, true}, Case{std::uint64_t{32} << 20, true}, Case{std::uint64_t{64} << 20, true},
                        Case{(std::uint64_t{64} << 20) + 1, false}, Case{~std::uint64_t{0}, false}}) {
    SCOPED_TRACE(c.bytes);
    WorkAccount account(std::uint64_t{64} << 20);
    EXPECT_EQ(account.has_room_or_spend(c.bytes), c.fits);
    EXPECT_EQ(account.spent(), !c.fits);
    EXPECT_EQ(account.held(), 0);
  }
}

// The C heap of libraries: counted like operator new, a block given back to the account it was
// counted on when realloc moves it or it is freed, and a large block past the limit refused
// before it is taken, the account spent.
TEST(WorkAccount, CountedHeapStaysOnTheAccount) {
  if (!memory_counting_active()) GTEST_SKIP() << "this build does not count allocations";
  WorkAccount account(std::uint64_t{64} << 20);
  void* block = nullptr;
  {
    const WorkAccountScope scope(&account);
    block = counted_malloc(std::size_t{4} << 20);
    ASSERT_NE(block, nullptr);
    std::memset(block, 7, std::size_t{4} << 20);
    block = counted_realloc(block, std::size_t{16} << 20);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(block)[(std::size_t{4} << 20) - 1], 7);
    EXPECT_GT(account.held(), 15 * kMiB);
    EXPECT_LT(account.held(), 17 * kMiB + kSlack);
    EXPECT_EQ(counted_malloc(std::size_t{64} << 20), nullptr);
    EXPECT_TRUE(account.spent());
    EXPECT_EQ(counted_realloc(block, std::size_t{80} << 20), nullptr);  // the block stays as it was
  }
  // Freed where no account is open, it is still taken from its own.
  counted_free(block);
  EXPECT_LT(account.held(), kSlack);
}

// Blocks of every alignment are the caller's to fill whole, are counted at least at their size
// and are given back in full, freed by the aligned forms on another thread.
TEST(WorkAccount, AlignedBlocksAreCountedAndGivenBack) {
  if (!memory_counting_active()) GTEST_SKIP() << "this build does not count allocations";
  WorkAccount account(std::uint64_t{1} << 40);
  struct Block {
    void* at;
    std::size_t align;
  };
  std::vector<Block> blocks;
  constexpr std::size_t kSize = 3000;
  const std::size_t aligns[] = {8, 16, 32, 64, 4096, 65536};
  {
    const WorkAccountScope scope(&account);
    for (int round = 0; round < 200; ++round) {
      for (const std::size_t align : aligns) {
        void* at = ::operator new(kSize, std::align_val_t{align});
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(at) % align, 0u) << align;
        std::memset(at, 0xA5, kSize);
        blocks.push_back({at, align});
      }
    }
    EXPECT_GE(account.held() + kSlack, static_cast<std::int64_t>(blocks.size() * kSize));
  }
  std::thread([&] {
    for (const Block& b : blocks) ::operator delete(b.at, std::align_val_t{b.align});
  }).join();
  EXPECT_LT(account.held(), kSlack);
  EXPECT_GT(account.held(), -kSlack);
}

}  // namespace
}  // namespace zarvo
