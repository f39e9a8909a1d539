// The compile deadline through layout and the memo, and documents the whole-compile fuzz
// targets found faults with.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "compile_loop.h"
#include "zarvo/eval/compile_budget.h"
#include "zarvo/driver/compile.h"
#include "zarvo/driver/diagnostics.h"
#include "zarvo/driver/engine_setup.h"
#include "compile_harness.h"
#include "zarvo/driver/memory_world.h"
#include "zarvo/layout/document_layout.h"
#include "zarvo/layout/frame_dump.h"
#include "zarvo/text/font_set.h"
#include "zarvo/utils/memo.h"

namespace zarvo {
namespace {

using compile_test::test_fonts;

using Clock = std::chrono::steady_clock;

std::unique_ptr<MemoryWorld> world_of(const std::string& source) {
  auto world = std::make_unique<MemoryWorld>();
  world->add_file("/main.zvo", Bytes::copy_of(source));
  world->set_fonts(test_fonts());
  return world;
}

std::string first_message(const DiagList& list) { return list.empty() ? "" : std::string(list[0].message.view()); }

// Evaluation runs without a deadline; the layout gets one that has already passed.
struct LateLayout {
  SourceResult<PagedDocument> operator()(Engine& engine, const Content& content, const StyleChain& styles) const {
    Engine late = engine;
    late.deadline = Clock::now() - std::chrono::seconds(1);
    return layout_document(late, content, styles);
  }
};

// Lays the document out without a time limit, then returns only once the compile's limit has
// passed: an attempt that ends just past it.
struct LayoutEndingLate {
  SourceResult<PagedDocument> operator()(Engine& engine, const Content& content, const StyleChain& styles) const {
    Engine unhurried = engine;
    unhurried.deadline.reset();
    auto document = layout_document(unhurried, content, styles);
    if (engine.deadline) std::this_thread::sleep_until(*engine.deadline + std::chrono::milliseconds(10));
    return document;
  }
};

std::uint64_t hits_of(std::string_view name) {
  for (const MemoStats& m : memo_stats())
    if (m.name == name) return m.hits;
  return 0;
}

// A deadline that passes during layout stops it with its own error, in a flow, a paragraph
// and a grid; a compile with a deadline that does not pass lays out as without one.
TEST(CompileDeadline, LayoutStopsWithAClearError) {
  install_engine();
  for (const char* source : {"Plain words.", "#block[A #box[b] c]", "#grid(columns: 2, [a], [b], [c])",
                             "#set page(height: 2cm)\n#for i in range(20) [Line #i \\ ]"}) {
    SCOPED_TRACE(source);
    memo_evict(0);
    const auto world = world_of(source);
    Tracer tracer;
    auto out = compile_loop<PagedDocument>(*world, tracer, LateLayout{}, &introspected_pages);
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(first_message(out.error()), "layout took too long");
    ASSERT_FALSE(out.error()[0].hints.empty());

    Tracer patient;
    CompileOptions options;
    options.deadline = Clock::now() + std::chrono::minutes(5);
    auto full = compile(*world, patient, options);
    ASSERT_TRUE(full.has_value()) << diagnostics_text(full.error());
    EXPECT_FALSE(full->paged.pages.empty());
  }
}

// The time limit holds for a whole layout attempt: one that ends past it is neither indexed nor
// checked nor followed by another, and the compile fails with the limit's error. The index of a
// page full of located elements stops being built at the limit too.
TEST(CompileDeadline, AttemptEndingPastTheLimitStopsTheCompile) {
  install_engine();
  memo_evict(0);
  const auto world = world_of("#let c = counter(\"x\")\n#for i in range(600) [#c.step()]\n#context c.final().first()\n");
  CompileOptions options;
  options.deadline = Clock::now() + std::chrono::milliseconds(500);
  Tracer tracer;
  auto out = compile_loop<PagedDocument>(*world, tracer, LayoutEndingLate{}, &introspected_pages, options);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(first_message(out.error()), "layout took too long");

  Tracer patient;
  auto full = compile(*world, patient, CompileOptions{});
  ASSERT_TRUE(full.has_value()) << diagnostics_text(full.error());
  const std::vector<IntrospectedPage> pages = introspected_pages(full->paged);
  std::vector<IntrospectedPage> many;
  for (int i = 0; i < 20; ++i) many.insert(many.end(), pages.begin(), pages.end());
  Introspector index;
  EXPECT_TRUE(index.rebuild_within_limits(many));
  CompileBudget spent(kMaxDocumentImageBytes, kMaxDocumentTextBytes, kMaxDocumentRegions, kMaxDocumentMemoryBytes,
                      Clock::now() - std::chrono::seconds(1));
  const CompileBudgetScope scope(spent);
  EXPECT_FALSE(index.rebuild_within_limits(many));
}

// Content that evaluates without end inside layout (a context block) stops at the deadline.
TEST(CompileDeadline, RunawayLayoutStops) {
  const auto world = world_of("#let f(n) = if n > 0 { f(n - 1) + f(n - 1) } else [x]\nBefore.\n#context f(60)");
  Tracer tracer;
  CompileOptions options;
  options.deadline = Clock::now() + std::chrono::milliseconds(300);
  auto out = compile(*world, tracer, options);
  ASSERT_FALSE(out.has_value());
  const std::string message = first_message(out.error());
  EXPECT_TRUE(message == "evaluation took too long" || message == "layout took too long") << message;
}

// A compile with a deadline reuses what an earlier compile under another deadline memoised, and what a deadline cut
// short is laid out afresh by the next compile instead of failing again.
TEST(CompileDeadline, MemoIsUsedAndCutShortResultsAreNotReused) {
  install_engine();
  memo_evict(0);
  const auto world = world_of("= Title\n#block[Some text in a block.]\n#grid(columns: 2, [a], [b])\nAnd a paragraph.");
  CompileOptions options;
  options.deadline = Clock::now() + std::chrono::minutes(5);
  Tracer first;
  ASSERT_TRUE(compile(*world, first, options).has_value());
  // Each export sets its deadline afresh: the layouts are reused all the same.
  auto layout_hits = [] { return hits_of("layout_content") + hits_of("layout_pages"); };
  const std::uint64_t before = layout_hits();
  Tracer second;
  CompileOptions later;
  later.deadline = Clock::now() + std::chrono::minutes(6);
  auto again = compile(*world, second, later);
  ASSERT_TRUE(again.has_value()) << diagnostics_text(again.error());
  EXPECT_GT(layout_hits(), before);

  memo_evict(0);
  Tracer hurried;
  ASSERT_FALSE(compile_loop<PagedDocument>(*world, hurried, LateLayout{}, &introspected_pages).has_value());
  Tracer patient;
  auto full = compile(*world, patient, options);
  ASSERT_TRUE(full.has_value()) << diagnostics_text(full.error());
  EXPECT_EQ(full->paged.pages.size(), 1u);
}

// The separator of a caption follows the text language (found with a figure of its own
// kind: the language was read through a view of a value gone out of scope).
TEST(CompileFuzzFinds, CaptionSeparatorOfEachLanguage) {
  const struct {
    const char* lang;
    const char* caption;  // as the frame dump spells it
  } cases[] = {{"en", "Poem\\u{a0}1: verse"},
               {"fr", "Poem\\u{a0}1.\\u{a0}\u2013 verse"},
               {"ru", "Poem\\u{a0}1. verse"},
               {"zh", "Poem\\u{a0}1\\u{2003}verse"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    const auto world = world_of(std::string("#set text(lang: \"") + c.lang +
                                "\")\n#figure([C], kind: \"poem\", supplement: [Poem], caption: [verse])");
    Tracer tracer;
    auto out = compile(*world, tracer);
    ASSERT_TRUE(out.has_value()) << diagnostics_text(out.error());
    const std::string dump = pages_dump(document_frames(out->paged));
    EXPECT_NE(dump.find(c.caption), std::string::npos) << dump;
  }
}

}  // namespace
}  // namespace zarvo
