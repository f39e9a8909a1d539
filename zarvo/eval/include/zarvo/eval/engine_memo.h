#pragma once

// Engine work cached with its tracked inputs (the world, the tracer, the index and the
// locator): a realization or a layout. The work hands out locations from a locator of its own,
// chained to the caller's; the caller's counts then move past what the result holds, whether
// the work ran or was reused.

#include "zarvo/eval/deadline.h"
#include "zarvo/eval/eval.h"
#include "zarvo/eval/tracer.h"
#include "zarvo/introspection/introspector.h"
#include "zarvo/introspection/locator.h"
#include "zarvo/utils/memo.h"

namespace zarvo {

// What cached engine work depends on besides its inputs and tracked handles: the nesting
// around it (depth and the files being evaluated) and the depth of show rules.
inline void hash_nesting(Hasher& h, const Engine& engine) {
  std::size_t depth = 0;
  for (const Route* r = engine.route; r; r = r->outer) {
    depth += r->len;
    if (r->id) hash_fields(h, *r->id);
  }
  hash_fields(h, depth, engine.show_depth);
}

template <class Output>
using EngineMemo = Memo<Output, Tracked<World>, TrackedMut<Tracer>, Tracked<Introspector>, Tracked<Locator>>;

// `body(inner)` gives the result; `visit(result, locator)` shows the locator what the result
// located. The engine must have a world.
template <class Output, class Body, class Visit>
Output cached_engine_work(EngineMemo<Output>& cache, Hash128 key, Engine& engine, Body&& body, Visit&& visit) {
  Tracer dropped;
  const TrackedMut<Tracer> tracer = engine.tracer ? *engine.tracer : TrackedMut<Tracer>(dropped);
  const Tracked<Introspector> index =
      engine.introspector ? *engine.introspector : Tracked<Introspector>(introspector_empty());
  Locator root;
  Locator& caller = engine.locator ? *engine.locator : root;
  Output result = cache.call(
      key,
      [&](Tracked<World> world, TrackedMut<Tracer> t, Tracked<Introspector> introspector, Tracked<Locator> outer) {
        Locator chained(outer);
        Engine inner = engine;
        inner.world.emplace(world);
        inner.tracer.emplace(t);
        inner.introspector.emplace(introspector);
        inner.locator = &chained;
        Output out = body(inner);
        forget_if_cut_short(inner);
        return out;
      },
      *engine.world, tracer, index, caller.track());
  if (result && engine.locator) visit(*result, *engine.locator);
  return result;
}

}  // namespace zarvo
