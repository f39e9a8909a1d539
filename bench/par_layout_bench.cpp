// Paragraph layout of a whole novel: about 100,000 words in 3,000 justified, hyphenated
// paragraphs at the measure of a 6 x 9 in book, laid out one by one on one core, and on the
// pool that lays out a flow's paragraphs ahead.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "par_driver.h"
#include "zarvo/text/engine/par_pool.h"
#include "zarvo/eval/eval.h"
#include "zarvo/foundations/content.h"
#include "zarvo/layout/elements/flow.h"
#include "zarvo/foundations/elements/space.h"
#include "zarvo/foundations/elements/text.h"
#include "zarvo/foundations/styles.h"
#include "zarvo/layout/frame_dump.h"
#include "zarvo/text/font_set.h"
#include "zarvo/text/par_lines_report.h"

namespace {

using namespace zarvo;

constexpr const char* kSentences[] = {
    "It was the kind of morning that made Eleanor doubt every decision she had ever made \u2014 the fog lay thick "
    "over the harbour, and the gulls were \u201cunusually quiet,\u201d as her father would have said.",
    "She pulled her coat tighter and walked on, past the shuttered caf\u00e9s, the old chandlery and the boatyard "
    "where nothing had moved in years.",
    "Somewhere a bell rang twice, and the sound carried across the water with a strange, unhurried patience.",
    "The letter in her pocket had grown soft with handling; she knew its sentences by heart and trusted none of "
    "them.",
    "By the time the ferry appeared, a grey shape with a single yellow light, she had decided to go back home.",
};

// ~33 words a paragraph, 3,000 paragraphs: the novel's 100,000 words.
std::vector<std::vector<Content>> novel_paragraphs() {
  std::vector<std::vector<Content>> out;
  for (int p = 0; p < 3000; ++p) {
    // The pairs repeat with a period of five: p = 0 joins sentences 0 and 2, p = 3 joins 3 and 0,
    // and p = 5 is p = 0 again. So there are five distinct texts, 600 copies of each, and the dump
    // below relies on the first five covering them.
    std::string text = std::string(kSentences[p % 5]) + " " + kSentences[(p + 2) % 5];
    out.push_back(paragraph_words(text));
  }
  return out;
}

void BM_NovelParagraphs(benchmark::State& state) {
  // Static, so that fonts and paragraphs are loaded once even when the library calls the function
  // again with another iteration count. The set comes first because the font source is constructed
  // from it.
  static const FontSet set = [] {
    FontSet s;
    s.add_dir("/usr/share/fonts/opentype/linux-libertine");
    s.add_dir("/usr/share/fonts/truetype/dejavu");
    return s;
  }();
  static const FontSetSource fonts(set);
  static const auto paragraphs = novel_paragraphs();
  Styles styles;
  styles.set(par::justify.property(true));
  const StyleChain chain = StyleChain{}.chain(styles);
  // 6 x 9 in with 0.75 in inside and 0.5 in outside margins: a measure of 4.75 in.
  const Size region{{Abs::points(4.75 * 72), Abs::points(7.5 * 72)}};
  std::size_t lines = 0;
  for (auto _ : state) {
    // Reset on each pass, so that the counter gives the frames of one novel whatever the number of
    // iterations.
    lines = 0;
    for (const auto& children : paragraphs) {
      // Each paragraph gets its own engine, as in the pool version, which keeps the two timings
      // comparable.
      Engine engine;
      auto fragment = layout_paragraph(children, engine, fonts, chain, true, region, false);
      if (fragment) lines += fragment->size();
      benchmark::DoNotOptimize(fragment);
    }
  }
  state.counters["paragraphs"] = static_cast<double>(paragraphs.size());
  state.counters["frames"] = static_cast<double>(lines);
}
BENCHMARK(BM_NovelParagraphs)->Unit(benchmark::kMillisecond);

void BM_NovelParagraphsOnThePool(benchmark::State& state) {
  static const FontSet set = [] {
    FontSet s;
    s.add_dir("/usr/share/fonts/opentype/linux-libertine");
    s.add_dir("/usr/share/fonts/truetype/dejavu");
    return s;
  }();
  static const FontSetSource fonts(set);
  static const auto paragraphs = novel_paragraphs();
  Styles styles;
  styles.set(par::justify.property(true));
  const StyleChain chain = StyleChain{}.chain(styles);
  // The same measure as in the benchmark on one core: 342 pt wide and 540 pt high.
  const Size region{{Abs::points(4.75 * 72), Abs::points(7.5 * 72)}};
  // One slot per paragraph, sized before the run. Each task writes only the slot of its own index,
  // so the tasks need no lock and the vector never reallocates under them.
  std::vector<std::size_t> lines(paragraphs.size());
  for (auto _ : state) {
    // The lambda captures locals by reference and the slots are summed after the loop, so this
    // relies on the call returning only once all indices are done. The engine is created inside
    // the task, so none is shared between threads.
    par_pool_run(paragraphs.size(), [&](std::size_t i) {
      Engine engine;
      auto fragment = layout_paragraph(paragraphs[i], engine, fonts, chain, true, region, false);
      lines[i] = fragment ? fragment->size() : 0;
    });
  }
  std::size_t total = 0;
  for (std::size_t n : lines) total += n;
  state.counters["paragraphs"] = static_cast<double>(paragraphs.size());
  state.counters["frames"] = static_cast<double>(total);
}
// Wall time, since the default CPU time is that of the calling thread and would leave out work
// done on the pool's threads.
BENCHMARK(BM_NovelParagraphsOnThePool)->Unit(benchmark::kMillisecond)->UseRealTime();

// With PAR_LAYOUT_DUMP=FILE set, the benchmark first writes the frames of its distinct
// paragraphs at a few measures to FILE: a change meant only to be faster must leave it as it was.
const bool dumped = [] {
  // This runs as the initialiser of a namespace-scope constant, at program start-up and ahead of
  // the benchmarks, so it builds its own font set and paragraphs instead of using their statics.
  const char* path = std::getenv("PAR_LAYOUT_DUMP");
  if (!path) return false;
  FontSet set;
  set.add_dir("/usr/share/fonts/opentype/linux-libertine");
  set.add_dir("/usr/share/fonts/truetype/dejavu");
  const FontSetSource fonts(set);
  const auto paragraphs = novel_paragraphs();
  std::string out;
  for (const bool justify : {true, false}) {
    Styles styles;
    styles.set(par::justify.property(justify));
    const StyleChain chain = StyleChain{}.chain(styles);
    // Two justify settings, five widths and five paragraphs make 50 layouts. The first width, 342
    // pt, is the one the benchmarks use; the nested order is fixed, so two dumps can be compared
    // byte for byte.
    for (const double width : {4.75 * 72, 120.0, 200.0, 250.0, 300.0}) {
      for (std::size_t i = 0; i < 5; ++i) {
        Engine engine;
        auto fragment =
            layout_paragraph(paragraphs[i], engine, fonts, chain, true, Size{{Abs::points(width), Abs::points(540)}}, false);
        // A paragraph that fails to lay out leaves no mark in the dump, so a new failure shows up
        // as missing frames.
        if (!fragment) continue;
        for (const Frame& frame : *fragment) out += frame_dump(frame);
      }
    }
  }
  // Mode "w" replaces the contents of an existing file, so a dump kept for comparison needs a
  // different name.
  if (FILE* f = std::fopen(path, "w")) {
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
  }
  return true;
}();

}  // namespace
