#pragma once

// The math elements whose records live in this module take the places of their placeholders
// in the library.

namespace zarvo {

// Once, at start-up, before the first library is built.
void install_math_elements() noexcept;

}  // namespace zarvo
