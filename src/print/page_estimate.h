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

// The page count the generated interior is expected to typeset to, closer than the estimate
// above, which counts words alone: each chapter's paragraphs, by their characters, in lines of
// the body text block (`block`, from body_text_block) after the chapter's opening, its pages rounded up to an
// even count when chapters start on one side (recto or verso); one page for each front chapter but the contents,
// which holds a line for each chapter. The layout's count decides the inside margin of a
// printed book; this guess lets the first layout take the margin its pages will ask for.
std::uint32_t expected_typeset_pages(const std::vector<PdfChapter>& chapters, FrontMatter front_matter,
                                     const BodyTextBlock& block, bool chapters_on_one_side);

}  // namespace folivra
