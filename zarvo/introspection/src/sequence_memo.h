#pragma once

// The sequences of counters and states along the document, computed once per index: every
// read of a counter or state in an attempt (and in later attempts and compilations, while the
// index answers its queries the same) shares one computation. The sequence depends on the
// index it queried, on the files its update functions read, and on the warnings they gave,
// which are given again when the sequence is reused.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "engine_access.h"
#include "zarvo/eval/deadline.h"
#include "zarvo/eval/eval.h"
#include "zarvo/eval/tracer.h"
#include "zarvo/utils/memo.h"

namespace zarvo {

// The nesting the update functions run in: how deep, and which files are open (the same
// calls at another depth may reach a depth limit).
inline void hash_sequence_route(Hasher& h, const Route* route) {
  std::size_t depth = 0;
  for (const Route* r = route; r; r = r->outer) {
    depth += r->len;
    if (r->id) hash_fields(h, *r->id);
  }
  hash_fields(h, depth);
}

// The workers ahead of a flow reach its first numbered elements together, and each would
// compute the same sequence beside the others: one computes it while the others wait for its
// entry. A thread computing a sequence never waits for another (one sequence that reads another
// computes that one itself), so no two threads wait for each other; and a wait ends after a
// while regardless, the waiter then computing the sequence itself.
class SequenceFlight {
 public:
  explicit SequenceFlight(const Hash128& key) : key_(key) {
    if (computing() > 0) return;
    Flights& flights = in_flight();
    std::unique_lock lock(flights.mutex);
    if (flights.flying(key)) {
      ++flights.waiting;
      flights.landed.wait_for(lock, kLongestWait, [&] { return !flights.flying(key); });
      --flights.waiting;
      return;
    }
    flights.keys.push_back(key);
    owner_ = true;
    ++computing();
  }
  ~SequenceFlight() {
    if (!owner_) return;
    --computing();
    Flights& flights = in_flight();
    std::unique_lock lock(flights.mutex);
    std::erase(flights.keys, key_);
    // Most reads find the sequence in the memo, with nobody waiting.
    if (flights.waiting == 0) return;
    lock.unlock();
    flights.landed.notify_all();
  }
  SequenceFlight(const SequenceFlight&) = delete;
  SequenceFlight& operator=(const SequenceFlight&) = delete;

 private:
  static constexpr std::chrono::milliseconds kLongestWait{100};
  struct Flights {
    std::mutex mutex;
    std::condition_variable landed;
    std::vector<Hash128> keys;  // a few at a time: one per thread at most
    std::size_t waiting = 0;
    bool flying(const Hash128& key) const { return std::find(keys.begin(), keys.end(), key) != keys.end(); }
  };
  static Flights& in_flight() {
    static Flights flights;
    return flights;
  }
  static std::size_t& computing() {
    thread_local std::size_t depth = 0;
    return depth;
  }
  Hash128 key_;
  bool owner_ = false;
};

template <class Output>
using SequenceMemo = Memo<Output, Tracked<World>, Tracked<Introspector>, TrackedMut<Tracer>>;

// `body(engine)` computes the sequence with an engine whose tracked inputs record into the
// entry. Without a world (evaluation outside a compilation) nothing is cached.
template <class Output, class Body>
Output memoized_sequence(SequenceMemo<Output>& cache, Hash128 key, Engine* engine, Body&& body) {
  if (!engine || !engine->world) return body(engine);
  Hasher h;
  hash_fields(h, key);
  hash_sequence_route(h, engine->route);
  Tracer dropped;
  const TrackedMut<Tracer> tracer = engine->tracer ? *engine->tracer : TrackedMut<Tracer>(dropped);
  const Hash128 full = h.finish();
  const SequenceFlight flight(full);
  return cache.call(
      full,
      [&](Tracked<World> world, Tracked<Introspector> introspector, TrackedMut<Tracer> t) {
        Engine inner = *engine;
        inner.world.emplace(world);
        inner.introspector.emplace(introspector);
        inner.tracer.emplace(t);
        Output out = body(&inner);
        forget_if_cut_short(inner);
        return out;
      },
      *engine->world, engine_introspector(engine), tracer);
}

}  // namespace zarvo
