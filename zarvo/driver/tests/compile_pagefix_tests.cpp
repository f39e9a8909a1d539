// Whole compilations of page settings: page runs that begin with counter updates, page
// numbers in custom footers and paragraph indents.

#include "zarvo/driver/compile.h"

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "zarvo/driver/diagnostics.h"
#include "compile_harness.h"
#include "zarvo/driver/memory_world.h"
#include "zarvo/layout/frame_dump.h"
#include "zarvo/text/font_set.h"

namespace zarvo {
namespace {

using compile_test::Outcome;
using compile_test::run;
using compile_test::test_fonts;

// The texts of one page's text items, in order, trimmed.
std::vector<std::string> page_texts(const Outcome& out, std::size_t page) {
  const std::vector<Frame> frames = document_frames(out.result->paged);
  if (page >= frames.size()) return {};
  const std::string dump = pages_dump(std::span<const Frame>(&frames[page], 1));
  std::vector<std::string> texts;
  for (std::size_t at = dump.find("text \""); at != std::string::npos; at = dump.find("text \"", at + 1)) {
    const std::size_t start = at + 6;
    const std::size_t end = dump.find('"', start);
    if (end == std::string::npos) break;
    std::string t = dump.substr(start, end - start);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    while (!t.empty() && t.front() == ' ') t.erase(t.begin());
    texts.push_back(t);
  }
  return texts;
}

using Texts = std::vector<std::string>;

// A page set rule after a counter update at the top of a page applies to that page: the update
// opens the new page run and takes its settings.
TEST(CompilePagefix, PageSetRuleAfterLeadingCounterUpdateAppliesToItsPage) {
  struct Case {
    const char* name;
    const char* source;
    std::vector<Texts> pages;
  };
  const Case cases[] = {
      {"weak break, update, set rule",
       "#set page(footer: [FRONT])\nfront\n#pagebreak(weak: true)\n#counter(page).update(1)\n"
       "#set page(footer: [BODY])\nbody",
       {{"front", "FRONT"}, {"body", "BODY"}}},
      {"the update still numbers the new page",
       "#set page(footer: context [F#counter(page).get().first()])\nfront\n#pagebreak()\n"
       "#counter(page).update(7)\n#set page(footer: context [B#counter(page).get().first()])\nbody\n"
       "#pagebreak()\nmore",
       {{"front", "F1"}, {"body", "B7"}, {"more", "B8"}}},
      {"two updates and a state update before the rule",
       "#set page(header: [H1])\none\n#pagebreak()\n#counter(page).update(1)\n#state(\"s\").update(2)\n"
       "#counter(page).step()\n#set page(header: [H2])\ntwo",
       {{"H1", "one"}, {"H2", "two"}}},
      {"update and rule at the end of the document",
       "#set page(footer: [A])\nonly\n#pagebreak()\n#counter(page).update(1)\n#set page(footer: [B])\n",
       {{"only", "A"}, {"B"}}},
      {"content before the update keeps the old settings",
       "#set page(footer: [A])\nfirst\n#counter(page).update(5)\n#set page(footer: [B])\nsecond",
       {{"first", "A"}, {"second", "B"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome out;
    run(out, c.source);
    ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
    ASSERT_EQ(out.result->paged.pages.size(), c.pages.size());
    for (std::size_t p = 0; p < c.pages.size(); ++p) EXPECT_EQ(page_texts(out, p), c.pages[p]) << "page " << p;
  }
}

}  // namespace
}  // namespace zarvo
