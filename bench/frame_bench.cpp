// Building the frames of a novel's pages: each line a soft frame of a few glyph runs pushed
// into its page (inlined), a hard box per page (kept as a group), metadata on every line, and
// the walk over element markers that introspection makes per page.
#include <benchmark/benchmark.h>

#include <string>

#include "zarvo/foundations/content.h"
#include "zarvo/foundations/elements/meta.h"
#include "zarvo/layout/frame.h"
#include "zarvo/layout/frame_dump.h"

namespace {

using namespace zarvo;

struct Run final : Record {
  static const RecordOps kOps;
  Run() : Record(&kOps) {}
};
const RecordOps Run::kOps{.kind = "bench.run", .destroy = &destroy_record<Run>, .hash = nullptr};

constexpr int kLinesPerPage = 38;
constexpr int kRunsPerLine = 3;

Fragment layout_pages(int pages) {
  const Rc<Run> run = Rc<Run>::make();
  const Meta marker{Meta::Elem{content_empty()}};
  Fragment out;
  out.reserve(static_cast<std::size_t>(pages));
  for (int p = 0; p < pages; ++p) {
    Frame page = frame_new(Size::of(432, 648), FrameKind::Soft);
    for (int l = 0; l < kLinesPerPage; ++l) {
      Frame line = frame_new(Size::of(360, 14), FrameKind::Soft);
      for (int r = 0; r < kRunsPerLine; ++r) frame_push(line, Point::of(r * 120.0, 11), FrameItem::text(run));
      frame_prepend_multiple(line, std::span(&marker, 1));
      frame_push_frame(page, Point::of(36, 36 + l * 15.0), std::move(line));
    }
    Frame box = frame_new(Size::of(100, 20), FrameKind::Hard);
    frame_push(box, Point{}, FrameItem::text(run));
    frame_push_frame(page, Point::of(36, 600), std::move(box));
    out.push_back(std::move(page));
  }
  return out;
}

void BM_BuildPages(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(layout_pages(static_cast<int>(state.range(0))));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildPages)->Arg(300);

void BM_VisitMarkers(benchmark::State& state) {
  const Fragment pages = layout_pages(300);
  for (auto _ : state) {
    std::size_t seen = 0;
    for (const Frame& page : pages) {
      (void)frame_visit_elems(page, [&](const Content&) -> SourceResult<void> {
        ++seen;
        return {};
      });
    }
    benchmark::DoNotOptimize(seen);
  }
}
BENCHMARK(BM_VisitMarkers);

void BM_HidePages(benchmark::State& state) {
  const Fragment pages = layout_pages(300);
  for (auto _ : state) {
    Fragment copy = pages;  // shares every item list: hiding copies on write
    for (Frame& page : copy) frame_hide(page);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_HidePages);

void BM_DumpPages(benchmark::State& state) {
  const Fragment pages = layout_pages(30);
  for (auto _ : state) benchmark::DoNotOptimize(pages_dump(pages));
}
BENCHMARK(BM_DumpPages);

}  // namespace
