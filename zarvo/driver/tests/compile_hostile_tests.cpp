// Documents written to take the application down: each ends within the compile's time limit
// with a clear error, and within its memory budget. The bounds are loose on purpose: the
// errors are asserted, and the peak memory of the whole test process is held far below what
// these documents take when nothing bounds them (several gigabytes each).

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "compile_harness.h"
#include "zarvo/driver/compile.h"
#include "zarvo/driver/memory_world.h"
#include "zarvo/utils/work_account.h"

namespace zarvo {
namespace {

using compile_test::test_fonts;

constexpr std::uint64_t kBudget = std::uint64_t{256} << 20;  // of every case but one
const std::string kMemory = "the document needs more memory than 256 MiB";
const std::string kEvalTime = "evaluation took too long";
const std::string kLayoutTime = "layout took too long";

std::uint64_t peak_rss_bytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::uint64_t>(usage.ru_maxrss) << 10;
}

// A wasm module of 27 bytes that exports a memory of `pages` pages of 64 KiB (below 2^21).
std::string wasm_with_memory(std::uint32_t pages) {
  std::string out("\0asm\x01\0\0\0", 8);
  std::string leb;
  for (std::uint32_t v = pages;;) {
    const auto byte = static_cast<char>(v & 0x7f);
    v >>= 7;
    if (v == 0) {
      leb += byte;
      break;
    }
    leb += static_cast<char>(byte | 0x80);
  }
  const std::string memory = std::string("\x01\x00", 2) + leb;
  out += '\x05';
  out += static_cast<char>(memory.size());
  out += memory;
  out += std::string("\x07\x0a\x01\x06memory\x02\x00", 12);
  return out;
}

struct Hostile {
  const char* name;
  std::string source;
  std::vector<std::string> messages;  // any of these ends it
  std::vector<std::pair<std::string, std::string>> files{};
  std::uint64_t budget = kBudget;
  // Long enough for the memory cases to meet their bound first on a busy machine; short for
  // the cases that only time ends.
  int seconds = 60;
  bool in_place = false;  // the error stands where the document is
};

std::string numbered(const std::string& pattern, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    std::string line = pattern;
    for (std::size_t at; (at = line.find("{i}")) != std::string::npos;) line.replace(at, 3, std::to_string(i));
    for (std::size_t at; (at = line.find("{j}")) != std::string::npos;) line.replace(at, 3, std::to_string(i + 1));
    out += line + "\n";
  }
  return out;
}

TEST(CompileHostile, DocumentsEndWithinTheirLimits) {
  std::vector<std::pair<std::string, std::string>> plugins;
  std::string plugin_source;
  for (int i = 0; i < 20; ++i) {
    const std::string path = "/p" + std::to_string(i) + ".wasm";
    plugins.emplace_back(path, wasm_with_memory(1024 + i));  // 64 MiB each
    plugin_source += "#let p" + std::to_string(i) + " = plugin(\"" + path + "\")\n";
  }
  const std::vector<Hostile> cases = {
      {"a counter that updates itself in a loop",
       "#let c = counter(\"x\")\n"
       "#c.update(n => { for i in range(100000) { for j in range(100000) { } }; n + 1 })\n"
       "#for i in range(3000) [#context { let v = c.get().first(); c.update(n => n + v + 1) }]\n",
       {kLayoutTime, kEvalTime}, {}, kBudget, 5},
      {"show rules that double their text", numbered("#show \"x{i}\": \"x{j} x{j}\"", 26) + "x0\n",
       {"the document needs more memory than 64 MiB", kLayoutTime}, {}, std::uint64_t{64} << 20},
      // Thirty elements deep: the memory runs out while the content is realized.
      {"a show rule that doubles its element's body",
       "#show emph: it => [#it.body #it.body]\n#let e = [x]\n#for i in range(30) { e = emph(e) }\n#e\n",
       {"the document needs more memory than 64 MiB"}, {}, std::uint64_t{64} << 20, 60, true},
      {"strings built in a loop", "#let a = ()\n#for i in range(100000) { a.push(\"x\" * 100000 + str(i)) }\n",
       {kMemory}},
      {"arrays built from ranges", "#let a = ()\n#for i in range(100000) { a.push(range(1000).rev()) }\n",
       {kMemory, "the resulting value is too large"}},
      {"page breaks beyond the page bound", "#for i in range(200000) [#pagebreak()]\n",
       {kMemory, "the layout of this document needs more than 131072 pages or regions"}},
      {"a table beyond the cell cap", "#table(columns: 2, ..(([x],) * 262145))\n", {"cell position too large"},
       {}, std::uint64_t{1} << 30},
      {"a grid at the cell cap", "#grid(columns: 512, ..range(262144).map(str))\n", {kMemory, kLayoutTime, kEvalTime},
       {}, kBudget, 10},
      {"twenty plugins with large memories", plugin_source, {kMemory}, plugins},
      // Refused by the allocation itself, before it takes the memory: the compile ends with the
      // same message, and the process goes on.
      {"one allocation beyond the budget", "#let s = \"x\" * 200000000\n#s.len()\n",
       {"the document needs more memory than 64 MiB"}, {}, std::uint64_t{64} << 20},
      {"loops that multiply", "#for i in range(100000) { for j in range(100000) { } }\n", {kEvalTime}, {}, kBudget, 3},
      // A formula that holds itself twice, twenty times over: a million pieces to lay out. Its
      // layout calls back into evaluation, so the time limit may stop either.
      {"a formula that doubles through shared content",
       "#let a = $x$\n#for i in range(20) { a = $lr([#a #a])$ }\n$ #a $\n", {kLayoutTime, kEvalTime, kMemory}, {},
       kBudget, 3},
      // The XML and YAML readers' own memory is the document's: a long attribute or scalar
      // ends at the budget, not past it.
      {"an XML attribute beyond the budget", "#let d = xml(\"/big.xml\")\n#d.len()\n",
       {"the document needs more memory than 64 MiB"},
       {{"/big.xml", "<a x='" + std::string(std::size_t{48} << 20, 'x') + "'/>"}}, std::uint64_t{64} << 20},
      {"a YAML scalar beyond the budget", "#let d = yaml(\"/big.yaml\")\n#d.len()\n",
       {"the document needs more memory than 64 MiB"},
       {{"/big.yaml", "a: " + std::string(std::size_t{48} << 20, 'x') + "\n"}}, std::uint64_t{64} << 20},
      // Bibliography entries of 400,000 fields, given or inherited: refused at the entry.
      {"a bibliography entry of many fields", "#bibliography(\"/refs.bib\")\n",
       {"failed to parse BibLaTeX file (/refs.bib:2: entry `huge` has more than 4096 fields)"},
       {{"/refs.bib", "% many fields\n@misc{huge" + numbered(", f{i} = {v}", 400000) + "}\n"}}},
      {"a bibliography entry that inherits many fields", "#bibliography(\"/refs.bib\")\n",
       {"failed to parse BibLaTeX file (/refs.bib:1: entry `x` has more than 4096 fields)"},
       {{"/refs.bib", "@xdata{x" + numbered(", f{i} = {v}", 400000) + "}\n@misc{a, xdata = {x}}\n"}}},
  };
  // A build that does not count allocations (one with a sanitizer's allocator) keeps no memory
  // budget: the documents that only the budget ends would take the machine's memory instead.
  const auto ended_by_memory = [](const Hostile& c) {
    return std::any_of(c.messages.begin(), c.messages.end(),
                       [](const std::string& m) { return m.starts_with("the document needs more memory"); });
  };
  for (const Hostile& c : cases) {
    SCOPED_TRACE(c.name);
    if (!memory_counting_active() && ended_by_memory(c)) continue;
    MemoryWorld world;
    world.add_file("/main.zvo", Bytes::copy_of(c.source));
    for (const auto& [path, bytes] : c.files) world.add_file(path, Bytes::copy_of(bytes));
    world.set_fonts(test_fonts());
    CompileOptions options;
    options.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(c.seconds);
    options.max_memory_bytes = c.budget;
    Tracer tracer;
    const auto out = compile(world, tracer, options);
    ASSERT_FALSE(out.has_value());
    ASSERT_FALSE(out.error().empty());
    const std::string message(out.error()[0].message.view());
    EXPECT_NE(std::find(c.messages.begin(), c.messages.end(), message), c.messages.end()) << message;
    if (c.in_place) {
      EXPECT_FALSE(out.error()[0].span.is_detached());
    }
    if (memory_counting_active()) {
      EXPECT_LT(peak_rss_bytes(), std::uint64_t{1792} << 20);
    }
  }
}

// The YAML reader's bound on what libyaml holds counts only the text not yet read into values:
// a long file of short scalars that fits the budget loads.
TEST(CompileHostile, LongDataFilesWithinTheBudgetLoad) {
  if (!memory_counting_active()) GTEST_SKIP() << "this build does not count allocations";
  std::string list;
  while (list.size() < (std::size_t{24} << 20)) list += "- " + std::string(1000, 'y') + "\n";
  MemoryWorld world;
  world.add_file("/main.zvo", Bytes::copy_of(std::string("#yaml(\"/list.yaml\").len()\n")));
  world.add_file("/list.yaml", Bytes::copy_of(list));
  world.set_fonts(test_fonts());
  CompileOptions options;
  options.max_memory_bytes = std::uint64_t{64} << 20;
  Tracer tracer;
  const auto out = compile(world, tracer, options);
  EXPECT_TRUE(out.has_value()) << (out ? "" : std::string(out.error()[0].message.view()));
}

// The compile after a refused one is not refused for it: nothing of the spent budget stays.
TEST(CompileHostile, TheNextCompileHasItsWholeBudget) {
  if (!memory_counting_active()) GTEST_SKIP() << "this build does not count allocations";
  compile_test::Outcome refused;
  CompileOptions options;
  options.max_memory_bytes = std::uint64_t{64} << 20;
  compile_test::run(refused, "#let a = ()\n#for i in range(100000) { a.push(\"x\" * 100000) }\n", options);
  ASSERT_FALSE(refused.result.has_value());
  EXPECT_EQ(refused.result.error()[0].message.view(), "the document needs more memory than 64 MiB");
  compile_test::Outcome fine;
  compile_test::run(fine, "#let a = ()\n#for i in range(100) { a.push(\"x\" * 100000) }\nDone.", options);
  ASSERT_TRUE(fine.result.has_value()) << fine.result.error()[0].message.view();
  EXPECT_NE(fine.dump().find("Done."), std::string::npos);
}

// A bibliography too large for the memory budget: whether the memory runs out while its works
// are formatted or while they are laid out, the error stands at the bibliography, not nowhere.
TEST(CompileHostile, ABibliographyBeyondTheBudgetIsNamed) {
  if (!memory_counting_active()) GTEST_SKIP() << "this build does not count allocations";
  std::string refs;
  for (int i = 0; i < 20000; ++i) {
    const std::string n = std::to_string(i);
    refs += "@book{k" + n + ", author={Author" + n + ", Given and Other" + n + ", Name}, title={A title of the work number " +
            n + "}, publisher={Pub " + n + "}, year={" + std::to_string(1900 + i % 120) + "}}\n";
  }
  for (const std::uint64_t mib : {96, 160}) {
    SCOPED_TRACE(mib);
    MemoryWorld world;
    world.add_file("/main.zvo", Bytes::copy_of(std::string("#bibliography(\"/refs.bib\", full: true)\n")));
    world.add_file("/refs.bib", Bytes::copy_of(refs));
    world.set_fonts(test_fonts());
    CompileOptions options;
    options.max_memory_bytes = mib << 20;
    Tracer tracer;
    const auto out = compile(world, tracer, options);
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error()[0].message.view(), "the document needs more memory than " + std::to_string(mib) + " MiB");
    EXPECT_FALSE(out.error()[0].span.is_detached());
  }
}

// A data file whose values take more than the memory budget: the error stands at the call that
// loads it and names the file, whichever reader ran out.
TEST(CompileHostile, DataFilesBeyondTheBudgetAreNamed) {
  if (!memory_counting_active()) GTEST_SKIP() << "this build does not count allocations";
  const auto repeat = [](const std::string& item, std::size_t n, const std::string& between) {
    std::string out;
    out.reserve((item.size() + between.size()) * n);
    for (std::size_t i = 0; i < n; ++i) out += (i ? between : "") + item;
    return out;
  };
  const std::string row = "[1, 2, 3, 4, 5, 6, 7, 8]";
  struct Case {
    std::string call, path, data;
  };
  const Case cases[] = {
      {"json", "/big.json", "[" + repeat(row, 400000, ",") + "]"},
      {"toml", "/big.toml", "a = [" + repeat(row, 400000, ",") + "]\n"},
      {"yaml", "/big.yaml", repeat("- " + std::string(40, 'y'), 900000, "\n")},
      {"xml", "/big.xml", "<r>" + repeat("<a b=\"1\"/>", 600000, "") + "</r>"},
      {"csv", "/big.csv", repeat("a,b,c,d,e,f,g,h", 500000, "\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    const std::string call = c.call + "(\"" + c.path + "\")";
    MemoryWorld world;
    world.add_file("/main.zvo", Bytes::copy_of("#let d = " + call + "\n#d.len()\n"));
    world.add_file(c.path, Bytes::copy_of(c.data));
    world.set_fonts(test_fonts());
    CompileOptions options;
    options.max_memory_bytes = std::uint64_t{64} << 20;
    Tracer tracer;
    const auto out = compile(world, tracer, options);
    ASSERT_FALSE(out.has_value());
    const Diagnostic& d = out.error()[0];
    EXPECT_EQ(d.message.view(), "the document needs more memory than 64 MiB");
    const auto file = world.source(world.main());
    ASSERT_TRUE(file);
    const auto range = file->range(d.span);
    ASSERT_TRUE(range);
    EXPECT_EQ(file->text().substr(range->start, range->end - range->start), "\"" + c.path + "\"");
    const std::string named = "it was reached while loading the data file \"" + c.path + "\"";
    EXPECT_TRUE(std::any_of(d.hints.begin(), d.hints.end(), [&](const Str& h) { return h.view() == named; }))
        << diagnostics_text(out.error());
  }
}

}  // namespace
}  // namespace zarvo
