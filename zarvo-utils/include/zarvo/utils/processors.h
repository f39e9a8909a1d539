#pragma once

namespace zarvo {

// The processors this process may run on: fewer than the machine has when it is pinned to
// some of them (taskset, a container's CPU set). At least 1.
unsigned usable_processors() noexcept;

}  // namespace zarvo
