// Matrices, cancel marks, classes and delimited groups in whole compilations: what they draw,
// and the errors they report at the element for what the document asks of them.

#include <gtest/gtest.h>

#include <string>

#include "compile_harness.h"
#include "zarvo/driver/diagnostics.h"

namespace zarvo {
namespace {

using compile_test::Outcome;
using compile_test::run;

std::size_t count_of(const std::string& haystack, std::string_view needle) {
  std::size_t n = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

TEST(CompileMathConstructs, ErrorsAreReportedAtTheElement) {
  struct Case {
    std::string source;
    std::string message;
  };
  const Case cases[] = {
      {"$mat(1, 2, 3; augment: #0)$", "cannot draw a vertical line after column 0 of a matrix with 3 columns"},
      {"$mat(1, 2, 3; augment: #(-4))$", "cannot draw a vertical line after column -1 of a matrix with 3 columns"},
      {"$mat(1; 2; augment: #(hline: 2, vline: 5))$", "cannot draw a horizontal line after row 2 of a matrix with 2 rows"},
      // The smallest integer is refused like any other offset beyond the matrix.
      {"$mat(1, 2; augment: #(hline: -9223372036854775807 - 1))$",
       "cannot draw a horizontal line after row -9223372036854775807 of a matrix with 1 rows"},
      {"$mat(1, 2; augment: #(-9223372036854775807 - 1))$",
       "cannot draw a vertical line after column -9223372036854775806 of a matrix with 2 columns"},
      // A matrix that padding would make enormous is refused before it is made.
      {"#math.mat(..((range(317),) * 317))", "a matrix may have at most 100000 cells, not 317 rows of 317"},
      {"$cancel(x, angle: #(a => 1pt))$", "expected angle, found length"},
      {"$cancel(x, angle: #(a => a / 0))$", "cannot divide by zero"},
      {"$class(\"alphabetic\", x)$",
       "expected \"normal\", \"punctuation\", \"opening\", \"closing\", \"fence\", \"large\", \"relation\", \"unary\", "
       "\"binary\", or \"vary\""},
      {"$cases(delim: #none, a)$", "expected \"(\", \"[\", \"{\", \"|\", or \"||\", found none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Outcome out;
    run(out, c.source);
    ASSERT_FALSE(out.result);
    EXPECT_EQ(out.result.error()[0].message.view(), c.message);
    EXPECT_FALSE(out.result.error()[0].span.is_detached());
  }
}

TEST(CompileMathConstructs, LinesAreDrawnWhereAsked) {
  struct Case {
    std::string source;
    std::size_t lines;  // line shapes in the page
  };
  const Case cases[] = {
      {"$cancel(x)$", 1},
      {"$cancel(x, cross: #true)$", 2},
      {"$mat(1, 2; 3, 4; augment: #1)$", 1},
      {"$mat(1, 2, 3; 4, 5, 6; augment: #(hline: (1, -1), vline: (1, 2)))$", 4},
      {"#set math.mat(augment: 1)\n$mat(1, 2; 3, 4; augment: #none)$", 0},
      {"$vec(1, 2) cases(a, b, reverse: #true) a mid(|) b$", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Outcome out;
    run(out, c.source);
    ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
    EXPECT_EQ(count_of(out.dump(), "geometry: Line("), c.lines) << out.dump();
  }
}

// A row shorter than the longest is padded with empty cells: it lays out as if they had been
// written (a fuzzer found the padding reaching layout as no content at all).
TEST(CompileMathConstructs, ShortRowsArePaddedWithEmptyCells) {
  const std::pair<std::string, std::string> cases[] = {
      {"$mat(1, 2; 3)$", "$mat(1, 2; 3, #[])$"},
      {"$mat(1, 1, 2; 8 - 1)$", "$mat(1, 1, 2; 8 - 1, #[], #[])$"},
      {"$mat(delim: \"[\", b, c, d; a)$", "$mat(delim: \"[\", b, c, d; a, #[], #[])$"},
  };
  for (const auto& [ragged, written] : cases) {
    SCOPED_TRACE(ragged);
    Outcome padded, full;
    run(padded, ragged);
    run(full, written);
    ASSERT_TRUE(padded.result) << diagnostics_text(padded.result.error());
    ASSERT_TRUE(full.result) << diagnostics_text(full.result.error());
    EXPECT_EQ(padded.dump(), full.dump());
  }
}

// Where the first text item of the page that begins with `text` starts, from the frame dump
// (glyphs side by side share an item); -1 when there is none.
double text_x(const std::string& dump, std::string_view text) {
  const std::string needle = ") text \"" + std::string(text);
  const std::size_t at = dump.find(needle);
  if (at == std::string::npos) return -1;
  const std::size_t open = dump.rfind('(', at);
  return std::stod(dump.substr(open + 1));
}

TEST(CompileMathConstructs, GroupsDropWeakSpacingBesideTheirDelimiters) {
  // A differential's weak space right after the opening parenthesis goes; inside it stays.
  Outcome first, inside;
  run(first, "$(dif x)$");
  run(inside, "$(x dif x)$");
  ASSERT_TRUE(first.result) << diagnostics_text(first.result.error());
  ASSERT_TRUE(inside.result) << diagnostics_text(inside.result.error());
  const std::string a = first.dump(), b = inside.dump();
  EXPECT_NEAR(text_x(a, "d") - text_x(a, "("), 4.28, 0.01) << a;  // the parenthesis' width
  EXPECT_GT(text_x(b, "d") - text_x(b, "\U0001D465"), 6.29 + 1) << b;
}

TEST(CompileMathConstructs, ClassesBringTheirLimits) {
  // Inline, a relation takes its attachments above and below, a large operator to its right.
  struct Case {
    std::string source;
    bool limits;
  };
  const Case cases[] = {
      {"$class(\"relation\", sum)_0^1$", true},
      {"$class(\"large\", sum)_0^1$", false},
      {"$ class(\"large\", sum)_0^1 $", true},
      {"$ class(\"punctuation\", sum)_0^1 $", false},
      {"$ op(\"lim\", limits: #true)_0 $", true},
      {"$ op(\"sin\")_0 $", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Outcome out;
    run(out, c.source);
    ASSERT_TRUE(out.result) << diagnostics_text(out.result.error());
    const std::string dump = out.dump();
    const double base = std::max(text_x(dump, "\u2211"), std::max(text_x(dump, "lim"), text_x(dump, "sin")));
    ASSERT_GE(base, 0) << dump;
    // Below the base, the script starts inside it; as a script, past its end.
    EXPECT_EQ(text_x(dump, "0") < base + 8, c.limits) << dump;
  }
}

}  // namespace
}  // namespace zarvo
