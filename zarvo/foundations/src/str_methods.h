#pragma once

// The pattern methods of `str`, in the order the type's scope lists them.

#include <span>

#include "zarvo/foundations/descriptors.h"

namespace zarvo {

std::span<const FuncDescriptor* const> str_pattern_methods();

}  // namespace zarvo
