// Property tests over generated and mutated inputs: parsing always finishes, the leaves give
// back the input byte for byte, inner nodes keep their invariants, and numbered spans are
// ordered so that every node can be found again from its span.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "test_util.h"
#include "zarvo/syntax/chars.h"
#include "zarvo/syntax/debug.h"
#include "zarvo/syntax/file_id.h"
#include "zarvo/syntax/lexer.h"
#include "zarvo/syntax/located.h"
#include "zarvo/syntax/parser.h"
#include "zarvo/syntax/source.h"

namespace zarvo::syntax {
namespace {

const std::vector<std::string_view> kFragments = {
    "#", "let ", "set ", "show ", "import ", "include ", "if ", "else ", "for ", " in ", "while ",
    "context ", "return", "break", "not ", " and ", "none", "auto", "true", "(", ")", "[", "]", "{",
    "}", "$", "*", "_", "`", "```", "```py\n", "\n", "\n\n", "\r\n", " ", "  ", "\t", "-", "--",
    "+", "/", "=", "==", "<a>", "<a", "@r", "@r[", "\\", "\\u{41}", "\\u{", "\"", "\"s\"", "x",
    "f", "abc", "1", "12", "1.5em", "0x1F", "3px", ":", ",", ";", "=>", "..", ".", "'", "^", "&",
    "\u221A", "\u00E9", "\u4E2D", "//", "/*", "*/", "http://a.b/(c)", "~", "...", "<-", "!", "?",
    "e\u0301", "[|", "|]", "|", "a: ", "..x", "(a, b) => ", "x.y", "= Head\n", "- item\n",
    "+ enum\n", "/ term: ", "1. ",
};

// Each seed must end with a newline: MutatedDocuments joins two of them, and a second seed that
// opens with "= " or "- " has to begin at a line start.
const std::vector<std::string> kSeeds = {
    "= Chapter <ch1>\n\nSome *strong* and _emph_ text with `raw` and $x^2 + y_1$.\n",
    "#let f(x, y: 2, ..rest) = { x + y }\n#set text(size: 11pt) if true\n#show heading: it => [#it.body]\n",
    "- a\n  - b\n+ c\n/ Term: description\n#import \"@ns/pkg:1.0.0\": a, b as c\n",
    "```rust\nfn main() {}\n```\n#for (k, v) in (a: 1, b: 2) { k } #while x < 3 { x += 1 }\n",
    "$ sum_(i=0)^n i = (n(n+1))/2 $ and $ mat(1, 2; 3, 4) $ and $ f'(x) = lim_(h -> 0) $\n",
    "#(1, 2, ..xs) #(a: 1, \"b\": 2) #{ let (a, b) = (b, a); return a } https://x.org/a_(b) @ref[sup]\n",
};

// The count is drawn once, in the loop's initializer; a count of 0 gives the empty text, which is
// a wanted case.
std::string random_soup(std::mt19937& rng) {
  std::uniform_int_distribution<std::size_t> count(0, 120);
  std::uniform_int_distribution<std::size_t> pick(0, kFragments.size() - 1);
  std::string out;
  for (std::size_t i = count(rng); i > 0; --i) out += kFragments[pick(rng)];
  return out;
}

// A character boundary at or before `pos`.
std::size_t boundary(const std::string& s, std::size_t pos) {
  // Clamping comes first so that the walk starts inside the string. In "aé" (3 bytes) position 2
  // lies within the é and steps back to 1.
  pos = std::min(pos, s.size());
  while (!is_char_boundary(s, pos)) --pos;
  return pos;
}

// Applies one to six random edits to its own copy. Cuts and insertions fall on character
// boundaries, so valid UTF-8 stays valid.
std::string mutate(std::string s, std::mt19937& rng) {
  std::uniform_int_distribution<int> ops(1, 6);
  for (int n = ops(rng); n > 0; --n) {
    // Rebuilt in each round because the previous edit may have changed the length. The upper end
    // is included, so an edit can also fall at the very end.
    std::uniform_int_distribution<std::size_t> at(0, s.size());
    std::size_t a = boundary(s, at(rng)), b = boundary(s, at(rng));
    if (a > b) std::swap(a, b);
    switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
      case 0: s.erase(a, b - a); break;
      case 1: s.insert(a, kFragments[std::uniform_int_distribution<std::size_t>(0, kFragments.size() - 1)(rng)]); break;
      // Repeats the range right after itself: "abc" with a = 1 and b = 2 becomes "abbc".
      case 2: s.insert(b, s.substr(a, b - a)); break;
      case 3: {
        // The target is picked in the text as it is before the erase, so it has to be fitted again
        // afterwards.
        std::size_t c = boundary(s, at(rng));
        std::string piece = s.substr(a, b - a);
        s.erase(a, b - a);
        // A target beyond the shortened text means its end; any other is aligned again. With
        // "abcdef", a = 1, b = 4 and c = 5, the erase leaves "aef", 5 exceeds 3, and the result is
        // "aefbcd".
        s.insert(std::min(c, s.size()) == c ? boundary(s, c) : s.size(), piece);
        break;
      }
    }
  }
  return s;
}

// Pre-order numbers increase, each subtree's numbers lie in its numbered range, and every
// node is found again from its span at its own offset.
void check_spans(const SourceFile& source) {
  // `lo` is inclusive and `hi` exclusive, as the two range assertions below read them.
  struct Item {
    LocatedNode node;
    std::uint64_t lo, hi;
  };
  // Starting from 0 also demands that the root's number is above 0.
  std::uint64_t last = 0;
  std::vector<Item> stack{{LocatedNode::root(source.root()), Span::kNumberMin, Span::kNumberEnd}};
  std::size_t checked = 0;
  while (!stack.empty()) {
    // Moved out before the pop, since pushing the children later reuses the stack's storage.
    Item item = std::move(stack.back());
    stack.pop_back();
    std::uint64_t number = item.node.span().number();
    ASSERT_EQ(item.node.span().id(), source.id());
    ASSERT_GT(number, last);
    ASSERT_GE(number, item.lo);
    ASSERT_LT(number, item.hi);
    last = number;
    // Only the first 400 nodes are looked up by span, which bounds the work on a large tree; the
    // order and range checks above still cover every node visited.
    if (checked++ < 400) {
      auto range = source.range(item.node.span());
      ASSERT_TRUE(range.has_value());
      ASSERT_EQ(range->start, item.node.offset());
      ASSERT_EQ(range->end, item.node.end());
    }
    std::vector<Item> children;
    LocatedChildren it = item.node.children();
    // An inner node narrows the range for its children to end at its own upper(); otherwise the
    // inherited bound stays in force.
    std::uint64_t hi = item.node.node().is_inner() ? item.node.node().upper() : item.hi;
    while (auto child = it.next()) children.push_back({std::move(*child), number, hi});
    // Pushed last to first, so that the first child is popped next. In the other order a later
    // sibling would come first and the check against `last` would fail.
    for (auto c = children.rbegin(); c != children.rend(); ++c) stack.push_back(std::move(*c));
  }
}

// Its assertions are fatal but return only from this function, so a caller must ask
// HasFatalFailure() to stop as well.
void check_text(std::string_view text, FileId id) {
  SyntaxNode markup = parse_markup(text);
  ASSERT_EQ(markup.full_text(), text) << debug_quote(text);
  ASSERT_EQ(markup.len(), text.size());
  ASSERT_EQ(testing::check_invariants(markup), "") << debug_quote(text);

  SyntaxNode code = parse_code(text);
  ASSERT_EQ(code.full_text(), text) << debug_quote(text);
  ASSERT_EQ(testing::check_invariants(code), "") << debug_quote(text);

  // A math root leaves out trailing trivia only.
  SyntaxNode math = parse_math(text);
  std::string math_text = math.full_text();
  ASSERT_TRUE(std::string_view(text).starts_with(math_text)) << debug_quote(text);
  // Lexes on from where the math tree ends: for a tree that stops before trailing spaces the rest
  // must be trivia, while a lost letter or operator fails here.
  Lexer rest(text, LexMode::Math);
  rest.jump(math_text.size());
  for (SyntaxKind k = rest.next(); k != SyntaxKind::Eof; k = rest.next()) {
    ASSERT_TRUE(is_trivia(k)) << debug_quote(text);
  }

  SourceFile source = SourceFile::make(id, std::string(text));
  check_spans(source);
  for (const SyntaxError& error : source.root().errors()) ASSERT_TRUE(source.range(error.span)) << debug_quote(text);
}

// More rounds can be asked for through the environment when hunting for faults.
int rounds() {
  // atoi gives 0 for text that is not a number, and max turns that into one round, so a test never
  // passes without running.
  if (const char* env = std::getenv("ZARVO_PROPERTY_ROUNDS")) return std::max(1, std::atoi(env));
  return 3000;
}

// Every test that calls this takes the same environment seed in place of its own fallback, so a
// run can be repeated with chosen values.
std::uint32_t seed(std::uint32_t fallback) {
  if (const char* env = std::getenv("ZARVO_PROPERTY_SEED")) return static_cast<std::uint32_t>(std::atol(env));
  return fallback;
}

class Properties : public ::testing::Test {
 protected:
  FileId id = *file_id_new(std::nullopt, project_path_new("/property.zvo"));
};

TEST_F(Properties, GeneratedInputs) {
  std::mt19937 rng(seed(20240611));
  for (int i = 0; i < rounds(); ++i) {
    std::string text = random_soup(rng);
    check_text(text, id);
    // Without this the loop would go on after a failed text and bury the first report under later
    // ones.
    if (HasFatalFailure()) return;
  }
}

TEST_F(Properties, MutatedDocuments) {
  std::mt19937 rng(seed(77));
  // The untouched seeds go first, so a failure here does not depend on the random edits.
  for (const std::string& seed : kSeeds) check_text(seed, id);
  for (int i = 0; i < rounds(); ++i) {
    // With six seeds the second index equals (i + 3) % 6, so round 0 joins seeds 0 and 3, and
    // round 4 joins seeds 4 and 1.
    std::string text = mutate(kSeeds[i % kSeeds.size()] + kSeeds[(i * 7 + 3) % kSeeds.size()], rng);
    check_text(text, id);
    if (HasFatalFailure()) return;
  }
}

// Bytes that are not UTF-8 must not break the guarantees either.
TEST_F(Properties, ArbitraryBytes) {
  std::mt19937 rng(5);
  // The literal has 30 characters, so the length 31 takes in its terminating NUL and puts a zero
  // byte into the alphabet. The bytes added after it can form whole characters (C3 82) or broken
  // ones, and FF never occurs in UTF-8.
  const std::string alphabet = std::string("#$*_`[](){}\"\\\n /<>@=-+.:,;^'x1", 31) + "\xC3\xE2\x82\x80\xFF\xF0";
  for (int i = 0; i < 2000; ++i) {
    std::string text;
    for (int n = std::uniform_int_distribution<int>(0, 60)(rng); n > 0; --n) {
      text += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(rng)];
    }
    // Only the text guarantees are checked for these inputs; check_text, with its tree and span
    // checks, is not called.
    SyntaxNode markup = parse_markup(text);
    ASSERT_EQ(markup.full_text(), text) << debug_quote(text);
    SyntaxNode code = parse_code(text);
    ASSERT_EQ(code.full_text(), text) << debug_quote(text);
    SyntaxNode math = parse_math(text);
    ASSERT_TRUE(std::string_view(text).starts_with(math.full_text())) << debug_quote(text);
  }
}

}  // namespace
}  // namespace zarvo::syntax
