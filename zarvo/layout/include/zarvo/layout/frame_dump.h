#pragma once

// A text form of laid-out frames for tests and the developer tool: one line per frame and
// per item, nested by indentation, with positions and sizes in points.
//
//   page 1: 200pt × 100pt
//     frame 200pt × 100pt soft
//       (10pt, 20pt) group
//         frame 50pt × 10pt hard baseline 8pt
//       (0pt, 0pt) meta link "https://x" 10pt × 10pt
//       (5pt, 5pt) shape <shape repr>
//
// Text, shape and image items show their record's repr (the owning library's); a record
// without one shows its kind.

#include <span>
#include <string>

#include "zarvo/layout/frame.h"

namespace zarvo {

std::string frame_dump(const Frame& frame);
// Pages numbered from 1.
std::string pages_dump(std::span<const Frame> pages);

}  // namespace zarvo
