#pragma once

// Raw text in a compilation: the `raw` steps and `raw.line` from the text library, and the
// reading of the syntax and theme files that `raw` names through the engine's tracked world.

namespace zarvo {

void install_raw_text() noexcept;

}  // namespace zarvo
