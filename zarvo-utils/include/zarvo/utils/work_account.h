#pragma once

// What work may spend: the memory it holds, counted as it is allocated, and the time until
// its deadline. A compilation opens an account (on its own thread and on every worker that does
// part of its work), so that code at any level, the decoders of the library included, can ask
// whether it must stop (work_must_stop) without an engine at hand. Every operator
// new and delete on a thread with an open account adds to it or takes from it the bytes of the
// block, whatever allocated them: values, content, layouts, decoded pictures, plugin memory.
//
// Two marks: past the limit the account is spent, which the engine's checks (those of its time
// limit, in every loop of evaluation, realization and layout) turn into an error; past the
// hard limit, some way above it, an allocation fails with WorkAccountSpent (a std::bad_alloc)
// before it takes memory, for work that allocates without meeting a check. The compile boundary
// turns either into "the document needs more memory than …".
//
// Each block carries the account it was counted on, so that it is taken back from that account
// wherever it is freed: on a thread of another compilation, on one that lets caches go behind
// the work, after the work ended (then from nothing). Blocks made outside an account count on
// none when they are freed.
//
// A block counts as its usable size; a thread adds what it allocates and frees to the account
// in batches of 256 KiB (kAccountBatch), so the account may be passed by at most one batch per
// thread that works on it before its limit is seen; a block of a batch's size or more is
// weighed before it is taken.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <new>
#include <optional>

namespace zarvo {

// What a thread counts before it adds to its account.
inline constexpr std::int64_t kAccountBatch = std::int64_t{256} << 10;

class WorkAccountSpent : public std::bad_alloc {
 public:
  const char* what() const noexcept override { return "the memory budget of the compilation is spent"; }
};

class WorkAccount {
 public:
  using Deadline = std::optional<std::chrono::steady_clock::time_point>;
  explicit WorkAccount(std::uint64_t limit, Deadline deadline = std::nullopt) noexcept;
  ~WorkAccount();

  const Deadline& deadline() const noexcept { return deadline_; }
  bool deadline_passed() const noexcept { return deadline_ && std::chrono::steady_clock::now() > *deadline_; }
  // The whole time the work was given: from the account's opening to its deadline (none
  // without a deadline), a figure of the limit itself rather than of the time left.
  std::optional<std::chrono::steady_clock::duration> time_limit() const noexcept {
    if (!deadline_) return std::nullopt;
    return std::max(*deadline_ - opened_, std::chrono::steady_clock::duration::zero());
  }
  WorkAccount(const WorkAccount&) = delete;
  WorkAccount& operator=(const WorkAccount&) = delete;

  std::uint64_t limit() const noexcept { return limit_; }
  // Bytes held now (of the counts flushed from the threads; each thread keeps back less than
  // one batch).
  std::int64_t held() const noexcept;
  // Whether the held bytes went past the limit at some point (it stays so).
  bool spent() const noexcept { return spent_.load(std::memory_order_relaxed); }
  // Whether `bytes` more still fit below the limit.
  bool has_room(std::uint64_t bytes) const noexcept;
  // The same, for work that must not start without the room: when `bytes` do not fit, the
  // account is marked spent, so the work's checks stop it.
  bool has_room_or_spend(std::uint64_t bytes) noexcept;
  // Marks the account spent (an allocation failed on its own, or the work was refused).
  void mark_spent() noexcept { spent_.store(true, std::memory_order_relaxed); }

  // Used by the allocation hooks: adds a signed amount (false when the hard limit is passed),
  // and whether `bytes` more stay within the hard limit.
  bool add(std::int64_t bytes) noexcept;
  bool within_hard_limit(std::uint64_t bytes) const noexcept;
  // What the blocks counted here carry to find the account again (0: an account that found no
  // place in the process's table, whose blocks are then not taken back when they are freed).
  std::uint64_t tag() const noexcept { return tag_; }

 private:
  const std::uint64_t limit_;
  const std::int64_t hard_limit_;
  const Deadline deadline_;
  const std::chrono::steady_clock::time_point opened_ = std::chrono::steady_clock::now();
  std::uint64_t tag_ = 0;
  std::atomic<std::uint64_t>* held_;  // in the process's table of accounts, or own_held_
  std::atomic<std::uint64_t> own_held_;
  std::atomic<bool> spent_{false};
};

// The account open on this thread, or null.
WorkAccount* current_work_account() noexcept;

// Whether the work on this thread must stop: its account is spent or its deadline has passed
// (never without an account).
bool work_must_stop() noexcept;

// Opens an account on this thread for the scope's lifetime (the one open before comes back
// at its end). Null opens none, so that work outside a compilation is not counted.
class WorkAccountScope {
 public:
  explicit WorkAccountScope(WorkAccount* account) noexcept;
  ~WorkAccountScope();
  WorkAccountScope(const WorkAccountScope&) = delete;
  WorkAccountScope& operator=(const WorkAccountScope&) = delete;

 private:
  WorkAccount* outer_;
};

// Whether this build counts allocations at all (sanitizer builds keep their own allocator).
bool memory_counting_active() noexcept;

}  // namespace zarvo
