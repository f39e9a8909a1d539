// Evaluation speed of a long book: helper definitions, chapter numbering through closures and
// many chapters of prose with embedded code. The book keeps to what evaluation handles today
// (no set rules or markup elements yet); it grows into the print generator's full document
// as those arrive.
#include <benchmark/benchmark.h>

#include <string>

#include "zarvo/eval/eval.h"
#include "zarvo/syntax/file_id.h"
#include "zarvo/syntax/source.h"

namespace {

std::string book(std::size_t chapters) {
  std::string out = R"(#let chapter-title(n, title) = "Chapter " + repr(n) + ": " + title
#let words = ("harbour", "fog", "gulls", "lantern", "letter", "road")
#let pick(i) = words.at(calc.rem(i, words.len()))
)";
  const std::string paragraph =
      "It was the kind of morning that made Eleanor doubt every decision she had ever made, the fog "
      "lay thick over the harbour and the gulls were unusually quiet as her father would have said. "
      "She pulled her coat tighter and walked on past the shuttered cafes and the old chandlery. ";
  for (std::size_t c = 1; c <= chapters; ++c) {
    out += "#chapter-title(" + std::to_string(c) + ", pick(" + std::to_string(c) + "))\n\n";
    for (int p = 0; p < 12; ++p) {
      out += paragraph;
      out += "#pick(" + std::to_string(c * 12 + p) + ")\n\n";
    }
    out += "#for i in range(3) { pick(i) + \" \" }\n\n";
  }
  return out;
}

void BM_EvalLongBook(benchmark::State& state) {
  const std::string text = book(static_cast<std::size_t>(state.range(0)));
  const zarvo::FileId id = *zarvo::syntax::file_id_new(std::nullopt, zarvo::syntax::project_path_new("/book.zvo"));
  const auto source = zarvo::syntax::SourceFile::make(id, text);
  for (auto _ : state) {
    zarvo::Route root;
    zarvo::Engine engine{nullptr, &root};
    auto module = zarvo::eval_source(engine, source);
    if (!module) state.SkipWithError(module.error()[0].message.str().c_str());
    benchmark::DoNotOptimize(module);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_EvalLongBook)->Arg(40)->Unit(benchmark::kMillisecond);

// Loops of calls that change a collection in place. Each call keeps the collection's known
// size, so a loop four times as long takes about four times as long: compare the two sizes of
// each benchmark (the time per call is the reported time divided by the argument).
void run_code(benchmark::State& state, const std::string& code) {
  const zarvo::FileId id = *zarvo::syntax::file_id_new(std::nullopt, zarvo::syntax::project_path_new("/loop.zvo"));
  for (auto _ : state) {
    zarvo::Route root;
    zarvo::Engine engine{nullptr, &root};
    auto value = zarvo::eval_string(engine, code, zarvo::EvalMode::Code, nullptr, zarvo::Span::detached(), id);
    if (!value) state.SkipWithError(value.error()[0].message.str().c_str());
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * state.range(0)));
}

void BM_DictInserts(benchmark::State& state) {
  const std::string n = std::to_string(state.range(0));
  run_code(state, "{ let d = (:); for i in range(" + n + ") { d.insert(str(i), i) }; d.len() }");
}
BENCHMARK(BM_DictInserts)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_DictRemoves(benchmark::State& state) {
  const std::string n = std::to_string(state.range(0));
  run_code(state, "{ let d = (:); for i in range(" + n + ") { d.insert(str(i), i) }; for i in range(" + n +
                      ") { let _ = d.remove(str(i)) }; d.len() }");
}
BENCHMARK(BM_DictRemoves)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_ArrayPushes(benchmark::State& state) {
  const std::string n = std::to_string(state.range(0));
  run_code(state, "{ let a = (); for i in range(" + n + ") { a.push(i) }; a.len() }");
}
BENCHMARK(BM_ArrayPushes)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);

void BM_ArrayPops(benchmark::State& state) {
  const std::string n = std::to_string(state.range(0));
  run_code(state, "{ let a = range(" + n + "); for i in range(" + n + ") { let _ = a.pop() }; a.len() }");
}
BENCHMARK(BM_ArrayPops)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);

void BM_ArrayInsertsAtEnd(benchmark::State& state) {
  const std::string n = std::to_string(state.range(0));
  run_code(state, "{ let a = (); for i in range(" + n + ") { a.insert(a.len(), i) }; a.len() }");
}
BENCHMARK(BM_ArrayInsertsAtEnd)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);

void BM_ArrayRemovesAtEnd(benchmark::State& state) {
  const std::string n = std::to_string(state.range(0));
  run_code(state, "{ let a = range(" + n + "); for i in range(" + n + ") { let _ = a.remove(-1) }; a.len() }");
}
BENCHMARK(BM_ArrayRemovesAtEnd)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);

}  // namespace
