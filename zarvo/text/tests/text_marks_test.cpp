// The marks of markup text, called as functions and configured by set rules: the line break
// and the smart quote with its custom quotes, and the repr of what they build.

#include <gtest/gtest.h>

#include <string>

#include "tests/test_util.h"
#include "zarvo/foundations/element_check.h"
#include "zarvo/foundations/elements/text.h"
#include "zarvo/text/text_marks.h"

namespace zarvo {
namespace {

using namespace zarvo::test;

TEST(TextMarks, Linebreaks) {
  check_constructs({
      {&LinebreakElem::kElem, {}, {}, "linebreak()"},
      {&LinebreakElem::kElem, {}, {{"justify", B(true)}}, "linebreak(justify: true)"},
  });
}

TEST(TextMarks, SmartQuotes) {
  const auto quotes = [](Value v) { return construct_repr(SmartquoteElem::kElem, {}, {{"quotes", std::move(v)}}); };
  EXPECT_EQ(construct_repr(SmartquoteElem::kElem, {}, {{"double", B(false)}}), "smartquote(double: false)");
  EXPECT_EQ(quotes(S("\u00AB\u00BB")), "smartquote(quotes: (double: (\"\u00AB\", \"\u00BB\"), single: auto))");
  // Two grapheme clusters of two characters each.
  EXPECT_EQ(quotes(S("e\u0301o\u0301")),
            "smartquote(\n  quotes: (double: (\"e\\u{301}\", \"o\\u{301}\"), single: auto),\n)");
  EXPECT_EQ(quotes(S("abc")), "error: expected 2 characters, found 3 characters @arg0");
  EXPECT_EQ(quotes(S("a")), "error: expected 2 characters, found 1 character @arg0");
  EXPECT_EQ(quotes(S("")), "error: expected 2 characters, found 0 character @arg0");
  EXPECT_EQ(quotes(Arr({S("<"), S(">"), S("!")})), "error: expected 2 quotes, found 3 quotes @arg0");
  EXPECT_EQ(quotes(Arr({S("<"), I(1)})), "error: expected string, found integer @arg0");
  Dict single;
  single.insert(Str("single"), S("\u2039\u203A"));
  EXPECT_EQ(quotes(Value::dict(single)), "smartquote(quotes: (double: auto, single: (\"\u2039\", \"\u203A\")))");
  Dict bad = single;
  bad.insert(Str("double"), I(1));
  EXPECT_EQ(quotes(Value::dict(bad)), "error: expected array, string, or auto, found integer @arg0");
  Dict extra = single;
  extra.insert(Str("triple"), S("<>"));
  EXPECT_EQ(quotes(Value::dict(extra)), "error: unexpected key \"triple\", valid keys are \"double\" and \"single\" @arg0");
  EXPECT_EQ(quotes(I(1)), "error: expected dictionary, array, string, or auto, found integer @arg0");
  // The plain text is the straight quote whatever the settings.
  EXPECT_EQ(content_plain_text(pack(SmartquoteElem{Settable<bool>(false), {}, {}, {}})), "'");
  EXPECT_EQ(content_plain_text(pack(SmartquoteElem{})), "\"");
}

TEST(TextMarks, ElementTablesHold) {
  for (const ElementDescriptor* e : {&LinebreakElem::kElem, &SmartquoteElem::kElem}) {
    for (const std::string& fault : element_table_faults(*e)) ADD_FAILURE() << fault;
  }
}

}  // namespace
}  // namespace zarvo
