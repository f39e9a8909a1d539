// Where a compilation's work runs: ahead on other threads (included files, paragraphs, later
// pages) without changing the document, on the compile thread with its large stack, and what
// the caches keep between compilations.

#include "zarvo/driver/compile.h"

#include <gtest/gtest.h>

#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "compile_harness.h"
#include "compile_loop.h"
#include "zarvo/driver/diagnostics.h"
#include "zarvo/driver/engine_setup.h"
#include "zarvo/driver/memory_world.h"
#include "zarvo/layout/document_layout.h"
#include "zarvo/layout/par_hook.h"
#include "zarvo/text/par_layout.h"
#include "zarvo/utils/memo.h"

namespace zarvo {
namespace {

using compile_test::Outcome;
using compile_test::run;
using compile_test::test_fonts;

std::uint64_t memo_hits(std::string_view cache) {
  for (const MemoStats& s : memo_stats())
    if (s.name == cache) return s.hits;
  return 0;
}

// Files the main file includes, evaluated ahead side by side: the includes reuse them, and the
// document (or its error) is the one compiled without.
TEST(Compile, IncludedFilesEvaluatedAhead) {
  struct Case {
    const char* name;
    const char* b;  // the second included file
    bool ok;
  };
  for (const Case& c : {Case{"two files", "Text of bryony.", true}, Case{"an error", "Text of #bryony.", false}}) {
    auto compile_with = [&](Outcome& out, std::span<const FileId> ahead) {
      MemoryWorld world;
      world.add_file("/main.zvo", Bytes::copy_of(std::string_view("#include \"/a.zvo\"\n#include \"/b.zvo\"\n")));
      world.add_file("/a.zvo", Bytes::copy_of(std::string_view("= Agrimony\nText of agrimony.")));
      world.add_file("/b.zvo", Bytes::copy_of(std::string_view(c.b)));
      world.add_file("/c.zvo", Bytes::copy_of(std::string_view("Never included.")));
      world.set_fonts(test_fonts());
      CompileOptions options;
      options.evaluate_ahead = ahead;
      out.result = compile(world, out.tracer, options);
    };
    const FileId files[] = {MemoryWorld::file_id("/a.zvo"), MemoryWorld::file_id("b.zvo"), MemoryWorld::file_id("/c.zvo")};
    const std::uint64_t hits = memo_hits("eval_source");
    Outcome ahead, plain;
    compile_with(ahead, files);
    if (c.ok) {
      EXPECT_GE(memo_hits("eval_source") - hits, 2u) << c.name;
    }
    compile_with(plain, {});
    ASSERT_EQ(ahead.result.has_value(), c.ok) << c.name;
    ASSERT_EQ(plain.result.has_value(), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(ahead.dump(), plain.dump()) << c.name;
      EXPECT_NE(ahead.dump().find("agrimony"), std::string::npos);
    } else {
      EXPECT_EQ(diagnostics_text(ahead.result.error()), diagnostics_text(plain.result.error())) << c.name;
    }
  }
}

// A compile with every cache emptied first, and `work_ahead(on)` switching the work done ahead
// on other threads for its length (all of it is on again after): the frames, the warnings and
// the hits and misses of cache `cache`.
struct FreshCompile {
  std::string dump;
  std::vector<std::uint64_t> page_numbers;  // the pages' logical numbers (page labels)
  std::vector<std::string> warnings;
  std::uint64_t hits = 0;
  std::uint64_t misses = 0;
};

// `files`: more files beside the main one (path, text).
FreshCompile compile_fresh(const std::string& source, std::string_view cache, void (*work_ahead)(bool), bool on,
                           const std::vector<std::pair<std::string, std::string>>& files = {}) {
  const auto counts = [cache] {
    for (const MemoStats& m : memo_stats())
      if (m.name == cache) return std::pair{m.hits, m.misses};
    return std::pair{std::uint64_t{0}, std::uint64_t{0}};
  };
  install_engine();
  memo_evict(0);
  forget_paragraphs_laid_out_ahead();
  work_ahead(on);
  const auto before = counts();
  Outcome out;
  MemoryWorld world;
  world.add_file("/main.zvo", Bytes::copy_of(source));
  for (const auto& [path, text] : files) world.add_file(path, Bytes::copy_of(text));
  world.set_fonts(test_fonts());
  out.result = compile(world, out.tracer, CompileOptions{});
  const auto after = counts();
  FreshCompile fresh{out.dump(), {}, {}, after.first - before.first, after.second - before.second};
  if (out.result) {
    for (const Page& page : out.result->paged.pages) fresh.page_numbers.push_back(page.number);
  }
  lay_out_runs_side_by_side(true);
  register_par_prefetch(&prefetch_paragraphs);
  EXPECT_TRUE(out.result) << diagnostics_text(out.result.error());
  for (const Diagnostic& d : out.tracer.warnings()) fresh.warnings.emplace_back(d.message.view());
  return fresh;
}

// The paragraphs of a flow are laid out ahead on other threads into the paragraph memo. The
// document must come out exactly as when every paragraph is laid out by the flow itself, its
// warnings (glyphs no font has) included.
TEST(Compile, ParagraphsLaidOutAheadGiveTheSameDocument) {
  std::string source =
      "#set page(width: 4in, height: 3in)\n#set par(justify: true)\n#set text(lang: \"en\")\n"
      "#set math.equation(numbering: \"(1)\")\n= Heading\n";
  // Enough paragraphs that the pool's workers, taking them in the flow's order, are well ahead
  // of the flow, which waits for those they are laying out. Inline and numbered block
  // equations are laid out ahead with them.
  constexpr int kParagraphs = 160;
  for (int p = 0; p < kParagraphs; ++p) {
    source += "Paragraph " + std::to_string(p) +
              " of the unchanging and considerably hyphenatable demonstration text, whose lines the "
              "optimising breaker balances";
    if (p % 7 == 3) source += " with a glyph nobody has: \\u{10FFFD}";
    if (p % 5 == 1) source += " #emph[and some emphasis] for another style";
    if (p % 4 == 2) source += " with $a^2 + b_k = (n (n+1)) / 2$ inline";
    source += ".\n\n";
    if (p % 6 == 5) source += "$ sum_(k=1)^n k^2 = (n (n+1) (2n+1)) / 6 $ <eq" + std::to_string(p) + ">\n\n";
    if (p % 12 == 11) source += "See @eq" + std::to_string(p - 6) + ".\n\n";
  }
  const auto prefetch = [](bool on) { register_par_prefetch(on ? &prefetch_paragraphs : nullptr); };
  const FreshCompile alone = compile_fresh(source, "layout_par", prefetch, false);
  const FreshCompile ahead = compile_fresh(source, "layout_par", prefetch, true);
  // Each paragraph is laid out once, by a worker or by the flow, never by both.
  EXPECT_EQ(ahead.misses, alone.misses);
  ASSERT_FALSE(alone.dump.empty());
  EXPECT_GT(alone.dump.find("Paragraph 159"), alone.dump.find("Paragraph 0"));
  EXPECT_EQ(ahead.dump, alone.dump);
  EXPECT_EQ(ahead.warnings, alone.warnings);
  EXPECT_FALSE(alone.warnings.empty()) << "the missing glyph is reported";
}

// The page runs are laid out side by side, each with the page numbers and counts it is
// foreseen to begin with; the document must come out exactly as when the runs are laid out one
// after the other: page numbers, blank pages that keep a run on odd pages, queries of the
// marginals' own located elements (more of them on some pages than on others), and the warnings
// they give. The cases are compiled in turn, each chapter a file of its own as in a book, so
// that a run is foreseen where it began in the case before: first with nothing foreseen (a
// run's body alone is laid out ahead), then after changes to the first chapter that leave every
// later run foreseen wrong: more pages (page numbers and counts of the located elements all
// move), or a page number set anew (the page labels move, nothing else).
TEST(Compile, RunsSideBySideGiveTheSameDocument) {
  struct Case {
    bool clear_to_odd;  // chapters in the top-level flow, each on an odd page; else a page run each
    int first_chapter;  // paragraphs of the first chapter
    int renumber;       // the page number the first chapter's last page sets (0: none)
  };
  constexpr int kChapters = 5;
  const auto main_file = [](const Case& c) {
    std::string source =
        "#set page(width: 3in, height: 2in, numbering: \"1\",\n"
        "  header: context { let n = here().page(); [p#n of #counter(page).final().first() "
        "#metadata(\"head\") <head>]; if calc.rem(n, 5) == 0 [#metadata(\"extra\") <extra>] },\n"
        "  footer: context [#query(<head>).filter(h => h.location().page() < here().page()).len() "
        "\\u{10FFFD} #counter(heading).get().first() folio #counter(page).display()])\n";
    for (int chapter = 0; chapter < kChapters; ++chapter) {
      if (chapter > 0 && c.clear_to_odd) source += "#pagebreak(to: \"odd\")\n";
      source += "#include \"/chapter" + std::to_string(chapter) + ".zvo\"\n";
    }
    return source;
  };
  const auto chapters = [](const Case& c) {
    std::vector<std::pair<std::string, std::string>> files;
    for (int chapter = 0; chapter < kChapters; ++chapter) {
      std::string text = (c.clear_to_odd ? "" : "#page[\n") + std::string("= Chapter ") + std::to_string(chapter) + "\n";
      for (int p = 0; p < (chapter == 0 ? c.first_chapter : 30); ++p)
        text += "Paragraph " + std::to_string(p) + " of chapter " + std::to_string(chapter) + ", some words to fill.\n\n";
      text += "#context [extras: #query(<extra>).len()]\n";
      if (chapter == 0 && c.renumber) text += "#counter(page).update(" + std::to_string(c.renumber) + ")\n";
      if (!c.clear_to_odd) text += "]\n";
      files.emplace_back("/chapter" + std::to_string(chapter) + ".zvo", std::move(text));
    }
    return files;
  };
  const auto side_by_side = [](bool on) { lay_out_runs_side_by_side(on); };
  for (const Case& c : {Case{false, 30, 0}, Case{false, 47, 0}, Case{false, 47, 40}, Case{true, 30, 0},
                        Case{true, 47, 0}, Case{true, 47, 40}}) {
    const std::string name = std::string(c.clear_to_odd ? "odd pages" : "page runs") + ", " +
                             std::to_string(c.first_chapter) + " paragraphs first, renumbered " +
                             std::to_string(c.renumber);
    const FreshCompile alone = compile_fresh(main_file(c), "layout_pages", side_by_side, false, chapters(c));
    const FreshCompile together = compile_fresh(main_file(c), "layout_pages", side_by_side, true, chapters(c));
    ASSERT_FALSE(alone.dump.empty()) << name;
    EXPECT_NE(alone.dump.find("\"p12 of "), std::string::npos) << name;
    EXPECT_NE(alone.dump.find("extras: "), std::string::npos) << name;
    if (c.renumber) {
      EXPECT_NE(alone.dump.find("folio 41"), std::string::npos) << name;
    }
    EXPECT_EQ(together.dump, alone.dump) << name;
    EXPECT_EQ(together.page_numbers, alone.page_numbers) << name;
    EXPECT_EQ(together.warnings, alone.warnings) << name;
    EXPECT_FALSE(alone.warnings.empty()) << "the missing glyph is reported";
  }
}

TEST(Compile, DeepNestingStaysOnTheCompileThreadsStack) {
  // Blocks nested through calls and a show rule; beyond the layout bound an error, not a crash.
  const std::string nest =
      "#show block: it => it\n"
      "#let nest(n) = if n == 0 { [deep] } else { block(nest(n - 1)) }\n";
  Outcome within;
  run(within, nest + "#nest(12)");
  ASSERT_TRUE(within.result) << diagnostics_text(within.result.error());
  EXPECT_NE(within.dump().find("\"deep\""), std::string::npos);

  Outcome beyond;
  run(beyond, nest + "#nest(80)");
  ASSERT_FALSE(beyond.result);  // an error, not a crash
}

// Work given to the compilation's thread runs there (a thread with the compilation's large
// stack, the same for one call after another) and what it throws reaches the caller.
TEST(Compile, WorkRunsOnTheCompileThread) {
  std::thread::id first, second;
  run_on_compile_thread([&] { first = std::this_thread::get_id(); });
  run_on_compile_thread([&] { second = std::this_thread::get_id(); });
  EXPECT_NE(first, std::this_thread::get_id());
  EXPECT_EQ(first, second);
  EXPECT_THROW(run_on_compile_thread([] { throw std::runtime_error("from the compile thread"); }), std::runtime_error);
  std::thread::id after;
  run_on_compile_thread([&] { after = std::this_thread::get_id(); });
  EXPECT_EQ(after, first);
}

// Each compilation drops what the last few did not use, so the caches of a host that compiles
// again and again stay bounded; what is used again stays.
TEST(Compile, CachesDropWhatFewCompilationsUsed) {
  static Memo<int> unused("compile_test_unused");
  static Memo<int> used("compile_test_used");
  const Hash128 key = hash_of(std::string_view("entry"));
  (void)unused.call(key, [] { return 1; });
  (void)used.call(key, [] { return 2; });
  for (std::uint64_t i = 0; i <= kMemoMaxAge; ++i) {
    EXPECT_EQ(unused.stats().entries, 1u) << i;
    Outcome out;
    run(out, "Compilation " + std::to_string(i));
    ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
    EXPECT_EQ(used.call(key, [] { return 3; }), 2);  // still there, and used once more
  }
  EXPECT_EQ(unused.stats().entries, 0u);
  EXPECT_EQ(used.stats().entries, 1u);
}

TEST(Compile, NestedContainersLayOutOnceEachUpToTheDepthBound) {
  // Containers nested by a loop (no call or markup nesting): the page body, the flow's child
  // and 70 block bodies are 72 nested layouts, the bound; one more block is the depth error.
  // Each level is laid out a bounded number of times (an auto-width block measures its body
  // and then places it, and both meet the same inner layouts), so this finishes at once.
  auto nest = [](int depth, std::string_view wrap) {
    return "#let wrap(i, c) = " + std::string(wrap) + "\n#let c = [deep]\n#for i in range(" + std::to_string(depth) +
           ") { c = wrap(i, c) }\n#c";
  };
  Outcome within;
  run(within, nest(70, "block(c)"));
  ASSERT_TRUE(within.result) << diagnostics_text(within.result.error());
  EXPECT_NE(within.dump().find("\"deep\""), std::string::npos);
  Outcome beyond;
  run(beyond, nest(71, "block(c)"));
  ASSERT_FALSE(beyond.result);
  EXPECT_EQ(beyond.result.error()[0].message.view(), "maximum layout depth exceeded");
  // Boxes and blocks in turn, under a show rule.
  Outcome mixed;
  run(mixed, "#show block: it => it\n" + nest(30, "if calc.rem(i, 2) == 0 { block(c) } else { box(c) }"));
  ASSERT_TRUE(mixed.result) << diagnostics_text(mixed.result.error());
  EXPECT_NE(mixed.dump().find("\"deep\""), std::string::npos);
}

}  // namespace
}  // namespace zarvo
