#pragma once

// The colour functions: the eight constructors (one per colour model) and the twelve methods,
// as the colour type's scope binds them; and that scope.

#include "zarvo/foundations/descriptors.h"

namespace zarvo {

extern const FuncDescriptor kColorLuma, kColorOklab, kColorOklch, kColorLinearRgb, kColorRgb, kColorCmyk, kColorHsl,
    kColorHsv;

// The scope of the `color` type: the colour-map module, the named colours, the constructors
// and the methods.
Scope color_scope();
// The `map` module with the fourteen preset colour maps, built once per process.
Module color_map_module();

}  // namespace zarvo
