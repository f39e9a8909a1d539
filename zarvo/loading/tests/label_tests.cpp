// The `label` constructor: any text makes a label, other values and leftovers are refused.

#include <gtest/gtest.h>

#include "loading_harness.h"

namespace zarvo {
namespace {

using namespace loading_test;

// Equality goes by the label's text, which need not be a valid name: even the empty text makes a
// label equal to itself. A symbol counts as its text, so `sym.arrow` matches the arrow character.
TEST(LabelConstructor, Cases) {
  check_cases({
      {"label(\"intro\")", "<intro>"},
      {"label(\"intro\") == <intro>", "true"},
      {"type(label(\"intro\"))", "label"},
      {"label(sym.arrow) == label(\"\u2192\")", "true"},
      {"label(\"\") == label(\"\")", "true"},
      {"label(\"\") == label(\"a\")", "false"},
      {"label(\"not a valid name!\") == label(\"not a valid name!\")", "true"},
      {"label(1)", "expected string, found integer", "1"},
      {"label()", "missing argument: name"},
      {"label(\"a\", \"b\")", "unexpected argument", "\"b\""},
      {"label(\"a\", x: 1)", "unexpected argument: x", "x: 1"},
  });
  // Evaluated apart from the table because a `Case` has no column for hints.
  const Outcome named = eval_code("label(name: \"a\")");
  EXPECT_FALSE(named.ok);
  EXPECT_EQ(named.hints, std::vector<std::string>{"try removing `name:`"}) << named.repr;
}

// Captions, bibliography paths and the document's arguments are read as their fields name them.
TEST(DocumentArguments, Cases) {
  // A plain string is accepted as a caption and wrapped in a `figure.caption` element. A wrong
  // item in a list of paths is reported under the whole array, not under the item: the `5` marks
  // `("a.bib", 5)`.
  check_cases({
      {"figure([a], caption: 5)", "expected content or none, found integer", "5"},
      {"figure([a], caption: (1,))", "expected content or none, found array", "(1,)"},
      {"figure([a], caption: none).caption", "none"},
      {"figure([a], caption: \"c\").caption.func() == figure.caption", "true"},
      {"bibliography((\"a.bib\", 5))", "expected string, found integer", "(\"a.bib\", 5)"},
      {"bibliography((a: 1))", "expected string or array, found dictionary", "(a: 1)"},
      {"document(title: 5)", "can only be used in set rules"},
  });
}

}  // namespace
}  // namespace zarvo
