#pragma once

// Widths and heights that may be automatic, resolved at the text size and, for sizes relative
// to the available space, against a base size.

#include "zarvo/foundations/cast_traits.h"
#include "zarvo/layout/geometry.h"

namespace zarvo {

// Automatic stays automatic; the em part of a relative length becomes points.
Axes<AutoOr<RelAbs>> resolve_smart_rel_pair(const Axes<AutoOr<Rel>>& pair, Abs text_size);
// Automatic stays automatic; a relative length becomes its ratio of the base (width for x,
// height for y; 0 when not finite) plus its resolved length.
Axes<AutoOr<Abs>> resolve_rel_axes_relative_to(const Axes<AutoOr<Rel>>& pair, Size base, Abs text_size);

// The children of a stack: spacing or a block.
using StackChild = std::variant<Spacing, Content>;
// As the `children` field shows them: spacing with a zero ratio as a length, with only a
// ratio as a ratio, else as a relative length; fractions as fractions; blocks as content.
Array stack_children_to_array(CowVec<StackChild> children);

}  // namespace zarvo
