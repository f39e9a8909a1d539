#pragma once

// Connects the colour, gradient and pattern bindings to the library below: the scopes of the
// `color` and `gradient` types, the constructor of `pattern`, the operations of colour values
// and the global colour constructors. Call it once before the first library is built (later
// calls do nothing).

namespace zarvo {

void install_visualize();

}  // namespace zarvo
