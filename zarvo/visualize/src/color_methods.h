#pragma once

// The colour methods, in the order the colour type's scope binds them, and the cast of one
// argument of `mix`.

#include "zarvo/foundations/descriptors.h"
#include "zarvo/visualize/color.h"

namespace zarvo {

extern const FuncDescriptor* const kColorMethods[12];

// A colour (weight 1) or an array of a colour and a weight (integer, float or ratio).
StrResult<WeightedColor> weighted_color_from_value(Value v);

}  // namespace zarvo
