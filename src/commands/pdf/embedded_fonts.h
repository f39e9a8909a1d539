#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace zarvo {
class FontSet;
}

namespace folivra {

// The fonts of the print compilation, compiled into the program: the engine's own faces
// (book indices 0 to 13 when all are installed), then the theme families. Built on first use,
// once per process, and read without locks afterwards. Font bytes are used where they lie.
const std::shared_ptr<const zarvo::FontSet>& embedded_font_set();

// The characters that some face of the set can draw (the engine falls back across all of
// them), as alternating counts of absent and present code points from 0 upwards, absent
// first. Lets the page warn of text that would print as empty boxes before any export.
const std::vector<std::uint32_t>& embedded_font_coverage();

}  // namespace folivra
