#pragma once

// The paragraph pipeline with its fonts given: collection and preparation, line breaking,
// line commit. The public entry memoises it and takes the fonts from the world.

#include "par_line.h"

namespace zarvo {

SourceResult<Fragment> layout_paragraph(std::span<const Content> children, Engine& engine, const FontSource& fonts,
                                        const StyleChain& styles, bool consecutive, Size region, bool expand);

// The lines the breakers choose for a prepared paragraph and an available width.
std::vector<ParLine> break_paragraph(const ShapeContext& ctx, const PreparedPar& par, const LineWidths& widths);

}  // namespace zarvo
