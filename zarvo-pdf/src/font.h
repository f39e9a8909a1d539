#pragma once

// Fonts used by text and the glyphs each shows, as the text writer records them for font
// embedding.

#include <map>
#include <string>
#include <vector>

#include "context.h"

namespace zarvo::pdf {

struct FontResources {};

}  // namespace zarvo::pdf
