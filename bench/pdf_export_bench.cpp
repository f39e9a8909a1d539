// The PDF writer alone on a pre-laid-out novel: ~300 pages of justified body text in a serif
// face with italics, chapter titles in a sans face, running heads and page numbers, roman
// numbers for the front matter. "Cold" clears the process-wide tables first (a first export);
// "Warm" is a second export of the same pages, served from them. "OneThread" runs every job on
// the calling thread: the writer's own cost per glyph and item, without the pool.

#include <benchmark/benchmark.h>

#include <fstream>
#include <random>

#include "context.h"
#include "work_pool.h"
#include "zarvo/pdf/pdf.h"
#include "zarvo/text/text_item.h"
#include "zarvo/visualize/color.h"
#include "zarvo/visualize/shape.h"

namespace zarvo {
namespace {

// Gives nullopt when the file cannot be opened, which novel() takes as a sign to build no pages.
std::optional<Font> load(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string data((std::istreambuf_iterator<char>(in)), {});
  return font_new(Bytes::adopt(std::move(data)), 0);
}

// Makes one glyph per byte, without shaping, so the text has to be single-byte characters. The
// byte offsets are stored in 16 bits, which bounds the length of a run. The generator is shared
// with the caller, so the order of calls decides which random values each run gets.
TextItem run(const Font& font, std::string_view text, double size, std::mt19937& rng) {
  TextItem item{font, Abs::points(size), Paint(), std::nullopt, Lang{}, Str(text), {}};
  std::uniform_real_distribution<double> jitter(-0.01, 0.01);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Without the cast, a byte above 127 would be negative where char is signed. A character the
    // font lacks falls back to glyph 0.
    const std::uint16_t id = font.glyph_of(static_cast<unsigned char>(text[i])).value_or(0);
    // Justification stretches spaces; kerning nudges some pairs.
    double adv = font.x_advance(id).value_or(Em{}).v.get();
    if (text[i] == ' ') adv += 0.08;
    // Touches positions 3, 10, 17 and so on, by at most 0.01 em, which is 0.11 pt at 11 pt.
    if (i % 7 == 3) adv += jitter(rng);
    item.glyphs.push_back(Glyph{.id = id,
                                .range_start = static_cast<std::uint16_t>(i),
                                .range_end = static_cast<std::uint16_t>(i + 1),
                                .x_advance = Em::of(adv),
                                .x_offset = {}});
  }
  return item;
}

// The pages in doc point into frames and numberings, so neither vector may grow once the pages are
// filled in, and a copy would still point at the original's elements.
struct Novel {
  std::vector<Frame> frames;
  std::vector<std::optional<Numbering>> numberings;
  PdfDocument doc;
};

// Laid out once, on the first call, and shared by the three benchmarks. If a font is missing the
// frames stay empty, which each benchmark checks before exporting.
Novel& novel() {
  static Novel n = [] {
    Novel n;
    auto serif = load("/usr/share/fonts/opentype/linux-libertine/LinLibertine_R.otf");
    auto italic = load("/usr/share/fonts/opentype/linux-libertine/LinLibertine_RI.otf");
    auto sans = load("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    auto bold = load("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
    if (!serif || !italic || !sans || !bold) return n;
    // The fixed seed repeats the same text and jitter from run to run.
    std::mt19937 rng(7);
    static const char* kWords[] = {"the", "night", "was", "quiet", "and", "she", "walked", "along", "river",
                                   "thinking", "of", "letters", "never", "sent", "morning", "would", "bring",
                                   "rain", "a", "stranger", "door", "light", "under", "old", "bridge"};
    // Both bounds are inclusive: 0 to 24 covers the 25 words, so the range must follow the list.
    std::uniform_int_distribution<int> word(0, 24);
    const Numbering roman{*numbering_pattern_from_str("i")};
    const Numbering arabic{*numbering_pattern_from_str("1")};
    for (int p = 0; p < 300; ++p) {
      Frame f = frame_new(Size::of(432, 648), FrameKind::Hard);
      frame_push(f, Point::of(200, 40), make_text_frame_item(run(*sans, "Chapter Title", 9, rng)));
      // Pages 0, 12, 24 up to 288 open a chapter, 25 in all.
      if (p % 12 == 0) {
        frame_push(f, Point::of(60, 140), make_text_frame_item(run(*bold, "Chapter Seven", 20, rng)));
        frame_push(f, Point::of(160, 165),
                   shape_item(Shape{Geometry::line(Point::of(100, 0)), std::nullopt, FixedStroke{}}, Span::detached()));
      }
      for (int line = 0; line < 36; ++line) {
        std::string text;
        // Stops at the first word that reaches 62 characters; with words of at most 8 letters a
        // line ends up 62 to 70 long.
        while (text.size() < 62) {
          if (!text.empty()) text += ' ';
          text += kWords[word(rng)];
        }
        const Font& face = line % 11 == 5 ? *italic : *serif;
        frame_push(f, Point::of(54, 80 + line * 14.5), make_text_frame_item(run(face, text, 11, rng)));
      }
      frame_push(f, Point::of(210, 620), make_text_frame_item(run(*serif, std::to_string(p + 1), 9, rng)));
      n.frames.push_back(std::move(f));
      n.numberings.push_back(p < 8 ? roman : arabic);
    }
    // A separate pass, because push_back in the loop above may move the elements and would leave
    // earlier pointers dangling.
    for (std::size_t i = 0; i < n.frames.size(); ++i) {
      // Numbering restarts after the front matter: index 7 is page 8 in roman, index 8 is page 1
      // in arabic, index 299 is page 292.
      n.doc.pages.push_back(PdfPage{&n.frames[i], &*n.numberings[i], i < 8 ? i + 1 : i - 7});
    }
    n.doc.info.title = Str("A Novel");
    n.doc.info.authors = {Str("An Author")};
    return n;
  }();
  return n;
}

void BM_PdfExportNovelCold(benchmark::State& state) {
  Novel& n = novel();
  if (n.frames.empty()) {
    state.SkipWithError("system fonts missing");
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    // Clearing the tables happens off the clock, yet before every export, so no iteration profits
    // from the one before.
    state.PauseTiming();
    pdf::clear_stream_cache();
    pdf::clear_subset_cache();
    state.ResumeTiming();
    auto out = pdf_export(n.doc);
    // A failed export counts as 0 bytes; the counter reports the last iteration.
    bytes = out ? out->bytes.size() : 0;
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["pages"] = static_cast<double>(n.frames.size());
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PdfExportNovelCold)->Unit(benchmark::kMillisecond);

void BM_PdfExportNovelWarm(benchmark::State& state) {
  Novel& n = novel();
  if (n.frames.empty()) {
    state.SkipWithError("system fonts missing");
    return;
  }
  (void)pdf_export(n.doc);
  for (auto _ : state) {
    auto out = pdf_export(n.doc);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_PdfExportNovelWarm)->Unit(benchmark::kMillisecond);

void BM_PdfExportNovelWarmOneThread(benchmark::State& state) {
  Novel& n = novel();
  if (n.frames.empty()) {
    state.SkipWithError("system fonts missing");
    return;
  }
  (void)pdf_export(n.doc);
  // Switched on only after the untimed export has filled the tables.
  pdf::pool_set_serial(true);
  for (auto _ : state) {
    auto out = pdf_export(n.doc);
    benchmark::DoNotOptimize(out);
  }
  // The setting outlives this function, so it is put back for whatever runs next.
  pdf::pool_set_serial(false);
}
BENCHMARK(BM_PdfExportNovelWarmOneThread)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarvo
