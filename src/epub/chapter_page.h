#pragma once

// The XHTML files of the package's pages: one per chapter (with the generated contents,
// copyright, title and half-title pages) and the cover page.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "epub/chapter_body.h"
#include "epub/package_documents.h"
#include "epub/payload.h"
#include "epub/stylesheet.h"

namespace folivra::epub {

struct ChapterPageInput {
  const Chapter& chapter;
  const Metadata& metadata;
  const ThemeInput& theme;
  BodyChapter body;
  std::uint32_t body_number;
  StylesheetForm form;
  std::string_view inline_stylesheet;  // used in the Kindle form
  const std::vector<ChapterEntry>& entries;
  PackagePictures pictures = {};  // the picture files chapter pages may show
};

std::expected<std::string, std::string> render_chapter_page(const ChapterPageInput& input);
std::string render_cover_page(std::string_view book_title, std::string_view cover_file);

// The epub:type of a chapter's section.
std::string structural_type(const Chapter& chapter);

// "March 2024" for "2024-03-15"; the text before the first "-" otherwise.
std::string edition_text(std::string_view publication_date);

}  // namespace folivra::epub
