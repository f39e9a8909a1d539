#pragma once

// What a `context` expression knows: where its element was placed and the styles in force
// there. Built-ins that need it (`here`, counters and states, `measure`, `to-absolute`,
// `query`) ask through three tracked operations; inside a memoised computation every distinct
// access is recorded with the hash of its outcome, so a cached result is reused only where the
// context answers the same.

#include <cstdint>
#include <optional>

#include "zarvo/foundations/content.h"
#include "zarvo/foundations/diag.h"
#include "zarvo/foundations/styles.h"
#include "zarvo/utils/memo.h"

namespace zarvo {

struct TrackedContext {
  std::optional<Location> location;
  const StyleChain* styles = nullptr;  // borrowed from the realization that made the context
};

// The operations, in their fixed order: the order is their identity in recorded accesses.
enum class ContextAccess : std::uint8_t { Location = 0, Styles = 1, Introspect = 2 };

// The 128-bit hash of what the operation gives on the context: success or error, then the
// location (by its fields), the chain (link by link, from the stored entry hashes) or the
// error's message and hints.
Hash128 context_outcome_hash(const TrackedContext& context, ContextAccess access);

template <>
struct Tracking<TrackedContext> {
  using Call = ContextAccess;
  static Hash128 replay(const TrackedContext& context, const ContextAccess& access) {
    return context_outcome_hash(context, access);
  }
};

// The context handed to every call; it records into the constraint of the memoised
// computation that is running, if any.
struct Context {
  explicit Context(const TrackedContext& value) noexcept : tracked(value) {}
  explicit Context(Tracked<TrackedContext> handle) noexcept : tracked(handle) {}
  Tracked<TrackedContext> tracked;
};

// "can only be used when context is known", with the hints on wrapping in `context`.
HintedError context_error();

// A null context knows nothing (evaluation outside any `context` expression).
HintedResult<Location> context_location(const Context* context);
HintedResult<const StyleChain*> context_styles(const Context* context);
// Succeeds when the location or the styles are known.
HintedResult<void> context_introspect(const Context* context);

// The `here` function.
extern const FuncDescriptor kHereFunc;

}  // namespace zarvo
