#pragma once

#include <cstdint>
#include <vector>

#include "print/book_markup.h"
#include "print/payload.h"

namespace folivra {

// The interior's page count estimated from the words of the chapters' HTML (250 words a
// page, rounded up, at least 1), before anything is typeset. `chapters` are the live ones;
// front chapters count only when front matter is included.
std::uint32_t estimate_page_count(const std::vector<PdfChapter>& chapters, FrontMatter front_matter);

}  // namespace folivra
