#pragma once

// The engine's introspection inputs, as built-ins reach them (an engine outside a compilation
// reads the empty index).

#include "zarvo/eval/eval.h"
#include "zarvo/foundations/context.h"
#include "zarvo/introspection/introspector.h"

namespace zarvo {

inline Tracked<Introspector> engine_introspector(Engine* engine) {
  if (engine && engine->introspector) return *engine->introspector;
  return Tracked<Introspector>(introspector_empty());
}

// A read at the context's location: the context error as one diagnostic at the span.
inline SourceResult<Location> context_location_at(Context* context, Span span) {
  auto location = context_location(context);
  if (!location) return std::unexpected(hinted_error_at_span(span, location.error()));
  return *location;
}

// The one location a locatable selector stands for: a location selector directly, any other
// through the index, which needs a known context.
inline SourceResult<Location> selector_resolve_unique(const Selector& selector, Engine* engine, Context* context,
                                                      Span span) {
  if (const auto* l = std::get_if<Location>(&selector.repr())) return *l;
  if (auto known = context_introspect(context); !known) {
    return std::unexpected(hinted_error_at_span(span, known.error()));
  }
  auto element = introspector_query_unique(engine_introspector(engine), selector);
  if (!element) return error_at(span, element.error().view());
  return *element->record()->location;
}

}  // namespace zarvo
