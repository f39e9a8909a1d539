#pragma once

// Whether a face's glyph tables agree with each other before the face is used: the horizontal
// metrics hold as many entries as the horizontal header and the glyph count give, every glyph
// location lies inside the glyph data, and no composite glyph refers to itself through its
// components. A composite that closes such a loop is made an empty glyph; tables that disagree
// leave the face unusable (its outlines and widths cannot be trusted by anything that draws it).

#include <expected>
#include <optional>
#include <string>

#include "sfnt.h"

namespace zarvo::sfnt {

// None when the face is sound as it is; a mended copy of the whole file when composite loops
// were broken; an error naming what disagrees otherwise.
std::expected<std::optional<std::string>, std::string> check_glyph_tables(const Face& face);

}  // namespace zarvo::sfnt
