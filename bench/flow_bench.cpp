// Flow and page layout of a novel-sized document with paragraphs laid out in advance: every
// paragraph's lines come from a stand-in paragraph layout that hands out ready frames (about
// one line per 70 characters), so the figure is the share of block layout alone: the flow's
// distribution of lines and headings over some 300 pages, the page frames and the realization
// in front of it (`realize_only` gives that part apart).
#include <benchmark/benchmark.h>

#include <string>

#include "zarvo/eval/eval.h"
#include "zarvo/layout/elements/flow.h"
#include "zarvo/layout/document_layout.h"
#include "zarvo/layout/elements/layout_elems.h"
#include "zarvo/layout/layout_content.h"
#include "zarvo/layout/par_hook.h"
#include "zarvo/realize/realize.h"
#include "zarvo/syntax/file_id.h"

namespace {

using namespace zarvo;

// One line frame per 70 characters of the paragraph's text, 14pt tall, as wide as the region.
SourceResult<Fragment> ready_lines(Engine&, const Content& par, const StyleChain&, bool, Size base, bool) {
  std::size_t chars = 0;
  for (const Content& child : par::children.get(*content_to<ParElem>(par))) chars += content_plain_text(child).size();
  Fragment lines;
  const std::size_t count = chars / 70 + 1;
  lines.reserve(count);
  Frame line = frame_new(Size{{base.x, Abs::points(14)}}, FrameKind::Soft);
  line.set_baseline(Abs::points(11));
  for (std::size_t i = 0; i < count; ++i) lines.push_back(line);
  return lines;
}

struct Novel {
  std::string markup;
  FileId id = *syntax::file_id_new(std::nullopt, syntax::project_path_new("/novel.zvo"));
  Content content;
  Novel() {
    install_layout_elements();
    install_layout_engine();
    register_par_layout(&ready_lines);
    const std::string sentence = "The river ran slow and brown past the mill, and nobody on the bank looked up. ";
    for (int chapter = 1; chapter <= 30; ++chapter) {
      markup += "#pagebreak(to: \"odd\")\n= Chapter " + std::to_string(chapter) + "\n\n";
      for (int par = 0; par < 100; ++par) {
        for (int s = 0; s < 5; ++s) markup += sentence;
        markup += "\n\n";
      }
    }
    Route root;
    Engine engine{nullptr, &root};
    auto v = eval_string(engine, markup, EvalMode::Markup, nullptr, Span::detached(), id);
    content = v && v->is(Tag::Content) ? v->as_content() : content_empty();
  }
};

const Novel& novel() {
  static const Novel n;
  return n;
}

void layout_novel(benchmark::State& state) {
  const Novel& n = novel();
  std::size_t pages = 0;
  for (auto _ : state) {
    Route root;
    Engine engine{nullptr, &root};
    auto doc = layout_document(engine, n.content, StyleChain{});
    if (!doc) {
      state.SkipWithError(doc.error()[0].message.str().c_str());
      return;
    }
    pages = doc->pages.size();
    benchmark::DoNotOptimize(doc);
  }
  state.counters["pages"] = static_cast<double>(pages);
}
BENCHMARK(layout_novel)->Unit(benchmark::kMillisecond);

void realize_only(benchmark::State& state) {
  const Novel& n = novel();
  for (auto _ : state) {
    Route root;
    Engine engine{nullptr, &root};
    RealizeArenas arenas;
    auto r = realize_root(engine, arenas, n.content, StyleChain{});
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(realize_only)->Unit(benchmark::kMillisecond);

}  // namespace
