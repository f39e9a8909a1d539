// The compile loop driven by scripted layouts: attempts, convergence, delayed errors and the
// introspection built-ins read through the index of the previous attempt.

#include "compile_loop.h"

#include <gtest/gtest.h>

#include <string>

#include "zarvo/driver/engine_setup.h"
#include "zarvo/driver/memory_world.h"
#include "zarvo/foundations/content.h"
#include "zarvo/foundations/elements/meta.h"
#include "zarvo/introspection/introspector.h"
#include "zarvo/introspection/query.h"
#include "zarvo/layout/frame.h"
#include "zarvo/realize/realize.h"

namespace zarvo {
namespace {

// Pages of frames that hold located elements, and the text that realization showed.
struct FakeDoc {
  std::vector<Frame> pages;
  std::string text;
};

std::vector<IntrospectedPage> fake_pages(const FakeDoc& doc) {
  std::vector<IntrospectedPage> out;
  for (const Frame& f : doc.pages) out.push_back({&f, nullptr});
  return out;
}

Frame blank_page() { return frame_new(Size::of(100, 100), FrameKind::Hard); }

// Realizes the document (which runs every show rule and so every read) and puts every element
// the realization located on a page, in document order; a `metadata("page")` starts a new page.
// Elements are located again here in the order realization locates them, so the locations are
// the ones realization gave.
SourceResult<FakeDoc> realizing_layout(Engine& engine, const Content& content, const StyleChain& styles) {
  RealizeArenas arenas;
  ZARVO_TRY(realized, realize_root(engine, arenas, content, styles));
  FakeDoc doc;
  // The shown texts, from the realized tree's text form (lines `text "..."`).
  const std::string tree = realized_tree_text(realized);
  for (std::size_t at = tree.find("text \""); at != std::string::npos; at = tree.find("text \"", at + 1)) {
    const std::size_t from = at + 6;
    doc.text += tree.substr(from, tree.find('"', from) - from);
  }
  doc.pages.push_back(blank_page());
  Locator again;
  double y = 0;
  auto visit = [&](const Content& c) {
    if (!c.record()->label && !content_capability<LocatableCapability>(c)) return;
    Content located = c;
    content_set_location(located, again.locate(content_hash128(c)));
    if (const auto* m = content_to<MetadataElem>(c); m && m->value.is(Tag::Str) && m->value.as_str().view() == "page") {
      doc.pages.push_back(blank_page());
    }
    frame_push(doc.pages.back(), Point::of(0, y += 1), FrameItem::meta(Meta{Meta::Elem{located}}, Size::of(0, 0)));
  };
  content_traverse(content, visit);
  return doc;
}

struct Compiled {
  std::optional<LoopOutput<FakeDoc>> output;
  DiagList errors;
  Tracer tracer;
};

template <class Layout>
void compile_with(Compiled& out, std::string_view source, Layout&& layout) {
  install_engine();
  MemoryWorld world;
  world.add_file("/main.zvo", Bytes::copy_of(source));
  auto result = compile_loop<FakeDoc>(world, out.tracer, layout, &fake_pages);
  if (result) {
    out.output.emplace(std::move(*result));
  } else {
    out.errors = result.error();
  }
}

std::size_t count_warnings(const Tracer& tracer, std::string_view message) {
  std::size_t n = 0;
  for (const Diagnostic& d : tracer.warnings()) n += d.message.view() == message;
  return n;
}

TEST(CompileLoop, ScriptedAttemptsAndConvergence) {
  struct Case {
    const char* name;
    // How many pages attempt n lays out, given the page count the previous attempt left.
    std::size_t (*pages)(std::size_t attempt, std::uint64_t previous_pages, bool reads);
    bool reads;  // whether the layout reads the page count
    std::size_t attempts;
    bool warned;
  };
  const Case cases[] = {
      {"no reads: one attempt", [](std::size_t, std::uint64_t, bool) -> std::size_t { return 3; }, false, 1, false},
      {"settles on the second", [](std::size_t, std::uint64_t, bool) -> std::size_t { return 3; }, true, 2, false},
      {"one page more each time", [](std::size_t, std::uint64_t p, bool) -> std::size_t { return p + 1; }, true, 5, true},
  };
  for (const Case& c : cases) {
    Compiled out;
    std::size_t attempt = 0;
    compile_with(out, "Hello", [&](Engine& engine, const Content&, const StyleChain&) -> SourceResult<FakeDoc> {
      ++attempt;
      const std::uint64_t previous = c.reads ? introspector_pages(*engine.introspector) : 0;
      FakeDoc doc;
      doc.pages.assign(c.pages(attempt, previous, c.reads), blank_page());
      return doc;
    });
    ASSERT_TRUE(out.output) << c.name;
    EXPECT_EQ(out.output->attempts, c.attempts) << c.name;
    EXPECT_EQ(attempt, c.attempts) << c.name;
    // Non-convergence is no failure: the last document is kept and the warning reaches the caller once.
    EXPECT_EQ(count_warnings(out.tracer, kNotConverged), c.warned ? 1u : 0u) << c.name;
    if (c.warned) {
      EXPECT_EQ(out.output->document.pages.size(), 6u);  // one more than the 5 of attempt 4
      // A changed page count is about no element: the warning has no place.
      EXPECT_TRUE(out.tracer.warnings().back().span.is_detached());
    }
  }
}

TEST(CompileLoop, DelayedErrorsOfTheLastAttemptOnly) {
  const Label later{pico_str_intern("later")};
  // Attempt 1 cannot find the label (the empty index); attempt 2 can: not reported.
  for (bool ever_found : {true, false}) {
    Compiled out;
    compile_with(out, "Hello", [&](Engine& engine, const Content&, const StyleChain&) -> SourceResult<FakeDoc> {
      FakeDoc doc;
      doc.pages.push_back(blank_page());
      if (auto found = introspector_query_label(*engine.introspector, later); !found) {
        engine.tracer->untracked().delay(message_at_span(Span::detached(), found.error().view()));
      }
      if (ever_found) {
        Content marker = content_empty();
        content_set_label(marker, later);
        content_set_location(marker, Location{hash_of(std::string_view("m")), 0, 0});
        frame_push(doc.pages[0], Point{}, FrameItem::meta(Meta{Meta::Elem{marker}}, Size::of(0, 0)));
      }
      return doc;
    });
    if (ever_found) {
      ASSERT_TRUE(out.output);
      EXPECT_EQ(out.output->attempts, 2u);
    } else {
      ASSERT_FALSE(out.output);
      ASSERT_EQ(out.errors.size(), 1u);  // the same error of five attempts, once
      EXPECT_EQ(out.errors[0].message.view(), "label `<later>` does not exist in the document");
    }
  }
}

TEST(CompileLoop, FailuresEndTheCompile) {
  {
    Compiled out;
    compile_with(out, "#let x = (1 +", [](Engine&, const Content&, const StyleChain&) -> SourceResult<FakeDoc> {
      ADD_FAILURE() << "no layout after an evaluation failure";
      return FakeDoc{};
    });
    EXPECT_FALSE(out.output);
    EXPECT_FALSE(out.errors.empty());
  }
  {
    // A layout failure in attempt 3 ends the compile, with that attempt's warnings: those of
    // attempts 1 and 2 spoke of layouts that are gone.
    Compiled out;
    std::size_t attempt = 0;
    compile_with(out, "Hello", [&](Engine& engine, const Content&, const StyleChain&) -> SourceResult<FakeDoc> {
      ++attempt;
      engine.tracer->untracked().warn(warning_at(Span::detached(), "attempt " + std::to_string(attempt)));
      if (attempt == 3) {
        DiagList twice = message_at_span(Span::detached(), "broken");
        Diagnostic again = twice[0];
        again.hints.push_back(Str("other hint"));
        twice.push_back(again);
        return std::unexpected(twice);
      }
      FakeDoc doc;
      doc.pages.assign(introspector_pages(*engine.introspector) + 1, blank_page());
      return doc;
    });
    ASSERT_FALSE(out.output);
    ASSERT_EQ(out.errors.size(), 1u);  // same span and message: the first only
    EXPECT_TRUE(out.errors[0].hints.empty());
    ASSERT_EQ(out.tracer.warnings().size(), 1u);
    EXPECT_EQ(out.tracer.warnings()[0].message.view(), "attempt 3");
  }
  {
    // A warning that only the attempts before the last raised goes when the last settles; one
    // that every attempt raises is there once.
    Compiled out;
    std::size_t attempt = 0;
    compile_with(out, "Hello", [&](Engine& engine, const Content&, const StyleChain&) -> SourceResult<FakeDoc> {
      ++attempt;
      // The pages grow to three; what the layout said while they grew is not true of the last.
      const std::uint64_t read = introspector_pages(*engine.introspector);
      if (read < 3) engine.tracer->untracked().warn(warning_at(Span::detached(), "before the last"));
      engine.tracer->untracked().warn(warning_at(Span::detached(), "every attempt"));
      FakeDoc doc;
      doc.pages.assign(std::min<std::uint64_t>(read + 1, 3), blank_page());
      return doc;
    });
    ASSERT_TRUE(out.output);
    EXPECT_GE(attempt, 3u);
    EXPECT_EQ(count_warnings(out.tracer, "before the last"), 0u);
    EXPECT_EQ(count_warnings(out.tracer, "every attempt"), 1u);
  }
}

struct Doc {
  const char* source;
  const char* text;  // what the realized document shows
};

TEST(CompileLoop, CountersStatesAndQueriesSettle) {
  const Doc docs[] = {
      {"#let c = counter(\"x\")\n#c.step()\n#c.step()\n#context c.get().first()\n#c.update(7)\n"
       "#context [/#c.final().first()]",
       "2/7"},
      {"#let c = counter(\"x\")\n#context c.get().first()\n#c.update((3, 4))\n#context c.get().map(str).join(\".\")",
       "03.4"},
      {"#let s = state(\"s\", 1)\n#context s.get()\n#s.update(x => x + 1)\n#context [/#s.get()]\n#s.update(10)"
       "#context [/#s.final()]",
       "1/2/10"},
      {"= A\n= B\n#context query(heading).len()", "AB2"},
      {"#metadata(\"page\")\n#metadata(\"page\")\n#context counter(page).get().first()\n"
       "#context [/#counter(page).final().first()]",
       "3/3"},
      {"#context counter(\"x\").at(<later>).first()\n#counter(\"x\").step()\n#metadata(1) <later>", "1"},
      {"#context counter(\"x\").display()\n#counter(\"x\").update(4)\n#counter(\"x\").display(\"i\")", "0iv"},
      {"#context here().page()\n#metadata(\"page\")\n#context locate(<m>).page()\n#metadata(0) <m>", "12"},
  };
  for (const Doc& d : docs) {
    Compiled out;
    compile_with(out, d.source, &realizing_layout);
    ASSERT_TRUE(out.output) << d.source << "\n" << diagnostics_text(out.errors);
    EXPECT_EQ(out.output->document.text, d.text) << d.source;
    EXPECT_LE(out.output->attempts, 3u) << d.source;
  }
}

TEST(CompileLoop, QueriesThatNeverResolveFail) {
  Compiled out;
  compile_with(out, "#context locate(<missing>)", &realizing_layout);
  ASSERT_FALSE(out.output);
  EXPECT_EQ(out.errors[0].message.view(), "label `<missing>` does not exist in the document");
}

}  // namespace
}  // namespace zarvo
