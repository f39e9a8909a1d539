#pragma once

// The runs of text an SVG document draws, each with the font settings it inherits: what the
// compile's font book is asked about before the text is drawn.

#include <string_view>
#include <vector>

#include "zarvo/visualize/image.h"

namespace zarvo::svg {

// The text of the document's text elements in runs of one family list and variant, in
// document order; families are given by `font-family` attributes and `style` properties
// (style sheets are not read). Line ends are dropped and tabs read as spaces, as the renderer
// reads them. Bounded in count and length; an unreadable document gives the runs read so far.
std::vector<SvgTextSpan> svg_text_spans(std::string_view svg);

// The names of a font-family list, unquoted and trimmed, empty names left out.
std::vector<std::string_view> split_font_families(std::string_view list);

}  // namespace zarvo::svg
