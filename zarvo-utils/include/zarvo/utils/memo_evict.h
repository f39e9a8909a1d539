#pragma once

// Emptying some caches of the memo and keeping others (see memo.h for memo_evict).

#include <span>
#include <string_view>

namespace zarvo {

// Empties every cache except those named (by the names memo_stats shows): for a host that
// compiles again at once, and knows which results of the last compilation the next reuses.
void memo_evict_all_but(std::span<const std::string_view> kept);

}  // namespace zarvo
