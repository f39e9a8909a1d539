#pragma once

// Memoisation of the engine's heavy computations across layout attempts and compilations.
//
// A memoised computation has plain inputs, hashed into a 128-bit key by its caller
// (hash_of), and tracked inputs, reached only through handles:
//   Tracked<T>     an immutable input (world, introspector, route, locator, context). Every
//                  call made through the handle is recorded in its constraint as (call hash,
//                  result hash), once per distinct call.
//   TrackedMut<T>  a mutable input (the tracer). Its calls go to a call log in order; reads
//                  are logged once per distinct answer.
// A stored entry is reused when its key matches and every recorded call, made again on the
// current inputs, gives the recorded result hash. On reuse the logged writes are applied to
// the current mutable inputs again, and the entry's recordings are joined into the caller's,
// so an enclosing memoised computation depends on everything its inner ones depended on,
// whether they ran or were reused.
//
// A tracked type describes its calls by specialising Tracking<T>:
//   immutable: using Call = ...;                          (hashable: the call hash)
//              static Hash128 replay(const T&, const Call&);  (make the call, hash its result)
//   mutable:   using Call = ...;
//              static bool is_read(const Call&);          (reads never change the value)
//              static Hash128 replay(const T&, const Call&);  (a read: hash its answer)
//              static void apply(T&, const Call&);        (a write: perform it again)
// A call's result must be hashed the same way when it is recorded and when it is replayed.
// Writes must not change what reads answer (true of the tracer: warnings and delayed errors do
// not move the inspected span), so validating a log replays its reads only.
//
// Rules that keep this sound:
// - No lock is held while a body, a replay or a tracked operation runs: bodies nest and
//   re-enter the same caches, and replays may themselves record into other constraints.
// - A handle's identity comes from a process-wide counter and is never reused. The value
//   behind an identity must give the same answers for as long as the handle is used; after a
//   change, make a new handle (which takes a new identity).
// - Outputs are stored and returned by copy: make them shared handles (Arc, CowVec) or small
//   values.
// - Caches never grow without bound: memo_evict(max_age), called after each compilation,
//   drops entries not used for more than max_age compilations, and a cache made with a byte
//   limit drops its least recently used entries when a new one would exceed it.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "zarvo/utils/arc.h"
#include "zarvo/utils/cow_vec.h"
#include "zarvo/utils/hash.h"
#include "zarvo/utils/hash_into.h"
#include "zarvo/utils/work_account.h"

namespace zarvo {

template <class T>
struct Tracking;

// The next handle identity of the process (never 0, never repeated).
std::uint64_t memo_next_identity() noexcept;

// Ages every entry of every cache by one compilation and drops those unused for more than
// `max_age` compilations; memo_evict(0) empties every cache.
void memo_evict(std::uint64_t max_age);

struct MemoStats {
  std::string name;
  std::size_t entries = 0;
  std::size_t bytes = 0;
  std::uint64_t hits = 0;
  std::uint64_t misses = 0;
};
// One line per live cache, in the order the caches were created.
std::vector<MemoStats> memo_stats();

inline constexpr std::size_t kMemoUnbounded = std::numeric_limits<std::size_t>::max();

template <class Call>
struct RecordedCall {
  Hash128 call_hash;
  Hash128 result_hash;
  Call call;
};

// A block of frozen records, with the handle it was last checked against and the outcome. Its
// records never change and a handle's value answers alike for as long as the handle is used, so
// one replay of the block settles it for that handle, however many entries hold it: a header on
// every page that reuses one walk over the document's marks checks the walk's reads once per
// layout, not once per page. Each outcome keeps one identity; a check against another handle
// replaces it (identities are never reused, so a stale one is never asked for).
template <class Record>
class FrozenBlock {
 public:
  explicit FrozenBlock(std::vector<Record> records) noexcept : records_(std::move(records)) {}

  std::size_t size() const noexcept { return records_.size(); }
  bool empty() const noexcept { return records_.empty(); }
  const Record& operator[](std::size_t k) const noexcept { return records_[k]; }
  auto begin() const noexcept { return records_.begin(); }
  auto end() const noexcept { return records_.end(); }

  // What a check against the handle `identity` found, when it was the last to be checked.
  std::optional<bool> outcome_for(std::uint64_t identity) const noexcept {
    if (identity == 0) return std::nullopt;
    if (held_for_.load(std::memory_order_relaxed) == identity) return true;
    if (failed_for_.load(std::memory_order_relaxed) == identity) return false;
    return std::nullopt;
  }
  void remember(std::uint64_t identity, bool holds) const noexcept {
    (holds ? held_for_ : failed_for_).store(identity, std::memory_order_relaxed);
  }

 private:
  std::vector<Record> records_;
  mutable std::atomic<std::uint64_t> held_for_{0};
  mutable std::atomic<std::uint64_t> failed_for_{0};
};

// The calls one computation recorded on an immutable input, frozen with its result: blocks of
// records shared with the entries they came from. A computation that reuses or runs a memoised
// one inside keeps that one's blocks rather than a copy of their records, so the reads of a
// helper that every page header calls are held once, not once per header. A call may occur in
// more than one block (with the same result: every block held for the same value).
template <class Record>
class FrozenCalls {
 public:
  using value_type = Record;
  using Block = FrozenBlock<Record>;

  FrozenCalls() = default;
  explicit FrozenCalls(std::vector<Arc<Block>> blocks) : blocks_(std::move(blocks)) {
    for (const Arc<Block>& b : blocks_) size_ += b->size();
  }

  // Every record, block after block.
  class const_iterator {
   public:
    using value_type = Record;
    using difference_type = std::ptrdiff_t;
    using reference = const Record&;
    using pointer = const Record*;
    using iterator_category = std::forward_iterator_tag;
    const_iterator() = default;
    const_iterator(const Arc<Block>* block, const Arc<Block>* end) : block_(block), end_(end) { skip_empty(); }
    reference operator*() const { return (**block_)[at_]; }
    pointer operator->() const { return &(**block_)[at_]; }
    const_iterator& operator++() {
      if (++at_ == (*block_)->size()) {
        ++block_;
        at_ = 0;
        skip_empty();
      }
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.block_ == b.block_ && a.at_ == b.at_;
    }

   private:
    void skip_empty() {
      while (block_ != end_ && (*block_)->empty()) ++block_;
    }
    const Arc<Block>* block_ = nullptr;
    const Arc<Block>* end_ = nullptr;
    std::size_t at_ = 0;
  };
  const_iterator begin() const { return {blocks_.data(), blocks_.data() + blocks_.size()}; }
  const_iterator end() const {
    const Arc<Block>* last = blocks_.data() + blocks_.size();
    return {last, last};
  }

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  // The record at a position of the iteration order (walks the blocks: for rare lookups).
  const Record& operator[](std::size_t k) const {
    for (const Arc<Block>& b : blocks_) {
      if (k < b->size()) return (*b)[k];
      k -= b->size();
    }
    std::abort();  // a position past the end is a fault of the caller
  }
  std::span<const Arc<Block>> blocks() const noexcept { return blocks_; }

 private:
  std::vector<Arc<Block>> blocks_;
  std::size_t size_ = 0;
};

// The calls recorded on one immutable input during one computation: each distinct call made
// directly once, in the order first made, and the frozen recordings of the memoised work it
// ran or reused, each block once.
template <class T>
class Constraint {
 public:
  using Call = typename Tracking<T>::Call;
  using Record = RecordedCall<Call>;
  using Frozen = FrozenCalls<Record>;

  Constraint() = default;
  Constraint(const Constraint&) = delete;
  Constraint& operator=(const Constraint&) = delete;

  // Keeps the first record of a call and discards later ones.
  void record(const Call& call, Hash128 result_hash) {
    const Hash128 call_hash = hash_of(call);
    std::unique_lock lock(mutex_);
    if (contains_locked(call_hash)) return;
    insert_locked(Record{call_hash, result_hash, call});
  }

  // Adds the calls this constraint does not hold yet (copies of them).
  void join(std::span<const Record> records) {
    if (records.empty()) return;
    std::unique_lock lock(mutex_);
    for (const Record& r : records) {
      if (!contains_locked(r.call_hash)) insert_locked(r);
    }
  }
  // Adds a frozen recording's blocks that this constraint does not hold yet: shared, not
  // copied, apart from small ones, whose calls are copied as if recorded here (a block of its own
  // for every few calls would cost more than the calls).
  void join(const Frozen& frozen) {
    if (frozen.empty()) return;
    std::unique_lock lock(mutex_);
    for (const Arc<typename Frozen::Block>& b : frozen.blocks()) {
      if (b->size() < kShareFrom) {
        for (const Record& r : *b) {
          if (!contains_locked(r.call_hash)) insert_locked(r);
        }
        continue;
      }
      if (holds_block_locked(b.get())) continue;
      blocks_.push_back(b);
      block_records_ += b->size();
      if (!seen_blocks_.empty() || blocks_.size() > kBlockSetFrom) {
        if (seen_blocks_.empty())
          for (const auto& held : blocks_) seen_blocks_.insert(held.get());
        seen_blocks_.insert(b.get());
      }
    }
  }

  // Every record: the direct calls, then those of the joined blocks.
  std::vector<Record> snapshot() const {
    std::shared_lock lock(mutex_);
    std::vector<Record> all;
    all.reserve(calls_.size() + block_records_);
    all.insert(all.end(), calls_.begin(), calls_.end());
    for (const auto& b : blocks_) all.insert(all.end(), b->begin(), b->end());
    return all;
  }
  // The records held (a call in more than one joined block counts as often).
  std::size_t size() const {
    std::shared_lock lock(mutex_);
    return calls_.size() + block_records_;
  }
  bool empty() const { return size() == 0; }

  // Whether every recorded call, made again on `value`, gives the recorded result hash. The
  // calls are replayed outside the lock, on a copy of the direct calls and of the block list.
  bool validate(const T& value) const {
    return validate(value, [] { return false; });
  }
  // The same, giving up (false) once `stop()` says so; it is asked before every 16th call
  // replayed, the first included.
  template <class Stop>
  bool validate(const T& value, Stop&& stop) const {
    std::vector<Record> direct;
    std::vector<Arc<typename Frozen::Block>> blocks;
    {
      std::shared_lock lock(mutex_);
      direct = calls_;
      blocks = blocks_;
    }
    std::size_t replayed = 0;
    const auto holds = [&](const Record& r) {
      if (replayed++ % 16 == 0 && stop()) return false;
      return Tracking<T>::replay(value, r.call) == r.result_hash;
    };
    if (!std::all_of(direct.begin(), direct.end(), holds)) return false;
    for (const auto& b : blocks)
      if (!std::all_of(b->begin(), b->end(), holds)) return false;
    return true;
  }

  // Moves the records out (the constraint is left empty): the direct calls (and those of the
  // small blocks joined) become a block of their own, without the room the vector grew (they are kept with a memoised result, often
  // for the rest of the process), ahead of the joined blocks.
  Frozen take() {
    std::unique_lock lock(mutex_);
    index_.clear();
    std::vector<Arc<typename Frozen::Block>> blocks;
    blocks.reserve(blocks_.size() + 1);
    if (!calls_.empty()) {
      std::vector<Record> calls = std::exchange(calls_, {});
      calls.shrink_to_fit();
      blocks.push_back(Arc<typename Frozen::Block>::make(std::move(calls)));
    }
    for (auto& b : blocks_) blocks.push_back(std::move(b));
    blocks_.clear();
    seen_blocks_.clear();
    block_records_ = 0;
    return Frozen(std::move(blocks));
  }

 private:
  // Small recordings (the usual case) are searched linearly; larger ones get an index: an
  // open-addressed table of record positions plus one (0 marks a free slot), at most half full.
  static constexpr std::size_t kIndexFrom = 16;
  // Joined blocks of fewer calls are copied; the blocks held are searched linearly up to this
  // many, then through a set.
  static constexpr std::size_t kShareFrom = 16;
  static constexpr std::size_t kBlockSetFrom = 16;

  bool holds_block_locked(const void* block) const {
    if (!seen_blocks_.empty()) return seen_blocks_.contains(block);
    return std::any_of(blocks_.begin(), blocks_.end(), [&](const auto& held) { return held.get() == block; });
  }

  std::size_t slot_of(Hash128 call_hash) const { return static_cast<std::size_t>(call_hash.lo) & (index_.size() - 1); }

  bool contains_locked(Hash128 call_hash) const {
    if (calls_.size() < kIndexFrom) {
      return std::any_of(calls_.begin(), calls_.end(),
                         [&](const Record& r) { return r.call_hash == call_hash; });
    }
    for (std::size_t i = slot_of(call_hash); index_[i] != 0; i = (i + 1) & (index_.size() - 1))
      if (calls_[index_[i] - 1].call_hash == call_hash) return true;
    return false;
  }
  void index_locked(std::size_t position) {
    std::size_t i = slot_of(calls_[position].call_hash);
    while (index_[i] != 0) i = (i + 1) & (index_.size() - 1);
    index_[i] = static_cast<std::uint32_t>(position + 1);
  }
  void insert_locked(Record record) {
    calls_.push_back(std::move(record));
    if (calls_.size() < kIndexFrom) return;
    if (calls_.size() * 2 > index_.size()) {
      index_.assign(std::max<std::size_t>(64, index_.size() * 2), 0);
      for (std::size_t p = 0; p < calls_.size(); ++p) index_locked(p);
    } else {
      index_locked(calls_.size() - 1);
    }
  }

  mutable std::shared_mutex mutex_;
  std::vector<Record> calls_;
  std::vector<std::uint32_t> index_;
  std::vector<Arc<typename Frozen::Block>> blocks_;
  std::unordered_set<const void*> seen_blocks_;
  std::size_t block_records_ = 0;
};

// The calls made on one mutable input during one computation, in order.
template <class T>
class CallLog {
 public:
  using Call = typename Tracking<T>::Call;
  using Record = RecordedCall<Call>;

  CallLog() = default;
  CallLog(const CallLog&) = delete;
  CallLog& operator=(const CallLog&) = delete;

  // Writes are appended however often they repeat; a read is appended only when no read with
  // the same call and answer is in the log yet.
  void record(const Call& call, Hash128 result_hash) {
    const Hash128 call_hash = hash_of(call);
    std::unique_lock lock(mutex_);
    append_locked(Record{call_hash, result_hash, call});
  }

  void join(std::span<const Record> records) {
    if (records.empty()) return;
    std::unique_lock lock(mutex_);
    for (const Record& r : records) append_locked(r);
  }

  std::vector<Record> snapshot() const {
    std::shared_lock lock(mutex_);
    return calls_;
  }
  std::size_t size() const {
    std::shared_lock lock(mutex_);
    return calls_.size();
  }

  std::vector<Record> take() {
    std::unique_lock lock(mutex_);
    return std::exchange(calls_, {});
  }

 private:
  void append_locked(Record record) {
    if (Tracking<T>::is_read(record.call)) {
      const bool seen = std::any_of(calls_.begin(), calls_.end(), [&](const Record& r) {
        return r.call_hash == record.call_hash && r.result_hash == record.result_hash;
      });
      if (seen) return;
    }
    calls_.push_back(std::move(record));
  }

  mutable std::shared_mutex mutex_;
  std::vector<Record> calls_;
};

// A handle of an immutable tracked input: the value, the constraint that records the calls
// made through it (none outside memoised work: calls then go straight through and nothing is
// hashed) and the identity of the value. A handle can be declared where T is only declared;
// Tracking<T> is needed where calls are recorded.
template <class T>
class Tracked {
 public:
  // A new handle, with a fresh identity and no constraint.
  explicit Tracked(const T& value) noexcept : value_(&value), id_(memo_next_identity()) {}
  // A new handle whose value is known to answer, for every memoised result that held for the
  // handle `settled`, what that result recorded: a stored result that was last found to hold
  // for `settled` is reused without asking this value again.
  Tracked(const T& value, std::uint64_t settled) noexcept : value_(&value), id_(memo_next_identity()), alias_(settled) {}

  // The value itself, for the tracked operations of T (which record their calls).
  const T& untracked() const noexcept { return *value_; }
  std::uint64_t identity() const noexcept { return id_; }
  // The handle this one answers for (0: none).
  std::uint64_t alias() const noexcept { return alias_; }
  Constraint<T>* constraint() const noexcept { return constraint_; }
  bool is_recording() const noexcept { return constraint_ != nullptr; }

  // The same value and identity, recording into `constraint` (nullptr: no recording).
  Tracked recording_into(Constraint<T>* constraint) const noexcept {
    Tracked copy = *this;
    copy.constraint_ = constraint;
    return copy;
  }

  // Records a call (anything that converts to Tracking<T>::Call) whose result is `result`,
  // hashed as hash_of(result) only when recording.
  template <class C, class R>
  void record(const C& call, const R& result) const {
    if (constraint_) constraint_->record(call, hash_of(result));
  }
  // Records a call; `result_hash()` gives the result's hash and runs only when recording.
  template <class C, class F>
  void record_with(const C& call, F&& result_hash) const {
    if (constraint_) constraint_->record(call, std::forward<F>(result_hash)());
  }

 private:
  const T* value_;
  Constraint<T>* constraint_ = nullptr;
  std::uint64_t id_;
  std::uint64_t alias_ = 0;
};

// A handle of a mutable tracked input: the value and the call log that records the calls made
// through it (none outside memoised work).
template <class T>
class TrackedMut {
 public:
  explicit TrackedMut(T& value) noexcept : value_(&value) {}

  T& untracked() const noexcept { return *value_; }
  CallLog<T>* log() const noexcept { return log_; }
  bool is_recording() const noexcept { return log_ != nullptr; }

  TrackedMut recording_into(CallLog<T>* log) const noexcept {
    TrackedMut copy = *this;
    copy.log_ = log;
    return copy;
  }

  template <class C, class R>
  void record(const C& call, const R& result) const {
    if (log_) log_->record(call, hash_of(result));
  }
  template <class C, class F>
  void record_with(const C& call, F&& result_hash) const {
    if (log_) log_->record(call, std::forward<F>(result_hash)());
  }

 private:
  T* value_;
  CallLog<T>* log_ = nullptr;
};

namespace detail {

// Per handle identity, the result hashes of calls already replayed against that value, so
// that a key with many entries replays each distinct call once.
class ReplayMemory {
 public:
  std::optional<Hash128> find(std::uint64_t identity, Hash128 call_hash) const;
  void remember(std::uint64_t identity, Hash128 call_hash, Hash128 result_hash);
  void clear();

 private:
  struct Key {
    std::uint64_t identity;
    Hash128 call_hash;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const noexcept {
      return Hash128Hasher{}(k.call_hash) ^ (k.identity * 0xC2B2AE3D27D4EB4Full);
    }
  };
  // Identities die with their compilation; past this size the memory starts afresh.
  static constexpr std::size_t kMaxRemembered = std::size_t{1} << 16;

  mutable std::shared_mutex mutex_;
  std::unordered_map<Key, Hash128, KeyHash> results_;
};

// How a cache treats each kind of handle.
template <class H>
struct HandleOps;

template <class T>
struct HandleOps<Tracked<T>> {
  using Recording = Constraint<T>;
  using Frozen = typename Constraint<T>::Frozen;
  // Whether one recorded call can sort a key's entries by its result (see Memo's probes).
  static constexpr bool kProbes = true;

  // An entry used through a recording handle has its calls in that recording, and so in the
  // compilation's own, which the compile checks on its final index: `marker` remembers the
  // handle. An entry marked for this handle, or for the one it answers for, holds as it is.
  static std::uint64_t marker(const Tracked<T>& handle) { return handle.is_recording() ? handle.identity() : 0; }
  static bool marked(std::uint64_t mark, const Tracked<T>& handle) {
    return mark != 0 && (mark == handle.identity() || mark == handle.alias());
  }

  // The call's result on the handle's value now, through `memory`.
  static Hash128 replay_one(const typename Constraint<T>::Record& r, const Tracked<T>& handle, ReplayMemory& memory) {
    if (auto known = memory.find(handle.identity(), r.call_hash)) return *known;
    const Hash128 now = Tracking<T>::replay(handle.untracked(), r.call);
    memory.remember(handle.identity(), r.call_hash, now);
    return now;
  }

  // Block by block; a block already checked against the handle is not replayed again. `memory`
  // is null when the key has a single entry: no call of its own blocks would be asked twice.
  static bool holds(const Frozen& calls, const Tracked<T>& handle, ReplayMemory* memory) {
    const std::uint64_t identity = handle.identity();
    for (const auto& block : calls.blocks()) {
      if (auto known = block->outcome_for(identity)) {
        if (!*known) return false;
        continue;
      }
      const bool held = std::all_of(block->begin(), block->end(), [&](const auto& r) {
        Hash128 now;
        if (!memory) {
          now = Tracking<T>::replay(handle.untracked(), r.call);
        } else if (auto known = memory->find(identity, r.call_hash)) {
          now = *known;
        } else {
          now = Tracking<T>::replay(handle.untracked(), r.call);
          memory->remember(identity, r.call_hash, now);
        }
        return now == r.result_hash;
      });
      block->remember(identity, held);
      if (!held) return false;
    }
    return true;
  }
  static void reuse(const Frozen& calls, const Tracked<T>& caller) {
    if (auto* c = caller.constraint()) c->join(calls);
  }
  static Tracked<T> rebind(const Tracked<T>& caller, Recording& fresh) {
    return caller.recording_into(&fresh);
  }
  static void join_into_caller(const Frozen& calls, const Tracked<T>& caller) {
    if (auto* c = caller.constraint()) c->join(calls);
  }

  // What an entry holds of its recording apart from the blocks, which entries share: a cache
  // counts each block it holds once (see Memo::hold_blocks_locked).
  static std::size_t unshared_bytes(const Frozen& calls) {
    return calls.blocks().size() * sizeof(Arc<typename Frozen::Block>);
  }
  // Calls f(block, its bytes) for each block.
  template <class F>
  static void each_block(const Frozen& calls, F&& f) {
    using Record = typename Frozen::value_type;
    for (const auto& b : calls.blocks())
      f(static_cast<const void*>(b.get()), sizeof(typename Frozen::Block) + b->size() * sizeof(Record));
  }
};

template <class T>
struct HandleOps<TrackedMut<T>> {
  using Recording = CallLog<T>;
  using Frozen = std::vector<typename CallLog<T>::Record>;
  // A log's reads are replayed afresh (the value changes as writes are applied).
  static constexpr bool kProbes = false;
  static std::uint64_t marker(const TrackedMut<T>&) { return 0; }
  static bool marked(std::uint64_t, const TrackedMut<T>&) { return false; }

  static bool holds(const Frozen& calls, const TrackedMut<T>& handle, ReplayMemory*) {
    for (const auto& r : calls) {
      if (Tracking<T>::is_read(r.call) &&
          Tracking<T>::replay(handle.untracked(), r.call) != r.result_hash) {
        return false;
      }
    }
    return true;
  }
  static void reuse(const Frozen& calls, const TrackedMut<T>& caller) {
    for (const auto& r : calls) {
      if (!Tracking<T>::is_read(r.call)) Tracking<T>::apply(caller.untracked(), r.call);
    }
    if (auto* log = caller.log()) log->join(calls);
  }
  static TrackedMut<T> rebind(const TrackedMut<T>& caller, Recording& fresh) {
    return caller.recording_into(&fresh);
  }
  static void join_into_caller(const Frozen& calls, const TrackedMut<T>& caller) {
    if (auto* log = caller.log()) log->join(calls);
  }

  // A log is the entry's own.
  static std::size_t unshared_bytes(const Frozen& calls) {
    return calls.size() * sizeof(typename Frozen::value_type);
  }
  template <class F>
  static void each_block(const Frozen&, F&&) {}
};

// What memo_evict and memo_stats see of a cache.
class MemoCacheBase {
 public:
  explicit MemoCacheBase(std::string_view name);
  virtual ~MemoCacheBase();
  MemoCacheBase(const MemoCacheBase&) = delete;
  MemoCacheBase& operator=(const MemoCacheBase&) = delete;

  virtual void evict(std::uint64_t max_age) = 0;
  virtual MemoStats stats() const = 0;

 protected:
  std::string name_;
};

}  // namespace detail

// The process-wide cache of one memoised computation whose result is an `Output` and whose
// tracked inputs are `Handles...` (Tracked<T> or TrackedMut<T>), validated in that order.
// Made once, usually as a function-local static:
//
//   static Memo<Result, Tracked<World>, TrackedMut<Tracer>> cache("eval_string");
//   return cache.call(hash_of(text, span, mode), [&](Tracked<World> w, TrackedMut<Tracer> t) {
//     return eval_string(w, t, text, span, mode);
//   }, world, tracer);
template <class Output, class... Handles>
class Memo final : public detail::MemoCacheBase {
 public:
  using OutputBytes = std::size_t (*)(const Output&);

  // `max_bytes` bounds the cache's estimated size (entries plus `output_bytes` of each output,
  // when given); a result larger than the bound alone is returned without being stored.
  explicit Memo(std::string_view name, std::size_t max_bytes = kMemoUnbounded,
                OutputBytes output_bytes = nullptr)
      : MemoCacheBase(name), max_bytes_(max_bytes), output_bytes_(output_bytes) {}

  // Runs `body(handles...)` (with handles that record into fresh recordings) unless a stored
  // entry for `key` still holds for the given handles.
  template <class Body>
  Output call(Hash128 key, Body&& body, const Handles&... handles) {
    // Take the key's entries out under the read lock (a shared copy of the list); testing them
    // replays calls, which must not run under the lock.
    CowVec<Arc<Entry>> candidates;
    std::optional<ProbeCall> probe;
    {
      std::shared_lock lock(mutex_);
      if (auto it = buckets_.find(key); it != buckets_.end()) candidates = it->second;
      if (candidates.size() >= kProbeFrom) {
        if (auto p = probes_.find(key); p != probes_.end()) {
          probe.emplace(ProbeCall{p->second.handle, p->second.call_hash, *p->second.from, p->second.at});
        }
      }
    }
    detail::ReplayMemory* memory = candidates.size() > 1 ? &memory_ : nullptr;
    if (probe) {
      // Entries whose probe call answered otherwise cannot hold: test only those that gave
      // today's answer, and those that never made the call.
      const Hash128 now = probe_replay(*probe->from, probe->handle, probe->at, memory_, handles...,
                                       std::index_sequence_for<Handles...>{});
      std::vector<Arc<Entry>> narrowed;
      bool narrowed_ok = false;
      {
        std::shared_lock lock(mutex_);
        if (auto p = probes_.find(key);
            p != probes_.end() && p->second.handle == probe->handle && p->second.call_hash == probe->call_hash) {
          narrowed_ok = true;
          if (auto r = p->second.by_result.find(now); r != p->second.by_result.end()) {
            narrowed.insert(narrowed.end(), r->second.begin(), r->second.end());
          }
          narrowed.insert(narrowed.end(), p->second.without.begin(), p->second.without.end());
        }
      }
      if (narrowed_ok) {
        // Tested newest first, as the whole list would be.
        std::sort(narrowed.begin(), narrowed.end(),
                  [](const Arc<Entry>& a, const Arc<Entry>& b) { return a->seq < b->seq; });
        candidates = CowVec<Arc<Entry>>(std::span<const Arc<Entry>>(narrowed));
      }
    }
    for (std::size_t i = candidates.size(); i-- > 0;) {
      const Entry& entry = *candidates[i];
      if (holds(entry, memory, handles..., std::index_sequence_for<Handles...>{})) {
        entry.age.store(0, std::memory_order_relaxed);
        mark(entry, handles..., std::index_sequence_for<Handles...>{});
        reuse(entry, handles..., std::index_sequence_for<Handles...>{});
        hits_.fetch_add(1, std::memory_order_relaxed);
        return entry.output;
      }
    }
    misses_.fetch_add(1, std::memory_order_relaxed);
    return run_and_store(key, std::forward<Body>(body), handles..., std::index_sequence_for<Handles...>{});
  }

  void evict(std::uint64_t max_age) override {
    std::vector<Arc<Entry>> dropped;  // destroyed after the lock is released
    {
      std::unique_lock lock(mutex_);
      for (auto it = buckets_.begin(); it != buckets_.end();) {
        CowVec<Arc<Entry>>& list = it->second;
        bool any_old = false;
        for (const Arc<Entry>& e : list) {
          if (e->age.fetch_add(1, std::memory_order_relaxed) + 1 > max_age) any_old = true;
        }
        if (any_old) {
          CowVec<Arc<Entry>> kept;
          for (const Arc<Entry>& e : list) {
            if (e->age.load(std::memory_order_relaxed) > max_age) {
              bytes_ -= e->bytes;
              release_blocks_locked(*e);
              --entries_;
              dropped.push_back(e);
            } else {
              kept.push_back(e);
            }
          }
          list = std::move(kept);
          reindex_locked(it->first, list);
        }
        it = list.empty() ? buckets_.erase(it) : std::next(it);
      }
    }
    memory_.clear();
  }

  MemoStats stats() const override {
    std::shared_lock lock(mutex_);
    return MemoStats{name_, entries_, bytes_, hits_.load(std::memory_order_relaxed),
                     misses_.load(std::memory_order_relaxed)};
  }

 private:
  struct Entry {
    Entry(Output out, std::tuple<typename detail::HandleOps<Handles>::Frozen...> recs,
          std::size_t size, std::uint64_t order)
        : output(std::move(out)), recordings(std::move(recs)), bytes(size), seq(order) {}
    const Output output;
    const std::tuple<typename detail::HandleOps<Handles>::Frozen...> recordings;
    const std::size_t bytes;
    const std::uint64_t seq;  // the order of storing, for the byte bound
    // For each input, the recording handle through which the entry was last used (0: none).
    mutable std::array<std::atomic<std::uint64_t>, sizeof...(Handles)> held_for{};
    // Compilations since the entry was last used; only the cache's lock orders the rest.
    mutable std::atomic<std::uint64_t> age{0};
  };

  template <std::size_t... I>
  static bool holds(const Entry& entry, [[maybe_unused]] detail::ReplayMemory* memory, const Handles&... handles,
                    std::index_sequence<I...>) {
    // In the declared order of the inputs, stopping at the first that fails.
    return ((detail::HandleOps<Handles>::marked(entry.held_for[I].load(std::memory_order_relaxed), handles) ||
             detail::HandleOps<Handles>::holds(std::get<I>(entry.recordings), handles, memory)) &&
            ...);
  }

  template <std::size_t... I>
  static void mark(const Entry& entry, const Handles&... handles, std::index_sequence<I...>) {
    // A use through a handle that records nothing leaves the last mark: it still holds.
    [[maybe_unused]] auto one = [](std::atomic<std::uint64_t>& slot, std::uint64_t m) {
      if (m != 0) slot.store(m, std::memory_order_relaxed);
    };
    (one(entry.held_for[I], detail::HandleOps<Handles>::marker(handles)), ...);
  }

  template <std::size_t... I>
  static void reuse(const Entry& entry, const Handles&... handles, std::index_sequence<I...>) {
    (detail::HandleOps<Handles>::reuse(std::get<I>(entry.recordings), handles), ...);
  }

  template <class Body, std::size_t... I>
  Output run_and_store(Hash128 key, Body&& body, const Handles&... handles, std::index_sequence<I...>) {
    std::tuple<typename detail::HandleOps<Handles>::Recording...> fresh;
    Output output = std::forward<Body>(body)(detail::HandleOps<Handles>::rebind(handles, std::get<I>(fresh))...);
    std::tuple<typename detail::HandleOps<Handles>::Frozen...> frozen{std::get<I>(fresh).take()...};
    (detail::HandleOps<Handles>::join_into_caller(std::get<I>(frozen), handles), ...);

    std::size_t bytes = sizeof(Entry) + sizeof(Arc<Entry>) + (output_bytes_ ? output_bytes_(output) : 0);
    ((bytes += detail::HandleOps<Handles>::unshared_bytes(std::get<I>(frozen))), ...);
    std::size_t alone = bytes;  // with every block, as if no other entry held one
    [[maybe_unused]] const auto add = [&](const void*, std::size_t b) { alone += b; };
    (detail::HandleOps<Handles>::each_block(std::get<I>(frozen), add), ...);
    if (alone > max_bytes_) return output;
    // Work that must stop (its deadline passed, its memory spent) keeps what it found to
    // itself: the result may be cut short, and making room for it would take the time the
    // work no longer has.
    if (work_must_stop()) return output;

    const std::uint64_t seq = next_seq_.fetch_add(1, std::memory_order_relaxed);
    Arc<Entry> entry = Arc<Entry>::make(output, std::move(frozen), bytes, seq);
    mark(*entry, handles..., std::index_sequence_for<Handles...>{});
    std::vector<Arc<Entry>> dropped;  // destroyed after the lock is released
    {
      std::unique_lock lock(mutex_);
      CowVec<Arc<Entry>>& list = buckets_[key];
      hold_blocks_locked(*entry);
      list.push_back(std::move(entry));
      probe_add_locked(key, list);
      bytes_ += bytes;
      ++entries_;
      if (bytes_ > max_bytes_) shrink_locked(seq, dropped);
    }
    return output;
  }

  // The blocks of recordings, which the entries share (every footer of a book holds the one walk
  // over its section marks that they all reused), are counted once per cache: by the number of
  // entries holding each, with its bytes. A block counted once for every entry holding it would
  // make a book of a thousand one-page chapters fill its bound with one block's copies, drop
  // the walk itself and run it again for every page. The map is keyed by address: a block held
  // here stays alive, so no other block takes its address.
  struct HeldBlock {
    std::size_t entries = 0;
    std::size_t bytes = 0;
  };
  static constexpr std::size_t kHeldBlockBytes = 64;  // its place in the map
  template <std::size_t... I>
  static void each_block_of(const Entry& e, auto&& f, std::index_sequence<I...>) {
    (detail::HandleOps<Handles>::each_block(std::get<I>(e.recordings), f), ...);
  }
  void hold_blocks_locked(const Entry& e) {
    each_block_of(e, [&](const void* block, std::size_t bytes) {
      HeldBlock& held = held_blocks_[block];
      if (held.entries++ == 0) {
        held.bytes = bytes + kHeldBlockBytes;
        bytes_ += held.bytes;
      }
    }, std::index_sequence_for<Handles...>{});
  }
  void release_blocks_locked(const Entry& e) {
    each_block_of(e, [&](const void* block, std::size_t) {
      auto it = held_blocks_.find(block);
      if (it == held_blocks_.end()) return;
      if (--it->second.entries == 0) {
        bytes_ -= it->second.bytes;
        held_blocks_.erase(it);
      }
    }, std::index_sequence_for<Handles...>{});
  }

  // Drops the longest unused entries (the oldest first among equals) until the cache is back
  // to seven eighths of its bound, so that a full cache does not sort on every store. The
  // victims are chosen first and each bucket they sit in is then filtered in one pass: a key
  // shown in thousands of places holds thousands of entries, and taking them out one at a time
  // moves the rest of the list (or copies it, while a lookup shares it) for every one.
  void shrink_locked(std::uint64_t keep_seq, std::vector<Arc<Entry>>& dropped) {
    struct Victim {
      std::uint64_t age;
      std::uint64_t seq;
      const Entry* entry;
      Hash128 key;
    };
    std::vector<Victim> victims;
    victims.reserve(entries_);
    for (const auto& [key, list] : buckets_) {
      for (const Arc<Entry>& e : list) {
        if (e->seq != keep_seq) victims.push_back({e->age.load(std::memory_order_relaxed), e->seq, e.get(), key});
      }
    }
    std::sort(victims.begin(), victims.end(), [](const Victim& a, const Victim& b) {
      return a.age != b.age ? a.age > b.age : a.seq < b.seq;
    });
    const std::size_t target = max_bytes_ - max_bytes_ / 8;
    std::size_t left = bytes_;
    std::size_t chosen = 0;
    // A block's bytes are freed with the last of its holders to go.
    std::unordered_map<const void*, std::size_t> holders_left;
    while (chosen < victims.size() && left > target) {
      const Entry& e = *victims[chosen++].entry;
      left -= e.bytes;
      each_block_of(e, [&](const void* block, std::size_t) {
        auto held = held_blocks_.find(block);
        if (held == held_blocks_.end()) return;
        auto it = holders_left.try_emplace(block, held->second.entries).first;
        if (--it->second == 0) left -= held->second.bytes;
      }, std::index_sequence_for<Handles...>{});
    }
    victims.resize(chosen);
    // By key, and by storing order within a key, for the filtering below.
    std::sort(victims.begin(), victims.end(), [](const Victim& a, const Victim& b) {
      return a.key != b.key ? a.key < b.key : a.seq < b.seq;
    });
    std::vector<std::uint64_t> seqs(victims.size());
    for (std::size_t i = 0; i < victims.size(); ++i) seqs[i] = victims[i].seq;
    for (std::size_t first = 0; first < victims.size();) {
      std::size_t last = first;
      while (last < victims.size() && victims[last].key == victims[first].key) ++last;
      const Hash128 key = victims[first].key;
      const auto goes = [&](std::uint64_t seq) {
        return std::binary_search(seqs.begin() + static_cast<std::ptrdiff_t>(first),
                                  seqs.begin() + static_cast<std::ptrdiff_t>(last), seq);
      };
      auto it = buckets_.find(key);
      CowVec<Arc<Entry>> kept;
      for (const Arc<Entry>& e : it->second) {
        if (goes(e->seq)) {
          bytes_ -= e->bytes;
          release_blocks_locked(*e);
          --entries_;
          dropped.push_back(e);
        } else {
          kept.push_back(e);
        }
      }
      if (kept.empty()) {
        buckets_.erase(it);
        probes_.erase(key);
      } else {
        it->second = std::move(kept);
        reindex_locked(key, it->second);
      }
      first = last;
    }
  }

  // A key shown in many places (a page header on every page) gathers an entry per place, and
  // testing them one after another costs the number of entries on each call. Once a key has
  // kProbeFrom entries, one recorded call on which its entries disagree (the location asked
  // of the context) becomes its probe: the entries are filed by that call's result, a lookup
  // replays it once and tests only the entries filed under today's answer (and those that
  // never made the call). A call replayed on the same value always answers alike, so the
  // entries left out are exactly those whose test would fail on that call.
  static constexpr std::size_t kProbeFrom = 4;

  struct ProbeCall {
    std::size_t handle;
    Hash128 call_hash;
    Arc<Entry> from;  // an entry that recorded the call, to replay it from
    std::size_t at;   // the call's place in that entry's recording
  };
  struct Probe {
    std::size_t handle = 0;
    Hash128 call_hash;
    std::optional<Arc<Entry>> from;
    std::size_t at = 0;
    std::unordered_map<Hash128, std::vector<Arc<Entry>>, Hash128Hasher> by_result;
    std::vector<Arc<Entry>> without;
  };

  template <class Frozen>
  static std::optional<std::pair<std::size_t, Hash128>> find_in(const Frozen& calls, Hash128 call_hash) {
    std::size_t k = 0;
    for (const auto& r : calls) {
      if (r.call_hash == call_hash) return std::pair{k, r.result_hash};
      ++k;
    }
    return std::nullopt;
  }
  // Where the entry recorded the call on the handle, and with what result.
  template <std::size_t... I>
  static std::optional<std::pair<std::size_t, Hash128>> find_call(const Entry& e, [[maybe_unused]] std::size_t handle,
                                                                  [[maybe_unused]] Hash128 call_hash,
                                                                  std::index_sequence<I...>) {
    std::optional<std::pair<std::size_t, Hash128>> out;
    ((I == handle ? void(out = find_in(std::get<I>(e.recordings), call_hash)) : void()), ...);
    return out;
  }

  // The first call of `newer` on the handle that `older` also made, with another result.
  template <class H, class Frozen>
  static std::optional<std::size_t> differing(const Frozen& newer, const Frozen& older) {
    if constexpr (!detail::HandleOps<H>::kProbes) {
      return std::nullopt;
    } else {
      if (newer.empty() || older.empty()) return std::nullopt;
      std::unordered_map<Hash128, Hash128, Hash128Hasher> theirs;
      theirs.reserve(older.size());
      for (const auto& r : older) theirs.emplace(r.call_hash, r.result_hash);
      std::size_t k = 0;
      for (const auto& r : newer) {
        auto it = theirs.find(r.call_hash);
        if (it != theirs.end() && it->second != r.result_hash) return k;
        ++k;
      }
      return std::nullopt;
    }
  }
  template <std::size_t... I>
  static std::optional<std::pair<std::size_t, std::size_t>> choose_probe(const Entry& newer, const Entry& older,
                                                                         std::index_sequence<I...>) {
    std::optional<std::pair<std::size_t, std::size_t>> out;
    // A memo without handles has nothing to probe: the folds below are empty.
    [[maybe_unused]] auto try_one = [&](std::size_t handle, std::optional<std::size_t> at) {
      if (!out && at) out = std::pair{handle, *at};
    };
    ((out ? void() : try_one(I, differing<Handles>(std::get<I>(newer.recordings), std::get<I>(older.recordings)))),
     ...);
    return out;
  }

  template <class H, class Frozen>
  static Hash128 replay_at(const Frozen& calls, std::size_t at, const H& handle, detail::ReplayMemory& memory) {
    if constexpr (detail::HandleOps<H>::kProbes) {
      return detail::HandleOps<H>::replay_one(calls[at], handle, memory);
    } else {
      return Hash128{};
    }
  }
  template <std::size_t... I>
  static Hash128 probe_replay(const Entry& from, [[maybe_unused]] std::size_t handle, [[maybe_unused]] std::size_t at,
                              [[maybe_unused]] detail::ReplayMemory& memory,
                              const Handles&... handles, std::index_sequence<I...>) {
    Hash128 out;
    ((I == handle ? void(out = replay_at(std::get<I>(from.recordings), at, handles, memory)) : void()), ...);
    return out;
  }

  void file_locked(Probe& p, const Arc<Entry>& e) {
    if (auto found = find_call(*e, p.handle, p.call_hash, std::index_sequence_for<Handles...>{})) {
      if (!p.from) {
        p.from = e;
        p.at = found->first;
      }
      p.by_result[found->second].push_back(e);
    } else {
      p.without.push_back(e);
    }
  }

  // Files the key's newest entry, or chooses the key's probe once it has enough entries.
  void probe_add_locked(Hash128 key, const CowVec<Arc<Entry>>& list) {
    if (auto p = probes_.find(key); p != probes_.end()) {
      file_locked(p->second, list.back());
      return;
    }
    if (list.size() < kProbeFrom) return;
    const auto chosen = choose_probe(*list[list.size() - 1], *list[list.size() - 2], std::index_sequence_for<Handles...>{});
    if (!chosen) return;
    const auto found = find_call_at(*list.back(), chosen->first, chosen->second, std::index_sequence_for<Handles...>{});
    Probe& p = probes_[key];
    p.handle = chosen->first;
    p.call_hash = found;
    for (const Arc<Entry>& e : list) file_locked(p, e);
  }
  template <std::size_t... I>
  static Hash128 find_call_at(const Entry& e, [[maybe_unused]] std::size_t handle, [[maybe_unused]] std::size_t at,
                              std::index_sequence<I...>) {
    Hash128 out;
    ((I == handle ? void(out = std::get<I>(e.recordings)[at].call_hash) : void()), ...);
    return out;
  }

  // Files the key's entries afresh after some were dropped.
  void reindex_locked(Hash128 key, const CowVec<Arc<Entry>>& list) {
    auto p = probes_.find(key);
    if (p == probes_.end()) return;
    Probe fresh;
    fresh.handle = p->second.handle;
    fresh.call_hash = p->second.call_hash;
    for (const Arc<Entry>& e : list) file_locked(fresh, e);
    if (fresh.from) {
      p->second = std::move(fresh);
    } else {
      probes_.erase(p);
    }
  }

  const std::size_t max_bytes_;
  const OutputBytes output_bytes_;

  mutable std::shared_mutex mutex_;
  std::unordered_map<Hash128, CowVec<Arc<Entry>>, Hash128Hasher> buckets_;
  std::unordered_map<Hash128, Probe, Hash128Hasher> probes_;
  std::unordered_map<const void*, HeldBlock> held_blocks_;
  std::size_t bytes_ = 0;
  std::size_t entries_ = 0;

  std::atomic<std::uint64_t> next_seq_{0};

  std::atomic<std::uint64_t> hits_{0};
  std::atomic<std::uint64_t> misses_{0};
  detail::ReplayMemory memory_;
};

}  // namespace zarvo
