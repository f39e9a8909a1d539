/*
 * Supplies a pattern tile lookup that finds no frame.
 */
#include "page.h"
#include "tile_frame.h"

namespace zarvo::pdf {

// Null whatever the tile holds, so callers must check before dereferencing.
const Frame* tile_frame(const PatternTile&) { return nullptr; }

}  // namespace zarvo::pdf
