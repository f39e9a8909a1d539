// The EPUB export of a whole novel (about 100,000 words in 47 chapters), in-process: the
// payload readers, the package build, and the export_epub command through the dispatcher
// (argument parsing, payload reading, package build and the file written).
//
//   epub_export_bench --write-request FILE TARGET   writes the command's argument object
//                                                    (exporting to TARGET) to FILE, for
//                                                    timing whole requests from outside.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "epub/epub_package.h"
#include "epub/payload.h"
#include "epub_novel.h"
#include "lib/dispatcher.h"

namespace {

using namespace folivra;

epub::EpubInput parsed_novel(const bench::EpubNovel& novel, std::string variant) {
  epub::EpubInput in;
  in.chapters = *epub::read_chapters(novel.chapters);
  in.metadata = *epub::read_metadata(novel.metadata);
  in.theme = *epub::read_theme(novel.theme);
  in.variant = std::move(variant);
  return in;
}

void epub_read_payload(benchmark::State& state) {
  const bench::EpubNovel novel;
  for (auto _ : state) benchmark::DoNotOptimize(parsed_novel(novel, "kdp"));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * novel.chapters.size()));
}
BENCHMARK(epub_read_payload)->Unit(benchmark::kMillisecond);

void epub_build_package(benchmark::State& state) {
  const bench::EpubNovel novel;
  const epub::EpubInput in = parsed_novel(novel, state.range(0) ? "kdp" : "d2d");
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto package = epub::build_epub(in);
    if (!package) {
      state.SkipWithError(package.error().c_str());
      return;
    }
    bytes = package->size();
    benchmark::DoNotOptimize(package);
  }
  state.counters["package_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(epub_build_package)->Arg(1)->Arg(0)->ArgName("kdp")->Unit(benchmark::kMillisecond);

void epub_export_command(benchmark::State& state) {
  const bench::EpubNovel novel;
  const auto dir = std::filesystem::temp_directory_path() / ("folivra-epub-bench-" + std::to_string(::getpid()));
  const std::string args = novel.request((dir / "novel.epub").string());
  for (auto _ : state) {
    const CommandAnswer answer = invoke_command("export_epub", args);
    if (!answer.ok) {
      state.SkipWithError(answer.body.c_str());
      break;
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
BENCHMARK(epub_export_command)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--write-request") == 0) {
    std::ofstream(argv[2], std::ios::binary) << folivra::bench::EpubNovel().request(argv[3]);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
