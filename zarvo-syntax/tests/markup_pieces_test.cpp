// A long markup text parsed in pieces gives the tree of one parse, whatever spans the cuts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zarvo/syntax/debug.h"
#include "zarvo/syntax/parser.h"

namespace zarvo::syntax {
namespace {

std::size_t g_pieces = 0;

void in_order(std::size_t count, void* context, void (*job)(void*, std::size_t)) {
  g_pieces = count;
  for (std::size_t i = 0; i < count; ++i) job(context, i);
}

TEST(MarkupPieces, PiecesJoinIntoTheTreeOfOneParse) {
  install_parse_runner(&in_order);
  const std::string paragraphs = "Some words and $x^2$ here.\n\nMore words.\n\n= A heading\n\n#let a = 1\n\nText.\n\n";
  // Each case surrounds the construct with enough paragraphs to be cut, at 16 bytes a piece.
  const char* constructs[] = {
      "Plain text.\n\n",
      "#if true [a]\n\nelse [b]\n\n",      // `else` after a blank line goes on
      "#let s = \"one\n\ntwo\"\n\n",      // a string across a blank line
      "```\nraw\n\nstill raw\n```\n\n",    // raw text across a blank line
      "/* a comment\n\nstill one */\n\n",  // a block comment
      "$ a +\n\nb $\n\n",                  // a formula
      "#[content\n\nblock]\n\n",           // a content block
      "#f(1,\n\n2)\n\n",                   // call arguments
      "- item\n\n  continued\n\nAfter.\n\n", // an indented continuation
      "#x\n\n.method\n\n",                  // a `.` after a blank line
      "_emphasis\n\nends_\n\n",            // an unclosed emphasis
  };
  for (const char* construct : constructs) {
    SCOPED_TRACE(construct);
    const std::string text = paragraphs + paragraphs + construct + paragraphs + paragraphs;
    g_pieces = 0;
    const SyntaxNode pieces = parse_markup_in_pieces(text, 16);
    EXPECT_EQ(debug_tree(pieces), debug_tree(parse_markup(text)));
    EXPECT_GT(g_pieces, 1u);
    EXPECT_EQ(pieces.len(), text.size());
  }
  install_parse_runner(nullptr);
}

void in_reverse(std::size_t count, void* context, void (*job)(void*, std::size_t)) {
  g_pieces = count;
  for (std::size_t i = count; i-- > 0;) job(context, i);
}

// The spans of a subtree, in document order.
void collect_spans(const SyntaxNode& node, std::vector<std::uint64_t>& out) {
  out.push_back(node.span().raw());
  for (const SyntaxNode& child : node.children()) collect_spans(child, out);
}

TEST(MarkupPieces, ALargeTreeNumberedInPartsHasTheNumbersOfOneWalk) {
  std::string text;
  for (int i = 0; i < 6000; ++i) text += "Words $a_" + std::to_string(i) + " + sqrt(b^2) / 2$ and _more_.\n\n";
  const FileId id = 1;
  SyntaxNode whole = parse_markup(text);
  ASSERT_GT(whole.descendants(), std::size_t{1} << 17);
  ASSERT_TRUE(whole.numberize(id, Span::kNumberMin, Span::kNumberEnd));
  std::vector<std::uint64_t> expected;
  collect_spans(whole, expected);
  install_parse_runner(&in_reverse);
  g_pieces = 0;
  SyntaxNode parts = parse_markup(text);
  ASSERT_TRUE(numberize_in_pieces(parts, id, Span::kNumberMin, Span::kNumberEnd));
  EXPECT_GT(g_pieces, 1u);
  std::vector<std::uint64_t> found;
  collect_spans(parts, found);
  EXPECT_EQ(found, expected);
  // A range too small for the tree fails as one walk fails.
  SyntaxNode cramped = parse_markup(text);
  EXPECT_FALSE(numberize_in_pieces(cramped, id, Span::kNumberMin, Span::kNumberMin + 1000));
  install_parse_runner(nullptr);
}

}  // namespace
}  // namespace zarvo::syntax
