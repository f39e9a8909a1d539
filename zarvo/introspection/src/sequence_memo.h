#pragma once

// The sequences of counters and states along the document, computed once per index: every
// read of a counter or state in an attempt (and in later attempts and compilations, while the
// index answers its queries the same) shares one computation. The sequence depends on the
// index it queried, on the files its update functions read, and on the warnings they gave,
// which are given again when the sequence is reused.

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
  return cache.call(
      h.finish(),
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
