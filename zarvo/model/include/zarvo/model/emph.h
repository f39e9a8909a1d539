#pragma once

// Emphasis and strong emphasis show as their body under a text property: `emph` toggles
// italics, `strong` adds its `delta` to the font weight. The records are the library's.

namespace zarvo {

void install_emph_and_strong() noexcept;

}  // namespace zarvo
