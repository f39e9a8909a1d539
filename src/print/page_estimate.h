#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "print/book_markup.h"
#include "print/payload.h"

namespace folivra {

// What the estimates below read of one chapter's HTML: its words, and the characters of each
// paragraph (up to and with its "</p>").
struct ChapterCounts {
  std::uint64_t words = 0;
  std::vector<std::uint64_t> paragraph_characters;
};
using BookCounts = std::vector<std::shared_ptr<const ChapterCounts>>;

// The counts of each chapter, in order. A chapter whose HTML the last call counted is not
// counted again (an export after a one-chapter edit counts that chapter alone).
BookCounts count_chapters(const std::vector<PdfChapter>& chapters);
// Lets go of the counts the last call kept.
void forget_counted_chapters();

// The interior's page count estimated from the words of the chapters' HTML (250 words a
// page, rounded up, at least 1), before anything is typeset. `chapters` are the live ones;
// front chapters count only when front matter is included.
std::uint32_t estimate_page_count(const std::vector<PdfChapter>& chapters, FrontMatter front_matter);
// The same from the chapters' counts (`counts` from count_chapters(chapters)).
std::uint32_t estimate_page_count(const std::vector<PdfChapter>& chapters, const BookCounts& counts,
                                  FrontMatter front_matter);

// The page count the generated interior is expected to typeset to, closer than the estimate
// above, which counts words alone: each chapter's paragraphs, by their characters, in lines of
// the body text block (`block`, from body_text_block) after the chapter's opening, its pages rounded up to an
// even count when chapters start on one side (recto or verso); one page for each front chapter but the contents,
// which holds a line for each chapter. The layout's count decides the inside margin of a
// printed book; this guess lets the first layout take the margin its pages will ask for.
std::uint32_t expected_typeset_pages(const std::vector<PdfChapter>& chapters, FrontMatter front_matter,
                                     const BodyTextBlock& block, bool chapters_on_one_side);
std::uint32_t expected_typeset_pages(const std::vector<PdfChapter>& chapters, const BookCounts& counts,
                                     FrontMatter front_matter, const BodyTextBlock& block, bool chapters_on_one_side);

}  // namespace folivra
