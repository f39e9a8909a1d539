#pragma once

// Emptying some caches of the memo and keeping others (see memo.h for memo_evict).

#include <span>
#include <string_view>

namespace zarvo {

// Empties every cache except those named (by the names memo_stats shows): for a host that
// compiles again at once, and knows which results of the last compilation the next reuses.
void memo_evict_all_but(std::span<const std::string_view> kept);
// Empties the caches named and keeps every other: for a host that knows a cache's results serve
// nothing more (the syntax trees, once a compilation that is not followed by another has
// evaluated its files).
void memo_evict_only(std::span<const std::string_view> named);

}  // namespace zarvo
