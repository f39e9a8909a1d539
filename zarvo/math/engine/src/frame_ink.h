#pragma once

// Where a frame puts ink: the boxes of its glyphs (by their outlines), shapes (with their
// strokes) and images, rather than the boxes of the frames that hold them, which also span the
// room around the ink (a line's ascent and depth, the width of its widest line).

#include <vector>

#include "zarvo/layout/frame.h"

namespace zarvo::math {

// A box in the coordinates of the frame walked, y downward.
struct InkBox {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The ink boxes of the frame's items (groups walked into), moved by `at`, appended to `out`.
// A group under a transform other than a translation counts as its whole transformed box.
void collect_ink(const Frame& frame, Point at, std::vector<InkBox>& out);

// The box around all the boxes; none for no boxes.
std::optional<InkBox> ink_bounds(const std::vector<InkBox>& boxes);

// Whether the two boxes overlap by more than `touch` along both axes.
bool ink_meets(const InkBox& a, const InkBox& b, double touch) noexcept;

}  // namespace zarvo::math
