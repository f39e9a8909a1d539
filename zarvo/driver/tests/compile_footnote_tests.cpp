// Whole compilations of footnotes: numbered, placed on the page of their reference, set once,
// and refused where they refer back to themselves.

#include "zarvo/driver/compile.h"

#include <gtest/gtest.h>

#include <string>

#include "compile_harness.h"
#include "zarvo/driver/diagnostics.h"

namespace zarvo {
namespace {

using compile_test::Outcome;
using compile_test::run;
using compile_test::dumps::page_dump;

TEST(Compile, FootnotesAreNumberedAndPlacedOnThePageOfTheirReference) {
  Outcome out;
  run(out,
      "#set page(width: 3in, height: 3in)\n"
      "First#footnote[Alpha]\n#pagebreak()\nSecond#footnote[Beta] again#footnote(<beta>)\n"
      "and#footnote[Gamma] <beta>\n#pagebreak()\nLast#footnote[Delta]");
  ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
  ASSERT_EQ(out.result->paged.pages.size(), 3u);
  const std::string first = page_dump(out, 0), second = page_dump(out, 1), third = page_dump(out, 2);
  // Entries are set at 0.85 of the text size.
  EXPECT_NE(first.find("\"Alpha\" Linux Libertine O 9.35pt"), std::string::npos) << first;
  EXPECT_EQ(first.find("\"Beta\""), std::string::npos) << first;
  EXPECT_NE(second.find("\"Beta\""), std::string::npos) << second;
  EXPECT_NE(second.find("\"Gamma\""), std::string::npos) << second;
  EXPECT_NE(third.find("\"Delta\""), std::string::npos) << third;
  // A reference to another footnote shows that one's number and takes no number of its own:
  // the marker and the entry of the last footnote both show 4.
  const auto count = [](const std::string& dump, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = dump.find(what, at)) != std::string::npos; ++at) ++n;
    return n;
  };
  EXPECT_EQ(count(second, "\"\u00B3\""), 3u) << second;
  EXPECT_EQ(count(third, "\"\u2074\""), 2u) << third;
}

// A footnote that is all its paragraph or page holds is set once, its marker in the text and
// its entry at the foot, like one among words; an element around it is not taken for the note,
// and content placed out of the flow, floating or not, keeps its notes.
TEST(Compile, FootnoteAloneInItsParagraphIsSetOnce) {
  for (const char* source : {"#footnote[a]", "#footnote[a] <n>", "#strong[#footnote[a]]", "#block[#footnote[a]]",
                             "#heading[A #footnote[a]]", "#set page(header: [H])\n#footnote[a]",
                             "#place(bottom + right)[placed #footnote[a]]", "#place(center, dy: 1em)[#footnote[a]]",
                             "#place(bottom, float: true)[#footnote[a]]", "#box[#footnote[a]]"}) {
    Outcome out;
    run(out, source);
    ASSERT_TRUE(out.result) << source << "\n" << diagnostics_text(out.result.error());
    ASSERT_EQ(out.result->paged.pages.size(), 1u) << source;
    const std::string page = page_dump(out, 0);
    const std::size_t marker = page.find("\"\u00B9\"");
    ASSERT_NE(marker, std::string::npos) << source << "\n" << page;
    EXPECT_NE(page.find("\"\u00B9\"", marker + 1), std::string::npos) << source << "\n" << page;
    const std::size_t entry = page.find("\"a\"");
    ASSERT_NE(entry, std::string::npos) << source << "\n" << page;
    EXPECT_EQ(page.find("\"a\"", entry + 1), std::string::npos) << source << "\n" << page;
  }
}

// A footnote whose label chain comes back to itself is an error at the footnote, not an
// endless walk.
TEST(Compile, FootnoteThatRefersBackToItselfIsAnError) {
  for (const char* source : {"Text#footnote(<a>) <a>", "A#footnote(<b>) <a> B#footnote(<a>) <b>"}) {
    Outcome out;
    run(out, source);
    ASSERT_FALSE(out.result) << source;
    EXPECT_EQ(out.result.error()[0].message.view(), "footnote refers to itself through its labels") << source;
  }
  Outcome heading;
  run(heading, "= Title <h>\nText#footnote(<h>)");
  ASSERT_FALSE(heading.result);
  EXPECT_EQ(heading.result.error()[0].message.view(), "referenced element should be a footnote");
  // An entry written by hand holds a footnote that was never laid out.
  Outcome entry;
  run(entry, "Text #footnote.entry[x]");
  ASSERT_FALSE(entry.result);
  EXPECT_EQ(entry.result.error()[0].message.view(), "footnote entry must have a location");
}

}  // namespace
}  // namespace zarvo
