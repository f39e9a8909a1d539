// Parsing speed of a long book in markup, close to what the print generator writes: page
// set-up, helper definitions, front matter, a contents page and many chapters of prose with
// emphasis, quotes, dashes, scene breaks, verse and a little math.
#include <benchmark/benchmark.h>

#include <string>

#include "zarvo/syntax/file_id.h"
#include "zarvo/syntax/parser.h"
#include "zarvo/syntax/source.h"

namespace {

using namespace zarvo::syntax;

// Grows the text by whole chapters after a fixed preamble, so the result is at least target_bytes
// long and can run past it by up to one chapter. A target shorter than the preamble gives the
// preamble alone, with no chapter.
std::string book(std::size_t target_bytes) {
  // In a raw string the backslashes reach the parser as written, so \* stays an escaped star. The
  // literal ends at the first closing parenthesis directly followed by a double quote, so new
  // markup must not contain that pair.
  std::string out = R"(#set page(width: 5.5in, height: 8.5in, margin: (inside: 0.75in, outside: 0.5in, y: 0.75in))
#set text(font: ("Libertinus Serif", "DejaVu Serif"), size: 11pt, lang: "en")
#set par(justify: true, leading: 0.65em, first-line-indent: 1.2em)
#let scene-break() = align(center)[#v(0.5em) \* \* \* #v(0.5em)]
#let verse-block(body) = pad(left: 2em, right: 2em)[#set par(first-line-indent: 0pt); #emph(body)]
#let chapter-heading(number, title, subtitle: none) = {
  pagebreak(weak: true, to: "odd")
  v(2.5in)
  align(center, text(size: 14pt, tracking: 0.1em)[CHAPTER #number])
  align(center, text(size: 22pt, weight: "bold", title))
  if subtitle != none { align(center, emph(subtitle)) }
  v(1in)
}
#let section-heading(title) = block(above: 1.5em, below: 1em, text(weight: "bold", title))

#align(center)[#text(size: 28pt)[The Long Road Home] \ #v(1em) _A Novel_]
#pagebreak()
#outline(title: [Contents], depth: 1)

)";
  // The loop below picks from these with % 4, so adding or removing an entry means changing that
  // divisor too.
  const char* paragraphs[] = {
      "It was the kind of morning that made Eleanor doubt every decision she had ever made -- the fog "
      "lay thick over the harbour, and the gulls were \"unusually quiet,\" as her father would have said. "
      "She pulled her coat tighter and walked on, past the shuttered cafés and the old chandlery.\n\n",
      "\"You're late,\" Marcus said without looking up. He was bent over the chart table, tracing a line "
      "with one finger. _Late again,_ she thought. *Always late.* The clock above the door read "
      "half past seven; the tide would turn within the hour...\n\n",
      "There were three things she knew for certain: the boat was sound, the weather would hold until "
      "noon, and her brother --- wherever he was --- would not be coming back. Everything else was "
      "guesswork, and guesswork had never kept anyone afloat. See page #ref-page(<harbour>) for the map.\n\n",
      "The old ledger listed every voyage since 1887: dates, cargo, crew, and a column headed simply "
      "\"remarks.\" Most entries were blank. One, dated the ninth of March, read: _lost with all hands, "
      "God rest them._ She closed the book gently, as if it might wake.\n\n",
  };
  std::size_t chapter = 0;
  // The size is tested only between chapters, which keeps each chapter complete.
  while (out.size() < target_bytes) {
    ++chapter;
    out += "#chapter-heading(" + std::to_string(chapter) + ", [Chapter Title Number " + std::to_string(chapter) +
           "], subtitle: [In which things happen])\n\n";
    for (int p = 0; p < 24; ++p) {
      // Adding the chapter number shifts the starting paragraph: chapter 1 begins with entry 1,
      // chapter 2 with entry 2, chapter 4 with entry 0. Over 24 steps each entry is used six
      // times.
      out += paragraphs[(chapter + p) % 4];
      if (p == 8) out += "#scene-break()\n\n";
      if (p == 15) {
        // Each \\\n puts a backslash and then a real newline into the markup, ending a verse line.
        out += "#verse-block[The sea is calm tonight, \\\n  the tide is full, the moon lies fair \\\n"
               "  upon the straits]\n\n";
      }
      if (p == 20) out += "The distance was $d = sqrt(x^2 + y^2) approx 4.2$ nautical miles.\n\n";
    }
    out += "#section-heading[Notes]\n\n- first note on the voyage\n- second note, with *emphasis*\n\n";
  }
  return out;
}

// Built on the first call and kept for the process, so both benchmarks read the same text of at
// least 1,048,576 bytes.
const std::string& fixture() {
  static const std::string text = book(1 << 20);
  return text;
}

void BM_ParseMarkup(benchmark::State& state) {
  // Fetched before the loop, so building the book is not timed.
  const std::string& text = fixture();
  for (auto _ : state) {
    // The tree is local to the iteration, so its destruction is timed along with the parse.
    SyntaxNode root = parse_markup(text);
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseMarkup)->Unit(benchmark::kMillisecond);

// A whole source file: parse, span numbering, text and tree hashes, line index.
void BM_SourceFile(benchmark::State& state) {
  const std::string& text = fixture();
  FileTable table(1);
  // Interned once outside the loop; every iteration then builds its source under the same id.
  FileId id = *table.intern(std::nullopt, project_path_new("/main.zvo"));
  for (auto _ : state) {
    SourceFile source = SourceFile::make(id, text);
    benchmark::DoNotOptimize(source);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SourceFile)->Unit(benchmark::kMillisecond);

}  // namespace
