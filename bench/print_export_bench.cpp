// The print export of a whole novel (about 100,000 words in 47 chapters at 6 x 9 in), in-process
// through the dispatcher, as the user interface asks for it: payload reading, markup
// generation, compilation with the embedded fonts, the KDP checks and the file written.
//   cold       every cache emptied first: a first export in a fresh process;
//   edited     one word of one chapter changed before each export: the memo serves the rest;
//   unchanged  the same book exported again (the export writes the file it kept).
//
//   print_export_bench --write-request FILE TARGET [EXPORT_TARGET [WORD]]
//       writes the command's argument object (exporting to TARGET) to FILE, for timing whole
//       processes: build/bin/folivra invoke export_pdf - < FILE. With WORD, one word of body
//       chapter 20 is WORD instead (an edited book, for bench/pdf_request.sh).
//   print_export_bench --memo-stats
//       one cold export, then the use of every memo cache, and what the memo serves of an
//       unchanged re-export once the file the export keeps is let go.
//   print_export_bench --write-tex FILE
//       writes the same book as a LaTeX document (chapters, contents, running heads, scene
//       breaks at 6 x 9 in), the peer to time against: two pdflatex passes over FILE.
//   --chapters N first scales the book to N body chapters (43 make 100,000 words), for the
//       timings as for the books written.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "work_ahead_switches.h"
#include "commands/export.h"
#include "epub_novel.h"
#include "lib/dispatcher.h"
#include "context.h"  // the PDF writer's process-wide tables
#include "zarvo/text/par_layout.h"
#include "zarvo/utils/memo.h"

namespace {

using namespace folivra;

// The chapters with one word of body chapter 20 replaced by `word`.
std::string edited_chapters(const bench::EpubNovel& novel, const std::string& word) {
  nlohmann::json list = nlohmann::json::parse(novel.chapters);
  std::string& content = list[23]["content"].get_ref<std::string&>();
  const std::size_t at = content.find("harbour");
  content.replace(at, 7, word);
  return list.dump();
}

// The print theme as the user interface flattens it.
constexpr const char* kPrintTheme =
    R"({"bodyFamily":"EB Garamond","headingFamily":"Cormorant Garamond","headingAlign":"center",)"
    R"("headingWeight":600,"bodyLineHeight":1.8,"paragraphIndent":"1.5em","sceneBreak":"\u2726 \u2726 \u2726",)"
    R"("ornament":"\u2726","runningHeader":true,"dropCapSize":3,"dropCapColor":"#a35e40",)"
    R"("dropCapFamily":"Cormorant Garamond"})";

std::string pdf_request(const bench::EpubNovel& novel, const std::string& chapters, const std::string& path,
                        const std::string& target = "kdp-paperback") {
  return nlohmann::json{{"path", path},
                        {"chapters", chapters},
                        {"metadata", novel.metadata},
                        {"theme", kPrintTheme},
                        {"trimSize", "6x9"},
                        {"chapterStart", "recto"},
                        {"interiorColor", "bwWhite"},
                        {"exportTarget", target},
                        {"includeFrontMatter", true}}
      .dump();
}

struct Scratch {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("folivra-print-bench-" + std::to_string(::getpid()));
  std::string file() const { return (dir / "novel.pdf").string(); }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// The body chapters of the book the timings export (--chapters).
int g_body_chapters = 43;

bool run(benchmark::State& state, const std::string& args) {
  const CommandAnswer answer = invoke_command("export_pdf", args);
  if (!answer.ok) state.SkipWithError(answer.body.c_str());
  return answer.ok;
}

void print_export_cold(benchmark::State& state) {
  const bench::EpubNovel novel(g_body_chapters);
  const Scratch scratch;
  const std::string args = pdf_request(novel, novel.chapters, scratch.file());
  for (auto _ : state) {
    state.PauseTiming();
    zarvo::memo_evict(0);
    zarvo::forget_paragraphs_laid_out_ahead();
    zarvo::pdf::clear_stream_cache();
    zarvo::pdf::clear_subset_cache();
    forget_last_print_export();
    state.ResumeTiming();
    if (!run(state, args)) break;
  }
}
BENCHMARK(print_export_cold)->Unit(benchmark::kMillisecond)->UseRealTime();

void print_export_edited(benchmark::State& state) {
  const bench::EpubNovel novel(g_body_chapters);
  const Scratch scratch;
  if (!run(state, pdf_request(novel, novel.chapters, scratch.file()))) return;
  int edit = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A word never used before, of the same length, so the pages stay as they are.
    const std::string args = pdf_request(novel, edited_chapters(novel, "hx" + std::to_string(10000 + ++edit)),
                                         scratch.file());
    state.ResumeTiming();
    if (!run(state, args)) break;
  }
}
BENCHMARK(print_export_edited)->Unit(benchmark::kMillisecond)->UseRealTime();

void print_export_unchanged(benchmark::State& state) {
  const bench::EpubNovel novel(g_body_chapters);
  const Scratch scratch;
  const std::string args = pdf_request(novel, novel.chapters, scratch.file());
  if (!run(state, args)) return;
  for (auto _ : state)
    if (!run(state, args)) break;
}
BENCHMARK(print_export_unchanged)->Unit(benchmark::kMillisecond)->UseRealTime();

// The novel's paragraph in LaTeX.
constexpr const char* kTexParagraph =
    "It was the kind of morning that made \\emph{Eleanor} doubt every decision she had ever made --- "
    "the fog lay thick over the harbour, and the gulls were ``unusually quiet,'' as her father "
    "would have said. She pulled her coat tighter and walked on, past the shuttered caf\\'es, the "
    "old chandlery and the \\textbf{boatyard} where nothing had moved in years.\n\n";

// The book of bench::EpubNovel(body_chapters) as one LaTeX document.
std::string tex_book(int body_chapters) {
  std::string tex =
      "\\documentclass[11pt,openright]{book}\n"
      "\\usepackage[paperwidth=6in,paperheight=9in,inner=0.75in,outer=0.5in,top=0.75in,bottom=0.75in]{geometry}\n"
      "\\usepackage{fancyhdr}\n"
      "\\pagestyle{fancy}\\fancyhf{}\\fancyhead[LE]{Ann Lee}\\fancyhead[RO]{The Long Road Home}\n"
      "\\fancyfoot[C]{\\thepage}\n"
      "\\linespread{1.25}\n"
      "\\title{The Long Road Home\\\\[1ex]\\large A Novel}\\author{Ann Lee}\\date{}\n"
      "\\begin{document}\n\\frontmatter\n"
      "\\thispagestyle{empty}\\begin{center}\\vspace*{2in}\\Large The Long Road Home\\end{center}\\cleardoublepage\n"
      "\\maketitle\n"
      "\\thispagestyle{empty}\\vspace*{\\fill}\\noindent Copyright \\copyright\\ 2024 Ann Lee. Harbour Books.\\newpage\n"
      "\\tableofcontents\n\\mainmatter\n";
  for (int c = 1; c <= body_chapters; ++c) {
    tex += "\\chapter{Chapter title " + std::to_string(c) + "}\n";
    for (int p = 0; p < 39; ++p) {
      tex += kTexParagraph;
      if (p % 13 == 12) tex += "\\begin{center}$\\ast$\\quad$\\ast$\\quad$\\ast$\\end{center}\n";
    }
  }
  return tex + "\\end{document}\n";
}

}  // namespace

int main(int argc, char** argv) {
  work_ahead_switches::apply();
  int body_chapters = 43;
  if (argc >= 3 && std::strcmp(argv[1], "--chapters") == 0) {
    body_chapters = std::atoi(argv[2]);
    if (body_chapters < 1 || body_chapters > 10000) return 2;
    g_body_chapters = body_chapters;
    argv[2] = argv[0];
    argv += 2;
    argc -= 2;
  }
  if (argc == 3 && std::strcmp(argv[1], "--write-tex") == 0) {
    std::ofstream(argv[2], std::ios::binary) << tex_book(body_chapters);
    return 0;
  }
  if (argc >= 4 && argc <= 6 && std::strcmp(argv[1], "--write-request") == 0) {
    const folivra::bench::EpubNovel novel(body_chapters);
    const std::string chapters = argc == 6 ? edited_chapters(novel, argv[5]) : novel.chapters;
    std::ofstream(argv[2], std::ios::binary)
        << pdf_request(novel, chapters, argv[3], argc >= 5 ? argv[4] : "kdp-paperback");
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--memo-stats") == 0) {
    // One cold export, then what each cache holds and how often it served; then the hits and
    // misses of an unchanged export following it (what a re-export still computes).
    const folivra::bench::EpubNovel novel(body_chapters);
    const Scratch scratch;
    const std::string args = pdf_request(novel, novel.chapters, scratch.file());
    const CommandAnswer answer = invoke_command("export_pdf", args);
    std::printf("%s\n", answer.body.c_str());
    const std::vector<zarvo::MemoStats> cold = zarvo::memo_stats();
    for (const zarvo::MemoStats& m : cold)
      std::printf("%-28s entries %7zu  bytes %10zu  hits %8llu  misses %8llu\n", m.name.c_str(), m.entries, m.bytes,
                  static_cast<unsigned long long>(m.hits), static_cast<unsigned long long>(m.misses));
    // The export keeps the last file it wrote and would write it again untouched: let go of
    // it, so that the memo's part in a re-export shows.
    forget_last_print_export();
    const CommandAnswer again = invoke_command("export_pdf", args);
    std::printf("unchanged re-export (the kept file let go):\n");
    const std::vector<zarvo::MemoStats> warm = zarvo::memo_stats();
    for (std::size_t i = 0; i < warm.size() && i < cold.size(); ++i)
      std::printf("%-28s hits %8llu  misses %8llu\n", warm[i].name.c_str(),
                  static_cast<unsigned long long>(warm[i].hits - cold[i].hits),
                  static_cast<unsigned long long>(warm[i].misses - cold[i].misses));
    return answer.ok && again.ok ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
