#pragma once

// Puts the introspection's built-ins (counters, states, query, locate, metadata, the methods of
// locations and numbering) in their placeholders' places in the library. Call once at start-up,
// before the first library is built; later calls change nothing.

namespace zarvo {

void install_introspection() noexcept;

}  // namespace zarvo
