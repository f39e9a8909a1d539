#pragma once

namespace zarvo {

// Lets the flow find footnotes and lay out their entries.
void install_footnote_layout() noexcept;

}  // namespace zarvo
