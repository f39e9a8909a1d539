#include "zarvo/utils/work_account.h"

#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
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

// A thread adds its allocations to the shared count in steps of this much, so that the count
// costs one atomic operation per step rather than one per block.
constexpr std::int64_t kStep = std::int64_t{256} << 10;

// Above the limit by a sixteenth (at least 16 MiB): room for the work between two checks, and
// with what the process holds besides and what its allocator keeps, still within a tenth above
// the limit.
std::int64_t hard_limit_for(std::uint64_t limit) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() / 2);
  const std::uint64_t capped = std::min(limit, kMax);
  return static_cast<std::int64_t>(capped + std::max<std::uint64_t>(capped / 16, std::uint64_t{16} << 20));
}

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
    : limit_(limit), hard_limit_(hard_limit_for(limit)), deadline_(deadline) {}

bool WorkAccount::has_room(std::uint64_t bytes) const noexcept {
  const std::int64_t held_now = std::max<std::int64_t>(held(), 0);
  return static_cast<std::uint64_t>(held_now) <= limit_ && bytes <= limit_ - static_cast<std::uint64_t>(held_now);
}

bool WorkAccount::within_hard_limit(std::uint64_t bytes) const noexcept {
  const std::int64_t held_now = held();
  return held_now <= hard_limit_ && bytes <= static_cast<std::uint64_t>(hard_limit_ - held_now);
}

bool WorkAccount::add(std::int64_t bytes) noexcept {
  const std::int64_t now = held_.fetch_add(bytes, std::memory_order_relaxed) + bytes;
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
#else
bool memory_counting_active() noexcept { return true; }
#endif

}  // namespace zarvo

#ifndef ZARVO_SANITIZED_ALLOCATOR

// The replaceable global allocation functions, every form of them: a form left to the standard
// library (or to a malloc that brings its own, as mimalloc does) would allocate past the count.
// Blocks are counted by their usable size, which malloc knows again when they are freed,
// whichever form frees them.

namespace zarvo {
namespace {

void* aligned_block(std::size_t size, std::size_t align) noexcept {
  if (align <= alignof(std::max_align_t)) return std::malloc(size);
  void* block = nullptr;
  return posix_memalign(&block, align, size) == 0 ? block : nullptr;
}

// Takes a block of `size` bytes (at least 1) aligned to `align`, counted on this thread's
// account: WorkAccountSpent when it would pass the account's hard limit, std::bad_alloc when
// the system has no memory.
void* counted_new(std::size_t size, std::size_t align) {
  ThreadCount& t = t_count;
  if (size == 0) size = 1;
  if (t.account && size >= static_cast<std::size_t>(kStep)) {
    // A large block is weighed before it is taken.
    flush(t);
    if (!t.account->within_hard_limit(size)) {
      t.account->mark_spent();
      throw WorkAccountSpent();
    }
  }
  while (true) {
    if (void* block = aligned_block(size, align)) {
      if (!t.account) return block;
      t.pending += static_cast<std::int64_t>(malloc_usable_size(block));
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

void counted_delete(void* block) noexcept {
  if (!block) return;
  ThreadCount& t = t_count;
  if (t.account) {
    t.pending -= static_cast<std::int64_t>(malloc_usable_size(block));
    if (t.pending <= -kStep) flush(t);
  }
  std::free(block);
}

constexpr std::size_t kPlain = alignof(std::max_align_t);

}  // namespace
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
