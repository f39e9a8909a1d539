/*
 * Checks located nodes, which know their offset and their neighbours, and the highlighting that is
 * decided from them. The highlights helper walks a whole tree and writes the tagged nodes on one
 * line, so a test can compare them in source order. The Located tests step between siblings and
 * leaves by hand, and look nodes up by span after the tree has been numbered.
 */
#include <gtest/gtest.h>

#include <string>

#include "zarvo/syntax/located.h"
#include "zarvo/syntax/parser.h"

namespace zarvo::syntax {
namespace {

using K = SyntaxKind;

// The highlighting of every leaf and of chosen inner kinds, as "text:Tag" for the nodes
// that get one.
std::string highlights(const SyntaxNode& root) {
  std::string out;
  std::vector<LocatedNode> stack{LocatedNode::root(root)};
  while (!stack.empty()) {
    LocatedNode node = std::move(stack.back());
    stack.pop_back();
    if (auto tag = highlight_tag(node)) {
      // The tag's value is the index into this table, so the names must stand in the order of the
      // HighlightTag enumerators. A new tag in the middle shifts the rest.
      static const char* kNames[] = {"Comment", "Punctuation", "Escape", "Bold", "Italic", "Link", "Raw",
                                     "Label", "Reference", "Heading", "ListMarker", "ListTerm",
                                     "MathDelimiter", "MathOperator", "Keyword", "Operator", "Number",
                                     "String", "Function", "Interpolation", "Invalid"};
      // An inner node is shown by its kind and a leaf by its text, which is why a bold passage
      // reads "Strong:Bold".
      std::string text = node.node().is_inner() ? std::string(syntax_kind_debug_name(node.kind())) : std::string(node.text());
      if (!out.empty()) out += ' ';
      out += text + ":" + kNames[static_cast<int>(*tag)];
    }
    std::vector<LocatedNode> children;
    LocatedChildren it = node.children();
    while (auto c = it.next()) children.push_back(std::move(*c));
    // The stack gives back the last node pushed, so the children go on in reverse and come off in
    // source order, each with its whole subtree before the next sibling.
    for (auto c = children.rbegin(); c != children.rend(); ++c) stack.push_back(std::move(*c));
  }
  return out;
}

TEST(Highlight, CodeInMarkup) {
  // The hash takes its category from the expression after it: Keyword before let, Function before
  // a call, Interpolation before a plain name. In "#f (a)" the space ends the expression, so f is
  // no function there.
  EXPECT_EQ(highlights(parse_markup("#let x = 1")), "#:Keyword let:Keyword =:Operator 1:Number");
  EXPECT_EQ(highlights(parse_markup("#x")), "#:Interpolation x:Interpolation");
  EXPECT_EQ(highlights(parse_markup("#f(a)")), "#:Function f:Function (:Punctuation ):Punctuation");
  EXPECT_EQ(highlights(parse_markup("#f (a)")), "#:Interpolation f:Interpolation");
  EXPECT_EQ(highlights(parse_markup("#a.b")), "#:Interpolation a:Interpolation .:Punctuation b:Interpolation");
  EXPECT_EQ(highlights(parse_markup("#a.b(c)")),
            "#:Interpolation a:Interpolation .:Punctuation b:Function (:Punctuation ):Punctuation");
  EXPECT_EQ(highlights(parse_markup("#f[x]")), "#:Function f:Function [:Punctuation ]:Punctuation");
  EXPECT_EQ(highlights(parse_code("x => x")), "=>:Operator");
  EXPECT_EQ(highlights(parse_code("a.b")), ".:Punctuation");
  EXPECT_EQ(highlights(parse_code("show heading: it => it")), "show:Keyword heading:Function ::Punctuation =>:Operator");
}

TEST(Highlight, HashFollowedByOtherExpressions) {
  // In math the embedded expression stands beside the attachment it is the base of.
  EXPECT_EQ(highlights(parse_math("#x^2")), "#:Interpolation x:Interpolation ^:MathOperator");
  // A binary expression or closure after a hash gets no category for the hash.
  for (K kind : {K::Binary, K::Closure}) {
    SyntaxNode tree = SyntaxNode::inner(
        K::Markup, {SyntaxNode::leaf(K::Hash, "#"), SyntaxNode::inner(kind, {SyntaxNode::leaf(K::Ident, "a")})});
    LocatedNode hash = *LocatedNode::root(tree).children().next();
    EXPECT_EQ(highlight_tag(hash), std::nullopt);
  }
}

TEST(Highlight, MarkupAndMath) {
  // The equals sign starts a heading at the beginning of a line but not here, so H gets no tag.
  EXPECT_EQ(highlights(parse_markup("*a* _b_ = H")),
            "Strong:Bold Emph:Italic");
  EXPECT_EQ(highlights(parse_markup("= H")), "Heading:Heading");
  EXPECT_EQ(highlights(parse_markup("/ Term: d")), "/:ListMarker Markup:ListTerm ::Punctuation");
  EXPECT_EQ(highlights(parse_markup("- a \\ b // c")), "-:ListMarker \\:Escape // c:Comment");
  EXPECT_EQ(highlights(parse_markup("$x_1 a/b sin(x)$")),
            "$:MathDelimiter _:MathOperator /:MathOperator sin:Function (:Punctuation ):Punctuation $:MathDelimiter");
}

TEST(Located, SiblingsLeavesAndOffsets) {
  SyntaxNode root = parse_code("f(a, /* c */ b)");
  LocatedNode top = LocatedNode::root(root);
  LocatedNode call = *top.children().next();
  EXPECT_EQ(call.kind(), K::FuncCall);
  LocatedNode args = *call.children().next_back();
  EXPECT_EQ(args.kind(), K::Args);
  EXPECT_EQ(args.offset(), 1u);
  LocatedChildren it = args.children();
  it.next();  // (
  LocatedNode a = *it.next();
  EXPECT_EQ(a.text(), "a");
  EXPECT_EQ(a.offset(), 2u);
  LocatedNode comma = *a.next_sibling();
  LocatedNode b = *comma.next_sibling();  // skips the space and the comment
  EXPECT_EQ(b.text(), "b");
  // The comma is at 3, the comment fills bytes 5 to 11 and a space follows at 12, so b starts at
  // 13. Skipped siblings still count towards offsets.
  EXPECT_EQ(b.offset(), 13u);
  EXPECT_EQ(b.prev_sibling()->kind(), K::Comma);
  EXPECT_EQ(b.next_leaf()->kind(), K::RightParen);
  EXPECT_FALSE(b.next_leaf()->next_leaf());
  EXPECT_EQ(call.leftmost_leaf()->text(), "f");
  EXPECT_EQ(call.rightmost_leaf()->text(), ")");
  EXPECT_EQ(a.prev_leaf()->kind(), K::LeftParen);
  EXPECT_FALSE(top.next_sibling());

  // Error nodes are siblings but never leaves.
  SyntaxNode broken = parse_code("(a ? b)");
  LocatedNode group = *LocatedNode::root(broken).children().next();
  LocatedChildren g = group.children();
  g.next();
  LocatedNode first = *g.next();
  EXPECT_EQ(first.next_sibling()->kind(), K::Error);
  EXPECT_EQ(highlight_tag(*first.next_sibling()), HighlightTag::Invalid);
  // Going by leaves passes over the error node that next_sibling has just returned, and lands on
  // b.
  EXPECT_EQ(first.next_leaf()->text(), "b");
}

TEST(Located, FindBySpan) {
  SyntaxNode root = parse_markup("= A\n#f(x, [y *z*])");
  // Gives the nodes their spans under file identifier 9. The lookups below need them, so this has
  // to come before any call of find.
  ASSERT_TRUE(root.numberize(9, Span::kNumberMin, Span::kNumberEnd));
  LocatedNode top = LocatedNode::root(root);
  EXPECT_EQ(top.find(root.span())->offset(), 0u);
  std::vector<LocatedNode> stack{top};
  std::size_t found = 0;
  while (!stack.empty()) {
    LocatedNode node = std::move(stack.back());
    stack.pop_back();
    auto hit = top.find(node.span());
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->offset(), node.offset());
    // Compares addresses, so the lookup must lead to the very node of the walk and not to an equal
    // one elsewhere in the tree.
    EXPECT_EQ(&hit->node(), &node.node());
    ++found;
    LocatedChildren it = node.children();
    while (auto c = it.next()) stack.push_back(std::move(*c));
  }
  // Proves that the walk reached the whole tree; the root is part of both counts.
  EXPECT_EQ(found, root.descendants());
  // The same number under another file identifier must not match, although the number itself
  // exists in this tree.
  Span other = *Span::from_number(8, root.span().number());
  EXPECT_FALSE(top.find(other));
  EXPECT_FALSE(top.find(Span::detached()));
}

TEST(Highlight, Scopes) {
  EXPECT_EQ(highlight_tag_scope(HighlightTag::Comment), "comment.zarvo");
  EXPECT_EQ(highlight_tag_scope(HighlightTag::Invalid), "invalid.zarvo");
  EXPECT_EQ(highlight_tag_scope(HighlightTag::ListTerm), "markup.list.term.zarvo");
}

}  // namespace
}  // namespace zarvo::syntax
