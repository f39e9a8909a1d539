#pragma once

// An alignment along one axis once resolved against the text direction: what layouters use.

#include "zarvo/layout/geometry.h"

namespace zarvo {

enum class FixedAlignment : std::uint8_t { Start, Center, End };

// Where the alignment sits within an extent: 0, half, or all of it.
Abs fixed_alignment_position(FixedAlignment a, Abs extent) noexcept;

}  // namespace zarvo
