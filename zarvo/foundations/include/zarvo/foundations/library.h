#pragma once

// The modules of the standard library that this library builds: `calc` and `sys`.

#include <optional>

#include "zarvo/foundations/value.h"

namespace zarvo {

// The `calc` module: its 36 functions, then the constants inf, nan, pi, tau and e.
Module calc_module();
// The `sys` module: `version` (0.11.1), then `inputs` (an empty dictionary when none given).
Module sys_module(std::optional<Dict> inputs);

// The engine's own version.
Version engine_version();

}  // namespace zarvo
