#pragma once
// A whole novel as the editor hands it to the print export: about 100,000 words in 30 chapters
// of editor HTML after four front-matter pages, and the request that typesets it.
#include <string>
#include <vector>

#include "print/book_markup.h"
#include "print/kdp_rules.h"

namespace folivra::bench {

// One paragraph of editor HTML, repeated to make up the novels of the benchmarks.
inline constexpr const char* kNovelParagraph =
    "<p>It was the kind of morning that made <em>Eleanor</em> doubt every decision she had ever made &mdash; "
    "the fog lay thick over the harbour, and the gulls were &ldquo;unusually quiet,&rdquo; as her father "
    "would have said. She pulled her coat tighter and walked on, past the shuttered caf&eacute;s, the "
    "old chandlery and the <strong>boatyard</strong> where nothing had moved in years.</p>";

inline std::vector<PdfChapter> novel() {
  const std::string paragraph = kNovelParagraph;
  std::vector<PdfChapter> chapters;
  for (const char* t : {"half-title", "title-page", "copyright", "toc"}) {
    PdfChapter page;
    page.title = t;
    page.type = "front";
    page.template_id = t;
    chapters.push_back(page);
  }
  for (int c = 1; c <= 30; ++c) {
    PdfChapter chapter;
    chapter.title = "Chapter title " + std::to_string(c);
    chapter.type = "body";
    for (int p = 0; p < 60; ++p) {
      chapter.content += paragraph;
      if (p % 20 == 19) chapter.content += "<hr class=\"scene-break\">";
    }
    chapters.push_back(chapter);
  }
  return chapters;
}

struct NovelBook {
  std::vector<PdfChapter> chapters = novel();
  PdfMetadata metadata;
  PdfTheme theme;
  TrimEntry trim = *find_trim("6x9");
  NovelBook() {
    metadata.title = "The Long Road Home";
    metadata.author = "Ann Lee";
    theme.drop_cap_size = 3;
    theme.ornament = "\u2726";
  }
  BookMarkupRequest request() const {
    return BookMarkupRequest{chapters, metadata, theme, trim, "recto", 0.625, "kdp-paperback", FrontMatter::Include};
  }
};

}  // namespace folivra::bench
