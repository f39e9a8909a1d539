// Content of a whole novel (300 chapters of 30 paragraphs, each a sequence of styled and plain
// text runs): building it, hashing it the first time and again from the caches, comparing two
// equal copies, and changing one paragraph of a shared tree (copy on write along one path).

#include <benchmark/benchmark.h>

#include <string>

#include "zarvo/foundations/content.h"
#include "zarvo/foundations/elements/meta.h"
#include "zarvo/foundations/elements/sequence.h"
#include "zarvo/foundations/elements/text.h"
#include "zarvo/foundations/property.h"

namespace zarvo {
namespace {

constexpr int kChapters = 300;
constexpr int kParagraphs = 30;
constexpr int kRuns = 12;

Content paragraph(int chapter, int n) {
  Content p = content_empty();
  for (int r = 0; r < kRuns; ++r) {
    Content run = pack_text(Str("words of chapter " + std::to_string(chapter) + " paragraph " + std::to_string(n) +
                                " run " + std::to_string(r)));
    if (r % 4 == 0) run = content_styled_property(std::move(run), Meta{Meta::Hide{}});
    content_add_assign(p, std::move(run));
  }
  return p;
}

// Chapters of paragraphs, each level a sequence of its own.
Content novel() {
  CowVec<Content> chapters;
  for (int c = 0; c < kChapters; ++c) {
    CowVec<Content> paragraphs;
    for (int p = 0; p < kParagraphs; ++p) paragraphs.push_back(paragraph(c, p));
    chapters.push_back(pack(SequenceElem{std::move(paragraphs)}));
  }
  return pack(SequenceElem{std::move(chapters)});
}

void BM_BuildNovel(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(novel());
}
BENCHMARK(BM_BuildNovel)->Unit(benchmark::kMillisecond);

void BM_HashNovelFirstTime(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const Content book = novel();
    state.ResumeTiming();
    benchmark::DoNotOptimize(content_hash128(book));
  }
}
BENCHMARK(BM_HashNovelFirstTime)->Unit(benchmark::kMillisecond);

void BM_HashNovelCached(benchmark::State& state) {
  const Content book = novel();
  (void)content_hash128(book);
  for (auto _ : state) benchmark::DoNotOptimize(content_hash128(book));
}
BENCHMARK(BM_HashNovelCached);

void BM_CompareEqualNovels(benchmark::State& state) {
  const Content a = novel();
  const Content b = novel();
  for (auto _ : state) benchmark::DoNotOptimize(content_eq(a, b));
}
BENCHMARK(BM_CompareEqualNovels)->Unit(benchmark::kMillisecond);

// One paragraph replaced in a tree shared with a cached copy, then hashed again: only the
// records along the changed path are copied and rehashed.
void BM_EditOneParagraphAndRehash(benchmark::State& state) {
  const Content book = novel();
  (void)content_hash128(book);
  int n = 0;
  for (auto _ : state) {
    Content copy = book;
    auto& chapter = content_payload_mut<SequenceElem>(copy).children.at_mut(150);
    content_payload_mut<SequenceElem>(chapter).children.at_mut(10) = paragraph(150, 1000 + n++);
    benchmark::DoNotOptimize(content_hash128(copy));
  }
}
BENCHMARK(BM_EditOneParagraphAndRehash)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zarvo
