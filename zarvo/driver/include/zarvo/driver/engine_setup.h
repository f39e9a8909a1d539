#pragma once

// Start-up of the engine: the modules above the value library put their built-ins and layout
// routines in place, once, before the first library is built. Every host (the application, the
// developer tool, tests) calls it before compiling.

namespace zarvo {

void install_engine() noexcept;

}  // namespace zarvo
