// The citation processor on a large document: 1,000 citations over a 2,000-work bibliography in
// an author-date style (sorting, year suffixes and collapsing all take part).

#include <benchmark/benchmark.h>

#include "zarvo/csl/csl.h"

namespace {

using namespace zarvo::csl;

Request make_request() {
  Request req;
  auto index = builtin_style_find("chicago-author-date");
  req.style = *builtin_style(*index);
  const char* families[] = {"Smith", "Jones", "Brown", "Garcia", "Miller", "Davis", "Wilson", "Moore"};
  for (int i = 0; i < 2000; ++i) {
    Item it;
    it.id = "w" + std::to_string(i);
    it.type = i % 3 ? "article-journal" : "book";
    // Author pairs repeat every 64 works and years every 40, so works 320 apart agree in both:
    // numbers 0, 320 and 640 are all by Smith and Smith from 1980, which calls for year suffixes.
    it.names["author"] = {Name{.family = families[i % 8], .given = "Ann"}, Name{.family = families[(i / 8) % 8], .given = "Bo"}};
    it.variables = {{"title", "A study of things number " + std::to_string(i)}, {"container-title", "Journal"},
                    {"volume", std::to_string(i % 40)}, {"page", "10-20"}, {"publisher", "Press"}};
    it.dates["issued"] = Date{.parts = {{1980 + i % 40, 1 + i % 12, 0}}};
    req.items.push_back(std::move(it));
  }
  for (int c = 0; c < 1000; ++c) {
    Citation cit;
    for (int k = 0; k < 3; ++k) {
      CitationItem ci;
      // The remainder keeps the position within the 2,000 items. The offsets 0, 613 and 1226 make
      // the three works of a citation differ: c = 999 cites 993, 1606 and 219.
      ci.item = static_cast<std::size_t>((c * 7 + k * 613) % 2000);
      cit.items.push_back(ci);
    }
    req.citations.push_back(std::move(cit));
  }
  req.all_items = true;
  return req;
}

// The request is built once, before timing starts, and every round renders that same request.
void BM_CslDocument(benchmark::State& state) {
  Request req = make_request();
  for (auto _ : state) {
    auto out = render(req);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_CslDocument)->Unit(benchmark::kMillisecond);

}  // namespace
