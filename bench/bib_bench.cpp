// Reading bibliography files: a generated 5,000-entry BibLaTeX file of about 2 MB (accents, names
// with particles, macros, crossrefs, dates and math, as real files have them), the same works as a
// YAML file, and the mapping of every entry to the processor's items.

#include <benchmark/benchmark.h>

#include <string>

#include "zarvo/csl/bibliography_data.h"

namespace {

using namespace zarvo::bib;

const char* kFamilies[] = {"M{\\\"u}ller", "van Beethoven", "Garc{\\'\\i}a", "Smith", "de La Fontaine", "O'Neil",
                           "{\\v{S}}koda", "Nakamura"};
const char* kGiven[] = {"Anna", "Ludwig", "Jos{\\'e}", "John~R.", "Jean", "Mary-Kate", "Jan", "Hiro"};

// The remainder of i picks one of four kinds of entry, so 5,000 entries hold 1,250 of each.
// Nothing is random: the same n gives the same text on every run, which keeps timings comparable.
std::string make_bib(std::size_t n) {
  // Both macros are used below by bare name. The # joins a quoted and a braced part, and the space
  // after Academic is what keeps the two words of the publisher apart.
  std::string s = "@string{jour = {Journal of Generated Results}}\n@string{pub = \"Academic \" # {Press}}\n\n";
  s.reserve(n * 520);
  for (std::size_t i = 0; i < n; ++i) {
    std::string k = "key" + std::to_string(i);
    // The remainder picks the family and the quotient the given name, so names repeat after 64:
    // name(13) is O'Neil, Ludwig (13 % 8 = 5, 13 / 8 = 1). Both 8s must match the lengths of the
    // arrays.
    auto name = [&](std::size_t j) {
      return std::string(kFamilies[j % 8]) + ", " + kGiven[(j / 8) % 8];
    };
    std::string authors = name(i) + " and " + name(i * 7 + 3) + " and " + name(i * 13 + 5);
    std::string extra = "  keywords = {generation, benchmarks, bibliographies, reading, entry " + std::to_string(i % 97) +
                        "},\n  file = {:papers/" + k + ".pdf:PDF},\n";
    switch (i % 4) {
      case 0:
        // The month runs from 1 to 9, so the fixed 0 before it gives two digits: i = 8 becomes
        // 1958-09.
        s += "@article{" + k + ",\n" + extra + "  author = {" + authors + "},\n  title = {On the {DNA} of $x^{" + std::to_string(i) +
             "}$: \\emph{a} study of caf\\'e culture -- part " + std::to_string(i) + "},\n  journal = jour,\n  volume = " +
             std::to_string(i % 90) + ",\n  number = {" + std::to_string(i % 12) + "},\n  pages = {" + std::to_string(i) +
             "--" + std::to_string(i + 12) + "},\n  date = {" + std::to_string(1950 + i % 70) + "-0" +
             std::to_string(1 + i % 9) + "},\n  doi = {10.1000/gen." + std::to_string(i) +
             "},\n  abstract = {We report ``results'' that were generated for the benchmark, in some length, "
             "so that the file has the size of a real one with abstracts.},\n}\n\n";
        break;
      case 1:
        s += "@book{" + k + ",\n" + extra + "  author = {" + authors + "},\n  title = {The Book of Things, Volume " +
             std::to_string(i) + "},\n  publisher = pub,\n  location = {Berlin and New York},\n  year = " +
             std::to_string(1900 + i % 120) + ",\n  month = mar,\n  isbn = {978-3-16-148410-" + std::to_string(i % 10) +
             "},\n  series = {Lecture Notes in Generation},\n  number = " + std::to_string(i % 500) + ",\n}\n\n";
        break;
      case 2:
        // The crossref names the entry just before, which is a @book because i % 4 is 2 here: key6
        // points to key5. The smallest i is 2, so i - 1 cannot wrap around.
        s += "@incollection{" + k + ",\n" + extra + "  author = {" + authors + "},\n  title = {Chapter " + std::to_string(i) +
             " in {\\textbf{bold}} terms},\n  crossref = {key" + std::to_string(i - 1) + "},\n  pages = {1--10},\n  url = "
             "{https://example.org/chapters/" + std::to_string(i) + "},\n  urldate = {2024-01-15},\n}\n\n";
        break;
      default:
        s += "@thesis{" + k + ",\n" + extra + "  author = {" + name(i) + "},\n  title = {A Thesis about {\\\"U}bergr{\\\"o}{\\ss}en " +
             std::to_string(i) + "},\n  institution = {Universit{\\\"a}t Z{\\\"u}rich},\n  type = {phdthesis},\n  date = {" +
             std::to_string(1990 + i % 30) + "/" + std::to_string(1991 + i % 30) + "},\n  note = {Unpublished, see "
             "\\url{https://example.org/theses/" + std::to_string(i) + "}},\n}\n\n";
        break;
    }
  }
  return s;
}

std::string make_yaml(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    // Indentation carries the structure: given-name stands six spaces in, level with name after
    // its dash, so that both belong to the same author.
    s += "key" + std::to_string(i) + ":\n  type: article\n  title: On the {DNA} of $x^" + std::to_string(i) +
         "$ part " + std::to_string(i) + "\n  author:\n    - Müller, Anna\n    - van Beethoven, Ludwig\n    - name: "
         "García\n      given-name: José\n  date: " + std::to_string(1950 + i % 70) + "-05-17\n  page-range: " +
         std::to_string(i) + "-" + std::to_string(i + 12) + "\n  serial-number:\n    doi: 10.1000/gen." +
         std::to_string(i) + "\n  parent:\n    title: Journal of Generated Results\n    volume: " +
         std::to_string(i % 90) + "\n    issue: " + std::to_string(i % 12) + "\n";
  }
  return s;
}

// Callers build the text before the loop, so generating it is not timed. Freeing the result is,
// since lib goes out of scope in every round.
template <typename Read>
void read_file(benchmark::State& state, const std::string& text, Read read) {
  for (auto _ : state) {
    auto lib = read(text);
    // Keeps a partial reading from passing as a fast one. The count is fixed, so callers must
    // generate exactly 5,000 entries.
    if (!lib || lib->entries.size() != 5000) state.SkipWithError("the generated file did not read");
    benchmark::DoNotOptimize(lib);
  }
  state.counters["bytes"] = static_cast<double>(text.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ReadBiblatex5000(benchmark::State& state) {
  read_file(state, make_bib(5000), [](std::string_view t) { return read_biblatex(t); });
}
BENCHMARK(BM_ReadBiblatex5000)->Unit(benchmark::kMillisecond);

void BM_ReadYaml5000(benchmark::State& state) {
  read_file(state, make_yaml(5000), [](std::string_view t) { return read_yaml_bibliography(t); });
}
BENCHMARK(BM_ReadYaml5000)->Unit(benchmark::kMillisecond);

void BM_MapToCslItems5000(benchmark::State& state) {
  // Read once ahead of the loop, so that the figure covers the mapping alone.
  auto lib = read_biblatex(make_bib(5000));
  for (auto _ : state) {
    std::size_t vars = 0;
    // Each item is a temporary, built and destroyed within this statement. The sum gives the work
    // a result that must be kept.
    for (const Entry& e : lib->entries) vars += to_csl_item(e).variables.size();
    benchmark::DoNotOptimize(vars);
  }
}
BENCHMARK(BM_MapToCslItems5000)->Unit(benchmark::kMillisecond);

}  // namespace
