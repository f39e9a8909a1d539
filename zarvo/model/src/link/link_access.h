#pragma once

// The engine's index of the previous layout attempt; outside a compilation the empty index.

#include "zarvo/eval/eval.h"
#include "zarvo/introspection/introspector.h"

namespace zarvo {

inline Tracked<Introspector> model_introspector(Engine* engine) {
  if (engine && engine->introspector) return *engine->introspector;
  return Tracked<Introspector>(introspector_empty());
}

}  // namespace zarvo
