#pragma once

// Joins the shape and image elements to the engine: supplies the elements, reads image files
// through the world, and registers each element's frame layout. Idempotent; the driver calls
// it at start-up with the other installers.

namespace zarvo {

void install_visualize_layouts();

}  // namespace zarvo
