#pragma once

// The background and border of a rectangular area as shapes: a fill with rounded corners and
// one stroke per side, each stroke centred on the edge; and the clip path along the inner
// edge of the strokes. Boxes, blocks, rectangles and squares draw themselves with these.

#include <optional>
#include <vector>

#include "zarvo/layout/sides.h"
#include "zarvo/visualize/shape.h"

namespace zarvo {

using SideStrokes = Sides<std::optional<FixedStroke>>;

// The fill shape (when there is a fill) and the stroke shapes, in drawing order. Uniform
// strokes without radii give one Rect shape carrying both (even with neither).
std::vector<Shape> styled_rect(Size size, const Corners<RelAbs>& radius, const std::optional<Paint>& fill,
                               const SideStrokes& strokes);

// The path along the inner edge of the strokes, with the clamped radii.
Path clip_rect(Size size, const Corners<RelAbs>& radius, const SideStrokes& strokes);

// Puts the background and border beneath the frame's items: the shapes of `styled_rect` for
// the frame enlarged by the outset (ratios of the frame's width and height), at (-left, -top).
// The frame's size and baseline stay.
void frame_fill_and_stroke(Frame& frame, const std::optional<Paint>& fill, const SideStrokes& strokes,
                           const Sides<RelAbs>& outset, const Corners<RelAbs>& radius, Span span);

}  // namespace zarvo
