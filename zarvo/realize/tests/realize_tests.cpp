// Realization: the errors of the builders and of show rules, spacing collapse, the depth of
// show rules, deep content on a small stack, and delayed show-rule errors.

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>

#include "realize_harness.h"
#include "zarvo/layout/elements/flow.h"
#include "zarvo/visualize/elements/block_elems.h"
#include "zarvo/foundations/elements/sequence.h"
#include "zarvo/foundations/elements/text.h"
#include "zarvo/foundations/property.h"

namespace zarvo {
namespace {

using realize_test::Realizing;

struct ErrorCase {
  std::string_view source;
  std::string_view message;
  bool root = true;  // realized as a document, else as a container's content
};

TEST(Realize, BuilderAndShowRuleErrors) {
  const ErrorCase cases[] = {
      {"a #pagebreak() b", "pagebreaks are not allowed inside of containers", false},
      {"#show page: it => it\nx", "page configuration is not allowed inside of containers", false},
      {"#set document(title: [T])\nx", "document set rules are not allowed inside of containers", false},
      {"Text\n#set document(title: [T])\nmore", "document set rules must appear before any content"},
      {"#page[x]", "page is not allowed here", false},
      {"#show heading: it => heading(it.body)\n= A", "maximum show rule depth exceeded"},
      // Output that gathers into a new group of the kind shown, without end, is no silent loss.
      {"#show par: it => [P]\nHello\n\nWorld", "maximum grouping depth exceeded"},
      {"#show par: it => [P]\nHello", "maximum grouping depth exceeded", false},
      {"#show list: it => [- x]\n- a", "maximum grouping depth exceeded"},
      {"#show enum: it => [+ x]\n+ a", "maximum grouping depth exceeded", false},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(std::string(c.source));
    Realizing run;
    EXPECT_EQ(c.root ? run.root_tree(c.source) : run.block_tree(c.source), "error: " + std::string(c.message));
  }
  // A document set rule before any content is fine.
  Realizing run;
  EXPECT_EQ(run.root_tree("#set document(title: [T])\nx").find("error"), std::string::npos);
  // A group's rule whose output settles once is finished again, its content kept.
  const std::string once = run.root_tree("#show list: it => if it.children.len() > 1 [- x] else { it }\n- a\n- b");
  EXPECT_NE(once.find("text \"x\""), std::string::npos) << once;
  EXPECT_EQ(once.find("text \"a\""), std::string::npos) << once;
}

TEST(Realize, ShowRuleDepthHasItsHint) {
  Realizing run;
  auto r = realize_root(run.engine, run.arenas, run.eval("#show heading: it => heading(it.body)\n= A"), run.root);
  ASSERT_FALSE(r);
  ASSERT_EQ(r.error()[0].hints.size(), 1u);
  EXPECT_EQ(r.error()[0].hints[0].str(), "check whether the show rule matches its own output");
  EXPECT_EQ(run.engine.show_depth, 0u);  // restored for the next realization
}

// The depth counts show-rule results only: content realized at a deep nesting of calls and
// containers still has every level, and a rule that applies once per element is no recursion.
TEST(Realize, ShowRuleDepthIgnoresOtherNesting) {
  Realizing run;
  Route deep{&run.route, std::nullopt, 70};
  run.engine.route = &deep;
  const std::string text = "#show heading: it => [(#it.body)]\n= A";
  auto r = realize_root(run.engine, run.arenas, run.eval(text), run.root);
  ASSERT_TRUE(r) << r.error()[0].message.str();
  // Containers inside containers, each realized on its own as layout does.
  Content body = run.eval("#show heading: it => it.body\n= Deep");
  for (int i = 0; i < 64; ++i) body = pack_block(body);
  Content at = body;
  while (const BlockElem* b = content_to<BlockElem>(at)) {
    auto flow = realize_block(run.engine, run.arenas, at, run.root);
    ASSERT_TRUE(flow);
    at = b->body.get()->has_value() ? **b->body.get() : content_empty();
  }
  auto last = realize_block(run.engine, run.arenas, at, run.root);
  ASSERT_TRUE(last) << last.error()[0].message.str();
  EXPECT_NE(realized_tree_text(*last).find("text \"Deep\""), std::string::npos);
}

TEST(Realize, FailingShowRuleIsDelayed) {
  Realizing run;
  auto r = realize_root(run.engine, run.arenas, run.eval("#show heading: it => panic(\"late\")\n= A\nB"), run.root);
  ASSERT_TRUE(r);
  const std::string tree = realized_tree_text(*r);
  EXPECT_NE(tree.find("text \"B\""), std::string::npos);
  EXPECT_EQ(tree.find("\"A\""), std::string::npos);
  ASSERT_EQ(run.tracer.delayed().size(), 1u);
  EXPECT_NE(run.tracer.delayed()[0].message.str().find("late"), std::string::npos);
}

TEST(Realize, EmptyRegexMatchesAreSteppedOver) {
  Realizing run;
  const std::string tree = run.root_tree("#show regex(\"\\\\b\"): [X]\nsome words here");
  EXPECT_EQ(tree.find("text \"X\""), std::string::npos);
  EXPECT_EQ(tree.find("text \"\""), std::string::npos);
  EXPECT_NE(tree.find("text \"some words here\""), std::string::npos);
}

struct SpacingCase {
  std::string_view source;
  std::string_view kinds;  // the paragraph's or flow's children, by kind
};

// The kinds of the children of the first paragraph (or of the flow when it has none), one
// letter each: t text, s space, h h, l linebreak, v v, m meta, p place.
std::string child_kinds(const Realized& realized) {
  const FlowElem* flow = content_to<FlowElem>(realized.content);
  if (!flow) return "?";
  const CowVec<Content>* list = &flow->children;
  for (const Content& c : flow->children) {
    const Content* inner = &c;
    if (const StyledElem* s = content_to<StyledElem>(c)) inner = &s->child;
    if (const ParElem* par = content_to<ParElem>(*inner)) {
      list = &par->children;
      break;
    }
  }
  std::string out;
  for (const Content& c : *list) {
    const Content* inner = &c;
    if (const StyledElem* s = content_to<StyledElem>(c)) inner = &s->child;
    const std::string_view name = content_element_name(*inner);
    out += name == "text" ? 't' : name == "space" ? 's' : name == "h" ? 'h' : name == "linebreak" ? 'l'
         : name == "v" ? 'v' : name == "meta" ? 'm' : name == "place" ? 'p' : name == "par" ? 'P' : '?';
  }
  return out;
}

TEST(Realize, SpacingCollapses) {
  const SpacingCase cases[] = {
      {" a  b ", "tst"},                           // leading and trailing spaces go
      {"a#linebreak() b", "tl t"},                 // filled below
      {"a #h(1fr) b", "tht"},                      // fractional spacing swallows spaces
      {"a #h(1em) b", "tsht"},                     // fixed spacing is looked through: one space
      {"a #h(1em, weak: true) #h(2em, weak: true) b", "tht"},
  };
  for (const SpacingCase& c : cases) {
    SCOPED_TRACE(std::string(c.source));
    Realizing run;
    auto r = realize_block(run.engine, run.arenas, run.eval(c.source), run.root);
    ASSERT_TRUE(r);
    std::string want(c.kinds);
    std::erase(want, ' ');
    if (c.source == "a#linebreak() b") want = "tlt";
    EXPECT_EQ(child_kinds(*r), want);
  }
}

TEST(Realize, WeakBlockSpacingKeepsTheLargerOrStronger) {
  struct Case {
    std::string_view source;
    std::string_view amount;  // of the one v that stays
  };
  const Case cases[] = {
      {"a#v(1em, weak: true)#v(2em, weak: true)b", "2em, weakness: 1"},
      {"a#v(2em, weak: true)#v(1em, weak: true)b", "2em, weakness: 1"},
      {"a#v(1em, weak: true)#v(1em, weak: true)b", "1em, weakness: 1"},
      {"a#block[x]b", "1.2em, weakness: 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source));
    Realizing run;
    const std::string tree = run.block_tree(c.source);
    EXPECT_NE(tree.find("v (amount: " + std::string(c.amount) + ")"), std::string::npos) << tree;
  }
}

// Content nested a hundred thousand levels deep, styled and in sequences, realizes on a
// thread with a small stack.
struct DeepJob {
  bool ok = false;
  std::string first;
};
void* deep_realize(void* data) {
  auto& job = *static_cast<DeepJob*>(data);
  Realizing run;
  Content c = pack_text(Str("deep"));
  for (int i = 0; i < 100000; ++i) {
    c = i % 2 ? content_styled_with_list(c, Styles::of(Style(block::breakable.property(false))))
              : content_sequence(CowVec<Content>{c, content_empty()});
  }
  auto r = realize_block(run.engine, run.arenas, c, run.root);
  job.ok = r.has_value();
  if (r) job.first = std::string(content_element_name(r->content));
  return nullptr;
}

TEST(Realize, DeepContentOnASmallStack) {
  DeepJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, &deep_realize, &job), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_TRUE(job.ok);
  EXPECT_EQ(job.first.substr(0, 4), "flow");
}

}  // namespace
}  // namespace zarvo

namespace zarvo {
namespace {

std::string first_error(std::string_view code) {
  Route route;
  Engine engine{nullptr, &route};
  auto r = eval_string(engine, code, EvalMode::Code, nullptr, Span::detached(), realize_test::test_file());
  return r ? "ok" : r.error()[0].message.str();
}

TEST(Selectors, NestingOfCombinationsIsBounded) {
  EXPECT_EQ(first_error("let s = selector(heading); for i in range(64) { s = s.or(<x>) }; s"), "ok");
  EXPECT_EQ(first_error("let s = selector(heading); for i in range(65) { s = s.or(<x>) }; s"),
            "selector is nested too deeply");
  EXPECT_EQ(first_error("let s = selector(heading); for i in range(65) { s = s.and(heading) }; s"),
            "selector is nested too deeply");
}

TEST(StyleFunction, CallsOncePerPlaceWithThatPlacesStyles) {
  Realizing run;
  // The function sees the whole chain: the set rule's property comes last.
  const std::string tree = run.root_tree(
      "#let f = style(s => repr(s))\n#f\n#set par(justify: true)\n#f");
  EXPECT_NE(tree.find("text \"..\""), std::string::npos) << tree;
  EXPECT_EQ(first_error("style()"), "missing argument: func");
  EXPECT_EQ(first_error("style(x => x, 1)"), "unexpected argument");
}

}  // namespace
}  // namespace zarvo
