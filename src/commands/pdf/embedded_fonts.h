#pragma once

#include <memory>

namespace zarvo {
class FontSet;
}

namespace folivra {

// The fonts of the print compilation, compiled into the program: the engine's own faces
// (book indices 0 to 13 when all are installed), then the theme families. Built on first use,
// once per process, and read without locks afterwards. Font bytes are used where they lie.
const std::shared_ptr<const zarvo::FontSet>& embedded_font_set();

}  // namespace folivra
