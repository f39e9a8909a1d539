#include "zarvo/utils/work_account.h"

#include "zarvo/utils/counted_heap.h"

#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZARVO_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ZARVO_SANITIZED_ALLOCATOR 1
#endif
#endif

namespace zarvo {

namespace {

// Above the limit by a sixteenth (at least 16 MiB): room for the work between two checks, and
// with what the process holds besides and what its allocator keeps, still within a tenth above
// the limit.
std::int64_t hard_limit_for(std::uint64_t limit) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() / 2);
  const std::uint64_t capped = std::min(limit, kMax);
  return static_cast<std::int64_t>(capped + std::max<std::uint64_t>(capped / 16, std::uint64_t{16} << 20));
}

// The process's table of open accounts. A slot holds the bytes its account holds (biased, in
// the low bits) and the slot's generation (in the high bits, moved on as an account leaves it),
// in one word: a block freed after its account closed, or once its slot is someone else's,
// finds another generation there and is taken back from nothing.
constexpr unsigned kHeldBits = 44;
constexpr std::uint64_t kHeldMask = (std::uint64_t{1} << kHeldBits) - 1;
constexpr std::uint64_t kBias = std::uint64_t{1} << (kHeldBits - 1);  // held bytes of ±8 TiB
constexpr std::uint64_t kGenerationMask = (std::uint64_t{1} << (64 - kHeldBits)) - 1;
constexpr std::uint32_t kSlots = 4096;

struct Slot {
  std::atomic<std::uint64_t> word{0};
  std::atomic<bool> used{false};
};
constinit Slot g_slots[kSlots];
constinit std::atomic<std::uint32_t> g_next_slot{0};

std::int64_t held_of(std::uint64_t word) noexcept {
  return static_cast<std::int64_t>(word & kHeldMask) - static_cast<std::int64_t>(kBias);
}

// A block's tag: the slot (from 1) in the low half, its generation in the high one.
std::uint32_t slot_of(std::uint64_t tag) noexcept { return static_cast<std::uint32_t>(tag) - 1; }
std::uint64_t generation_of(std::uint64_t tag) noexcept { return tag >> 32; }

struct ThreadCount {
  WorkAccount* account;
  std::int64_t pending;  // counted here, not yet added to the account
};
constinit thread_local ThreadCount t_count{nullptr, 0};

void flush(ThreadCount& t) noexcept {
  if (t.account && t.pending != 0) (void)t.account->add(t.pending);
  t.pending = 0;
}

}  // namespace

WorkAccount::WorkAccount(std::uint64_t limit, Deadline deadline) noexcept
    : limit_(limit), hard_limit_(hard_limit_for(limit)), deadline_(deadline), held_(&own_held_), own_held_(kBias) {
  for (std::uint32_t tries = 0; tries < kSlots; ++tries) {
    const std::uint32_t at = g_next_slot.fetch_add(1, std::memory_order_relaxed) % kSlots;
    Slot& slot = g_slots[at];
    bool used = false;
    if (!slot.used.compare_exchange_strong(used, true, std::memory_order_acquire)) continue;
    // The slot's last account left it with a generation of its own: this one's is the next.
    const std::uint64_t generation = slot.word.load(std::memory_order_relaxed) >> kHeldBits;
    slot.word.store((generation << kHeldBits) | kBias, std::memory_order_relaxed);
    tag_ = (generation << 32) | (at + 1);
    held_ = &slot.word;
    return;
  }
  // Thousands of accounts open at once: this one counts its blocks and is never given them back.
}

WorkAccount::~WorkAccount() {
  if (tag_ == 0) return;
  Slot& slot = g_slots[slot_of(tag_)];
  const std::uint64_t next = (generation_of(tag_) + 1) & kGenerationMask;
  slot.word.store((next << kHeldBits) | kBias, std::memory_order_relaxed);
  slot.used.store(false, std::memory_order_release);
}

std::int64_t WorkAccount::held() const noexcept { return held_of(held_->load(std::memory_order_relaxed)); }

bool WorkAccount::has_room(std::uint64_t bytes) const noexcept {
  const std::int64_t held_now = std::max<std::int64_t>(held(), 0);
  return static_cast<std::uint64_t>(held_now) <= limit_ && bytes <= limit_ - static_cast<std::uint64_t>(held_now);
}

bool WorkAccount::has_room_or_spend(std::uint64_t bytes) noexcept {
  if (has_room(bytes)) return true;
  mark_spent();
  return false;
}

bool WorkAccount::within_hard_limit(std::uint64_t bytes) const noexcept {
  const std::int64_t held_now = held();
  return held_now <= hard_limit_ && bytes <= static_cast<std::uint64_t>(hard_limit_ - held_now);
}

bool WorkAccount::add(std::int64_t bytes) noexcept {
  const std::int64_t now =
      held_of(held_->fetch_add(static_cast<std::uint64_t>(bytes), std::memory_order_relaxed)) + bytes;
  if (now > 0 && static_cast<std::uint64_t>(now) > limit_) mark_spent();
  return now <= hard_limit_;
}

WorkAccount* current_work_account() noexcept { return t_count.account; }

bool work_must_stop() noexcept {
  const WorkAccount* account = t_count.account;
  return account && (account->spent() || account->deadline_passed());
}

WorkAccountScope::WorkAccountScope(WorkAccount* account) noexcept : outer_(t_count.account) {
  flush(t_count);
  t_count.account = account;
}

WorkAccountScope::~WorkAccountScope() {
  flush(t_count);
  t_count.account = outer_;
}

#ifdef ZARVO_SANITIZED_ALLOCATOR
bool memory_counting_active() noexcept { return false; }
void* counted_malloc(std::size_t size) noexcept { return std::malloc(size == 0 ? 1 : size); }
void* counted_realloc(void* block, std::size_t size) noexcept { return std::realloc(block, size == 0 ? 1 : size); }
void counted_free(void* block) noexcept { std::free(block); }
#else
bool memory_counting_active() noexcept { return true; }
#endif

}  // namespace zarvo

#ifndef ZARVO_SANITIZED_ALLOCATOR

// The replaceable global allocation functions, every form of them: a form left to the standard
// library (or to a malloc that brings its own, as mimalloc does) would allocate past the count.
// Blocks are counted by their usable size, whichever form frees them.

namespace zarvo {
namespace {

// A thread adds its allocations to the shared count in steps of a batch, so that the count
// costs one atomic operation per batch rather than one per block.
constexpr std::int64_t kStep = kAccountBatch;

void* aligned_block(std::size_t size, std::size_t align) noexcept {
  if (align <= alignof(std::max_align_t)) return std::malloc(size);
  void* block = nullptr;
  return posix_memalign(&block, align, size) == 0 ? block : nullptr;
}

// A block's tag sits in its last bytes (of its usable size, which malloc knows again when the
// block is freed); most blocks have that room anyway, malloc rounding up as it does.
constexpr std::size_t kTagBytes = sizeof(std::uint64_t);

std::uint64_t tag_in(void* block, std::size_t usable) noexcept {
  std::uint64_t tag = 0;
  std::memcpy(&tag, static_cast<char*>(block) + usable - kTagBytes, kTagBytes);
  return tag;
}

// Takes `bytes` back from the account of `tag`, if it is still open.
void credit(std::uint64_t tag, std::int64_t bytes) noexcept {
  std::atomic<std::uint64_t>& word = g_slots[slot_of(tag)].word;
  std::uint64_t now = word.load(std::memory_order_relaxed);
  while ((now >> kHeldBits) == generation_of(tag)) {
    if (word.compare_exchange_weak(now, now - static_cast<std::uint64_t>(bytes), std::memory_order_relaxed)) return;
  }
}

// Takes a block of `size` bytes (at least 1) aligned to `align`, counted on this thread's
// account: WorkAccountSpent when it would pass the account's hard limit, std::bad_alloc when
// the system has no memory.
void* counted_new(std::size_t size, std::size_t align) {
  ThreadCount& t = t_count;
  if (size > std::numeric_limits<std::size_t>::max() - kTagBytes) throw std::bad_alloc();
  if (t.account && size >= static_cast<std::size_t>(kStep)) {
    // A large block is weighed before it is taken.
    flush(t);
    if (!t.account->within_hard_limit(size)) {
      t.account->mark_spent();
      throw WorkAccountSpent();
    }
  }
  while (true) {
    if (void* block = aligned_block(size + kTagBytes, align)) {
      const std::size_t usable = malloc_usable_size(block);
      const std::uint64_t tag = t.account ? t.account->tag() : 0;
      std::memcpy(static_cast<char*>(block) + usable - kTagBytes, &tag, kTagBytes);
      if (!t.account) return block;
      t.pending += static_cast<std::int64_t>(usable);
      if (t.pending < kStep) return block;
      const std::int64_t step = t.pending;
      t.pending = 0;
      if (t.account->add(step)) return block;
      // Past the hard limit: the block is given back and the work that asked for it ends.
      (void)t.account->add(-step);
      std::free(block);
      throw WorkAccountSpent();
    }
    if (std::new_handler handler = std::get_new_handler()) {
      handler();
      continue;
    }
    if (t.account) t.account->mark_spent();
    throw std::bad_alloc();
  }
}

void* counted_new_nothrow(std::size_t size, std::size_t align) noexcept {
  try {
    return counted_new(size, align);
  } catch (...) {
    return nullptr;
  }
}

// Gives the bytes of a block back to the account of its tag.
void uncount_block(ThreadCount& t, std::uint64_t tag, std::int64_t usable) noexcept {
  if (tag == 0) return;
  if (t.account && t.account->tag() == tag) {
    t.pending -= usable;
    if (t.pending <= -kStep) flush(t);
  } else {
    credit(tag, usable);
  }
}

// Gives a block back to the account it was counted on: through this thread's count when that
// account is open here, else straight to it.
void counted_delete(void* block) noexcept {
  if (!block) return;
  const std::size_t usable = malloc_usable_size(block);
  uncount_block(t_count, tag_in(block, usable), static_cast<std::int64_t>(usable));
  std::free(block);
}

constexpr std::size_t kPlain = alignof(std::max_align_t);

// Counts a block of `usable` bytes on this thread's account.
void count_block(ThreadCount& t, std::int64_t usable) noexcept {
  if (!t.account) return;
  t.pending += usable;
  if (t.pending >= kStep) flush(t);
}

// Whether `bytes` more may be taken by C code, which meets no check of the account between its
// allocations: a large block must fit below the limit itself, and when it does not the account
// is spent.
bool c_block_fits(ThreadCount& t, std::size_t bytes) noexcept {
  if (!t.account || bytes < static_cast<std::size_t>(kStep)) return true;
  flush(t);
  return t.account->has_room_or_spend(bytes);
}

}  // namespace

void* counted_malloc(std::size_t size) noexcept {
  ThreadCount& t = t_count;
  if (size > std::numeric_limits<std::size_t>::max() - kTagBytes || !c_block_fits(t, size)) return nullptr;
  return counted_new_nothrow(size == 0 ? 1 : size, kPlain);
}

void* counted_realloc(void* block, std::size_t size) noexcept {
  if (!block) return counted_malloc(size);
  ThreadCount& t = t_count;
  if (size == 0) size = 1;
  const std::size_t old_usable = malloc_usable_size(block);
  if (size > std::numeric_limits<std::size_t>::max() - kTagBytes) return nullptr;
  if (size + kTagBytes > old_usable && !c_block_fits(t, size + kTagBytes - old_usable)) return nullptr;
  const std::uint64_t old_tag = tag_in(block, old_usable);
  // realloc moves the bytes (or the pages) itself; the tag is written again at the new end.
  void* grown = std::realloc(block, size + kTagBytes);
  if (!grown) {
    if (t.account) t.account->mark_spent();
    return nullptr;
  }
  const std::size_t usable = malloc_usable_size(grown);
  const std::uint64_t tag = t.account ? t.account->tag() : 0;
  std::memcpy(static_cast<char*>(grown) + usable - kTagBytes, &tag, kTagBytes);
  uncount_block(t, old_tag, static_cast<std::int64_t>(old_usable));
  count_block(t, static_cast<std::int64_t>(usable));
  return grown;
}

void counted_free(void* block) noexcept { counted_delete(block); }

}  // namespace zarvo

void* operator new(std::size_t size) { return zarvo::counted_new(size, zarvo::kPlain); }
void* operator new[](std::size_t size) { return zarvo::counted_new(size, zarvo::kPlain); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return zarvo::counted_new_nothrow(size, zarvo::kPlain);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return zarvo::counted_new_nothrow(size, zarvo::kPlain);
}
void* operator new(std::size_t size, std::align_val_t align) {
  return zarvo::counted_new(size, static_cast<std::size_t>(align));
}
void* operator new[](std::size_t size, std::align_val_t align) {
  return zarvo::counted_new(size, static_cast<std::size_t>(align));
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return zarvo::counted_new_nothrow(size, static_cast<std::size_t>(align));
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return zarvo::counted_new_nothrow(size, static_cast<std::size_t>(align));
}

void operator delete(void* block) noexcept { zarvo::counted_delete(block); }
void operator delete[](void* block) noexcept { zarvo::counted_delete(block); }
void operator delete(void* block, std::size_t) noexcept { zarvo::counted_delete(block); }
void operator delete[](void* block, std::size_t) noexcept { zarvo::counted_delete(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { zarvo::counted_delete(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { zarvo::counted_delete(block); }
void operator delete(void* block, std::align_val_t) noexcept { zarvo::counted_delete(block); }
void operator delete[](void* block, std::align_val_t) noexcept { zarvo::counted_delete(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { zarvo::counted_delete(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { zarvo::counted_delete(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { zarvo::counted_delete(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { zarvo::counted_delete(block); }

#endif
