#pragma once

// The modules and global functions of the standard library that this library builds.

#include <optional>

#include "zarvo/foundations/descriptors.h"

namespace zarvo {

// The `calc` module: its 36 functions, then the constants inf, nan, pi, tau and e.
Module calc_module();
// The `sys` module: `version` (0.11.1), then `inputs` (an empty dictionary when none given).
Module sys_module(std::optional<Dict> inputs);

// `panic`, and `assert` with `eq` and `ne` in its scope.
const FuncDescriptor& panic_func() noexcept;
const FuncDescriptor& assert_func() noexcept;

// The engine's own version.
Version engine_version();

}  // namespace zarvo
