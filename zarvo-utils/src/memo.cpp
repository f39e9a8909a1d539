#include "zarvo/utils/memo.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace zarvo {

namespace {

std::atomic<std::uint64_t> g_next_identity{1};

// Every live cache, for memo_evict and memo_stats. Never destroyed: caches that are function
// statics deregister during exit, after other statics may be gone.
struct Registry {
  std::mutex mutex;
  std::vector<detail::MemoCacheBase*> caches;
};

Registry& registry() {
  static Registry* instance = new Registry();
  return *instance;
}

}  // namespace

std::uint64_t memo_next_identity() noexcept {
  return g_next_identity.fetch_add(1, std::memory_order_relaxed);
}

void memo_evict(std::uint64_t max_age) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  for (detail::MemoCacheBase* cache : r.caches) cache->evict(max_age);
}

std::vector<MemoStats> memo_stats() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  std::vector<MemoStats> out;
  out.reserve(r.caches.size());
  for (const detail::MemoCacheBase* cache : r.caches) out.push_back(cache->stats());
  return out;
}

namespace detail {

MemoCacheBase::MemoCacheBase(std::string_view name) : name_(name) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.caches.push_back(this);
}

MemoCacheBase::~MemoCacheBase() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  std::erase(r.caches, this);
}

namespace {

// Each thread keeps the answers it saw last in a small table of its own, in front of the
// shared one: validating the entries of a key asks the same calls again and again, and the
// shared table's lock is then the largest part of each question. An answer is known by its
// memory, the memory's generation (a clear starts a new one), the identity and the call.
struct NearAnswer {
  const ReplayMemory* memory = nullptr;
  std::uint64_t generation = 0;
  std::uint64_t identity = 0;
  Hash128 call_hash;
  Hash128 result_hash;
};
constexpr std::size_t kNearAnswers = 2048;  // a power of two
thread_local std::array<NearAnswer, kNearAnswers> t_near{};

NearAnswer& near_slot(std::uint64_t identity, Hash128 call_hash) {
  const std::size_t h = Hash128Hasher{}(call_hash) ^ (identity * 0x9E3779B97F4A7C15ull);
  return t_near[(h ^ (h >> 29)) & (kNearAnswers - 1)];
}

}  // namespace

std::optional<Hash128> ReplayMemory::find(std::uint64_t identity, Hash128 call_hash) const {
  const std::uint64_t generation = generation_.load(std::memory_order_acquire);
  NearAnswer& near = near_slot(identity, call_hash);
  if (near.memory == this && near.generation == generation && near.identity == identity && near.call_hash == call_hash)
    return near.result_hash;
  std::shared_lock lock(mutex_);
  if (auto it = results_.find(Key{identity, call_hash}); it != results_.end()) {
    near = NearAnswer{this, generation, identity, call_hash, it->second};
    return it->second;
  }
  return std::nullopt;
}

void ReplayMemory::remember(std::uint64_t identity, Hash128 call_hash, Hash128 result_hash) {
  std::unique_lock lock(mutex_);
  if (results_.size() >= kMaxRemembered) results_.clear();
  results_.emplace(Key{identity, call_hash}, result_hash);
  near_slot(identity, call_hash) =
      NearAnswer{this, generation_.load(std::memory_order_relaxed), identity, call_hash, result_hash};
}

void ReplayMemory::clear() {
  std::unique_lock lock(mutex_);
  results_.clear();
  // Every thread's near answers of this memory are now stale.
  generation_.fetch_add(1, std::memory_order_release);
}

}  // namespace detail

}  // namespace zarvo
