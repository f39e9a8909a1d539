#pragma once

// The frame steps of `move`, `scale` and `rotate` once their body is laid out: the origin
// point from the resolved origin alignment, the transform about it, and, with reflow, the
// frame taking the transformed body's bounding box.

#include "zarvo/layout/frame.h"

namespace zarvo {

enum class Reflow : std::uint8_t { No, Yes };

// Without reflow the frame keeps its size and its contents are wrapped in a group with the
// transform about the origin; with reflow the contents are also moved so that the bounding
// box of the transformed frame starts at the origin, and the frame takes the box's size. A
// transform that blows the box up to an infinite size is an error at the element's span.
SourceResult<void> transform_frame(Frame& frame, const Transform& transform, Axes<FixedAlignment> origin,
                                   Reflow reflow, Span span);

}  // namespace zarvo
