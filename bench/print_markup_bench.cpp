// Generation of the print document for a whole novel (about 100,000 words in 30 chapters of
// editor HTML), and the page estimate over the same chapters.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "print/book_markup.h"
#include "print/kdp_rules.h"
#include "print/page_estimate.h"

namespace {

using namespace folivra;

std::vector<PdfChapter> novel() {
  const std::string paragraph =
      "<p>It was the kind of morning that made <em>Eleanor</em> doubt every decision she had ever made &mdash; "
      "the fog lay thick over the harbour, and the gulls were &ldquo;unusually quiet,&rdquo; as her father "
      "would have said. She pulled her coat tighter and walked on, past the shuttered caf&eacute;s, the "
      "old chandlery and the <strong>boatyard</strong> where nothing had moved in years.</p>";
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

void generate_novel(benchmark::State& state) {
  const std::vector<PdfChapter> chapters = novel();
  PdfMetadata metadata;
  metadata.title = "The Long Road Home";
  metadata.author = "Ann Lee";
  PdfTheme theme;
  theme.drop_cap_size = 3;
  theme.ornament = "\u2726";
  const TrimEntry trim = *find_trim("6x9");
  std::size_t bytes = 0;
  for (auto _ : state) {
    const BookMarkupRequest request{chapters, metadata, theme, trim, "recto", 0.625, "kdp-paperback",
                                    FrontMatter::Include};
    GeneratedBook book = generate_book_markup(request, ImageHelpers{});
    bytes = book.markup.size();
    benchmark::DoNotOptimize(book);
  }
  state.counters["markup_bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(generate_novel)->Unit(benchmark::kMillisecond);

void estimate_novel(benchmark::State& state) {
  const std::vector<PdfChapter> chapters = novel();
  for (auto _ : state) benchmark::DoNotOptimize(estimate_page_count(chapters, FrontMatter::Include));
}
BENCHMARK(estimate_novel)->Unit(benchmark::kMillisecond);

}  // namespace
