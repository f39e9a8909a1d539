#pragma once

namespace zarvo {

// Registers the layout routines of the document-structure elements with the layout engine;
// call once at start-up, after the library's elements are installed.
void install_model_layouts() noexcept;

}  // namespace zarvo
