/*
 * Keeps one process-wide list of live caches, which enter it when constructed and leave it when
 * destroyed. Eviction and statistics walk that list under its mutex. ReplayMemory stands apart: it
 * maps an identity and call hash to a result hash under its own reader-writer lock.
 */
#include "zarvo/utils/memo.h"
#include "zarvo/utils/memo_evict.h"

#include <algorithm>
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
  // Relaxed order is enough, since callers need distinct numbers and no ordering of other data.
  return g_next_identity.fetch_add(1, std::memory_order_relaxed);
}

void memo_evict(std::uint64_t max_age) {
  Registry& r = registry();
  // Held for the whole walk, so no cache can leave the list meanwhile; evict must not create or
  // destroy a cache on this thread, as the mutex is not recursive.
  std::lock_guard lock(r.mutex);
  for (detail::MemoCacheBase* cache : r.caches) cache->evict(max_age);
}

// An empty list empties every cache, and a name that matches no cache has no effect.
void memo_evict_all_but(std::span<const std::string_view> kept) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  for (detail::MemoCacheBase* cache : r.caches)
    if (std::find(kept.begin(), kept.end(), cache->stats().name) == kept.end()) cache->evict(0);
}

void memo_evict_only(std::span<const std::string_view> named) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  for (detail::MemoCacheBase* cache : r.caches)
    if (std::find(named.begin(), named.end(), cache->stats().name) != named.end()) cache->evict(0);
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

std::optional<Hash128> ReplayMemory::find(std::uint64_t identity, Hash128 call_hash) const {
  std::shared_lock lock(mutex_);
  if (auto it = results_.find(Key{identity, call_hash}); it != results_.end()) return it->second;
  return std::nullopt;
}

void ReplayMemory::remember(std::uint64_t identity, Hash128 call_hash, Hash128 result_hash) {
  std::unique_lock lock(mutex_);
  // At the cap everything is forgotten at once, even if this key is already present, so the map
  // then holds just the new entry.
  if (results_.size() >= kMaxRemembered) results_.clear();
  // For a key already present, emplace keeps the earlier result hash.
  results_.emplace(Key{identity, call_hash}, result_hash);
}

void ReplayMemory::clear() {
  std::unique_lock lock(mutex_);
  results_.clear();
}

}  // namespace detail

}  // namespace zarvo
