// A math-heavy document compiled cold to pages: about 300 pages of paragraphs with 1,000
// inline equations and 1,000 numbered block equations (fractions, scripts, roots, sums,
// aligned lines), against the same document with each equation replaced by words of about its
// length. The difference is what equations cost; the target is at most a fifth on top.
// MATH_BENCH_UNNUMBERED=1 leaves the block equations unnumbered (the share the numbers cost).
// MATH_BENCH_DISTINCT=1 makes every formula differ from the others (a number of its own in
// front, and the same number in front of the words that stand for it), so that nothing a
// formula's text repeats can be shared: the figures of a document without repeated formulas.
// MATH_BENCH_TRIVIAL=1 makes every formula a single letter (`$x$` inline, `$ x $` as a block),
// numbered as ever: what an equation costs as an element, apart from its formula.
// MATH_BENCH_MEMO=1 prints how the caches fared.
//   math_document_bench --write-markup FILE   writes the document as markup and exits
//   math_document_bench --write-tex FILE      writes the same document as LaTeX (amsmath)
// (with the settings above read as ever: bench/math_vs_pdflatex.sh writes both with
// MATH_BENCH_DISTINCT=1 and times them as whole processes).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "work_ahead_switches.h"
#include "zarvo/driver/compile.h"
#include "zarvo/driver/engine_setup.h"
#include "zarvo/driver/memory_world.h"
#include "zarvo/text/font_set.h"
#include "zarvo/text/par_layout.h"
#include "zarvo/utils/memo.h"
#include "zarvo/utils/reclaim.h"

namespace {

using namespace zarvo;

constexpr const char* kInline[] = {
    "$a^2 + b^2 = c^2$", "$f(x) = sum_(k=0)^n a_k x^k$", "$sqrt(x^2 + y^2)$", "$(n (n+1))/2$",
    "$e^(i pi) + 1 = 0$",
};
constexpr const char* kBlock[] = {
    "$ x = (-b plus.minus sqrt(b^2 - 4 a c)) / (2 a) $",
    "$ integral_0^infinity e^(-x^2) dif x = sqrt(pi) / 2 $",
    "$ sum_(k=1)^n k^2 = (n (n+1) (2n+1)) / 6 $",
    "$ f(x) &= (x + 1)^2 \\\n &= x^2 + 2x + 1 $",
    "$ binom(n, k) = (n!) / (k! (n - k)!) $",
};
// The same formulas in LaTeX, in the same order; a block of two aligned lines takes one number,
// as in markup.
constexpr const char* kInlineTex[] = {
    "$a^2 + b^2 = c^2$", "$f(x) = \\sum_{k=0}^n a_k x^k$", "$\\sqrt{x^2 + y^2}$", "$\\frac{n (n+1)}{2}$",
    "$e^{i \\pi} + 1 = 0$",
};
constexpr const char* kBlockTex[] = {
    "x = \\frac{-b \\pm \\sqrt{b^2 - 4 a c}}{2 a}",
    "\\int_0^\\infty e^{-x^2} \\,\\mathrm{d} x = \\frac{\\sqrt{\\pi}}{2}",
    "\\sum_{k=1}^n k^2 = \\frac{n (n+1) (2n+1)}{6}",
    "\\begin{aligned} f(x) &= (x + 1)^2 \\\\ &= x^2 + 2x + 1 \\end{aligned}",
    "\\binom{n}{k} = \\frac{n!}{k! (n - k)!}",
};
// Words of about the equations' printed length.
constexpr const char* kInlineWords[] = {"alpha beta gamma", "a function of x and its sum", "root of squares",
                                        "half of n and n", "exponent one zero"};
constexpr const char* kBlockWords[] = {
    "The roots of the quadratic in closed form.", "The Gaussian integral over the half line.",
    "The sum of the first squares.", "A square expanded. Over two lines.", "The binomial coefficient."};

const std::string kSentence =
    "The proof proceeds by induction on the number of terms, and the base case is immediate from the definition. ";

// Whether the formula is a block one: a space after its opening `$`.
bool block_formula(std::string_view formula) { return formula.size() > 1 && formula[1] == ' '; }

// The formula with a number of its own in front (after the opening `$` and its space).
std::string numbered(std::string_view formula, int n) {
  const std::size_t body = block_formula(formula) ? 2 : 1;
  return std::string(formula.substr(0, body)) + std::to_string(n) + " + " + std::string(formula.substr(body));
}

std::string document(bool equations) {
  const bool distinct = std::getenv("MATH_BENCH_DISTINCT") != nullptr;
  const bool trivial = std::getenv("MATH_BENCH_TRIVIAL") != nullptr;
  std::string out = "#set page(width: 6in, height: 9in)\n" + std::string(std::getenv("MATH_BENCH_UNNUMBERED") ? "" : "#set math.equation(numbering: \"(1)\")\n");
  auto piece = [&](const char* formula, const char* words, int n) {
    if (trivial && equations) return std::string(block_formula(formula) ? "$ x $" : "$x$");
    if (!distinct) return std::string(equations ? formula : words);
    return equations ? numbered(formula, n) : std::to_string(n) + " and " + words;
  };
  for (int p = 0; p < 1000; ++p) {
    out += kSentence;
    out += piece(kInline[p % 5], kInlineWords[p % 5], 2 * p);
    out += " holds, as we show. ";
    out += kSentence;
    out += kSentence;
    out += kSentence;
    out += "\n\n";
    out += piece(kBlock[p % 5], kBlockWords[p % 5], 2 * p + 1);
    out += "\n\n";
  }
  return out;
}

// The document with equations as LaTeX: the same page size, paragraphs and formulas, block
// equations numbered (equation) or not (equation*) as in markup.
std::string tex_document() {
  const bool distinct = std::getenv("MATH_BENCH_DISTINCT") != nullptr;
  const bool trivial = std::getenv("MATH_BENCH_TRIVIAL") != nullptr;
  const bool numbered_blocks = std::getenv("MATH_BENCH_UNNUMBERED") == nullptr;
  std::string out =
      "\\documentclass[11pt]{article}\n\\usepackage[paperwidth=6in,paperheight=9in,margin=0.75in]{geometry}\n"
      "\\usepackage{amsmath}\n\\begin{document}\n";
  auto prefixed = [&](const char* formula, int n, bool inline_formula) {
    std::string f = trivial ? std::string(inline_formula ? "$x$" : "x") : std::string(formula);
    if (!distinct || trivial) return f;
    const std::string number = std::to_string(n) + " + ";
    return inline_formula ? "$" + number + f.substr(1) : number + f;
  };
  const char* env = numbered_blocks ? "equation" : "equation*";
  for (int p = 0; p < 1000; ++p) {
    out += kSentence;
    out += prefixed(kInlineTex[p % 5], 2 * p, true);
    out += " holds, as we show. ";
    out += kSentence;
    out += kSentence;
    out += kSentence;
    out += "\n\\begin{" + std::string(env) + "}\n" + prefixed(kBlockTex[p % 5], 2 * p + 1, false) + "\n\\end{" +
           env + "}\n\n";
  }
  return out + "\\end{document}\n";
}

std::shared_ptr<const FontSet> fonts() {
  static const std::shared_ptr<const FontSet> set = [] {
    auto s = std::make_shared<FontSet>();
    (void)s->add_dir("/usr/share/fonts/opentype/linux-libertine");
    (void)s->add_file(std::string(FOLIVRA_SOURCE_DIR) + "/resources/engine-fonts/NewCMMath-Regular.otf");
    (void)s->add_file(std::string(FOLIVRA_SOURCE_DIR) + "/resources/engine-fonts/NewCMMath-Book.otf");
    return std::shared_ptr<const FontSet>(std::move(s));
  }();
  return set;
}

void compile_cold(benchmark::State& state, bool equations) {
  install_engine();
  const std::string source = document(equations);
  std::size_t pages = 0;
  for (auto _ : state) {
    state.PauseTiming();
    memo_evict(0);
    forget_paragraphs_laid_out_ahead();
    drain_dropped();
    MemoryWorld world;
    world.add_file("/main.zvo", Bytes::copy_of(source));
    world.set_fonts(fonts());
    Tracer tracer;
    state.ResumeTiming();
    auto doc = compile(world, tracer, CompileOptions{});
    if (!doc) {
      state.SkipWithError("the document did not compile");
      return;
    }
    pages = doc->paged.pages.size();
    benchmark::DoNotOptimize(doc);
  }
  state.counters["pages"] = static_cast<double>(pages);
  // Counted over every compile of the run.
  if (std::getenv("MATH_BENCH_MEMO")) {
    for (const MemoStats& s : memo_stats())
      if (s.hits || s.misses)
        std::fprintf(stderr, "%-32s %8zu entries %8llu hits %8llu misses\n", s.name.c_str(), s.entries,
                     static_cast<unsigned long long>(s.hits), static_cast<unsigned long long>(s.misses));
  }
}

void BM_MathDocument(benchmark::State& state) { compile_cold(state, true); }
void BM_SameWithoutEquations(benchmark::State& state) { compile_cold(state, false); }

BENCHMARK(BM_MathDocument)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SameWithoutEquations)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  work_ahead_switches::apply();
  if (argc == 3 && std::strcmp(argv[1], "--write-markup") == 0) {
    std::ofstream(argv[2], std::ios::binary) << document(true);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--write-tex") == 0) {
    std::ofstream(argv[2], std::ios::binary) << tex_document();
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}


