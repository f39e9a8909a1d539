#pragma once

// The laid-out frame of a pattern's tile.

#include "zarvo/layout/frame.h"
#include "zarvo/visualize/pattern.h"

namespace zarvo::pdf {

// The tile's frame, or none when the layout left no frame record the writer can read.
const Frame* tile_frame(const PatternTile& tile);

}  // namespace zarvo::pdf
