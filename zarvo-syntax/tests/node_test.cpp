/*
 * Checks syntax trees put together by hand from leaf, inner and error nodes, with no parser
 * involved. An inner node takes its length, text and error state from its children, and copies
 * share records until one of them is edited. Several tests therefore copy a tree, change the copy
 * and look at the original again. Spans and digests build on this: numbering or editing a copy
 * must reach the copy alone and must not leave it with an old digest. The last test runs the same
 * walks over a chain too deep for recursion.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "test_util.h"
#include "zarvo/syntax/node.h"

namespace zarvo::syntax {
namespace {

using K = SyntaxKind;

// The plain names are the wording that error messages embed, as in "unexpected closing paren", so
// changing one changes messages too. The debug name is the enumerator's own spelling.
TEST(SyntaxKind, NamesAndGroups) {
  EXPECT_EQ(syntax_kind_name(K::RightParen), "closing paren");
  EXPECT_EQ(syntax_kind_name(K::Let), "keyword `let`");
  EXPECT_EQ(syntax_kind_name(K::Eof), "end of file");
  EXPECT_EQ(syntax_kind_debug_name(K::DestructAssignment), "DestructAssignment");
  EXPECT_TRUE(is_keyword(K::None) && is_keyword(K::Auto) && is_keyword(K::As));
  EXPECT_FALSE(is_keyword(K::Root) || is_keyword(K::Code));
  EXPECT_TRUE(is_grouping(K::LeftBrace) && is_grouping(K::RightParen) && !is_grouping(K::Comma));
}

TEST(SyntaxNode, FormsAnswerTheirQuestions) {
  SyntaxNode def;
  EXPECT_EQ(def.kind(), K::Eof);
  EXPECT_TRUE(def.span().is_detached());
  EXPECT_EQ(def.len(), 0u);

  // An inner node counts itself among its descendants, so a childless one answers 1, although its
  // length is 0.
  SyntaxNode empty = SyntaxNode::inner(K::Markup, {});
  EXPECT_EQ(empty.len(), 0u);
  EXPECT_EQ(empty.descendants(), 1u);
  EXPECT_FALSE(empty.erroneous());
  EXPECT_EQ(empty.full_text(), "");

  // The two fives below are separate sums. The length is 2 for "ab", 1 for "*" and 2 for "cd"; the
  // nodes are Markup, Text, Strong, Star and Error. The error's text counts towards the length
  // like other text.
  SyntaxNode tree = SyntaxNode::inner(
      K::Markup, {SyntaxNode::leaf(K::Text, "ab"), SyntaxNode::inner(K::Strong, {SyntaxNode::leaf(K::Star, "*")}),
                  SyntaxNode::error("bad", "cd")});
  EXPECT_EQ(tree.len(), 5u);
  EXPECT_EQ(tree.descendants(), 5u);
  EXPECT_TRUE(tree.erroneous());
  EXPECT_EQ(tree.full_text(), "ab*cd");
  EXPECT_EQ(tree.children()[2].kind(), K::Error);
  EXPECT_EQ(tree.children()[2].len(), 2u);
}

// The hint about renaming depends on both sides: a keyword was found, and an identifier or a
// pattern was expected. Expecting an expression gives no hint, nor does finding something that is
// not a keyword.
TEST(SyntaxNode, ErrorConversions) {
  SyntaxNode let = SyntaxNode::leaf(K::Let, "let");
  let.mark_expected("identifier");
  ASSERT_TRUE(let.error_info());
  EXPECT_EQ(let.error_info()->message, "expected identifier, found keyword `let`");
  ASSERT_EQ(let.error_info()->hints.size(), 1u);
  EXPECT_EQ(let.error_info()->hints[0], "keyword `let` is not allowed as an identifier; try `let_` instead");
  EXPECT_EQ(let.text(), "let");

  SyntaxNode expr = SyntaxNode::leaf(K::Let, "let");
  expr.mark_expected("expression");
  EXPECT_TRUE(expr.error_info()->hints.empty());

  SyntaxNode none = SyntaxNode::leaf(K::None, "none");
  none.mark_expected("pattern");
  EXPECT_EQ(none.error_info()->hints.size(), 1u);

  SyntaxNode ident = SyntaxNode::leaf(K::Ident, "x");
  ident.mark_expected("identifier");
  EXPECT_TRUE(ident.error_info()->hints.empty());

  // A default node is of kind Eof, so the message takes that kind's name, "end of file".
  SyntaxNode eof;
  eof.mark_unexpected();
  EXPECT_EQ(eof.error_info()->message, "unexpected end of file");

  // A second conversion keeps the first error.
  SyntaxNode paren = SyntaxNode::leaf(K::RightParen, ")");
  paren.mark_unexpected();
  paren.turn_into_error("other");
  EXPECT_EQ(paren.error_info()->message, "unexpected closing paren");

  // An inner node becomes an error over its full text; the length stays.
  SyntaxNode inner = SyntaxNode::inner(K::Args, {SyntaxNode::leaf(K::LeftParen, "("), SyntaxNode::leaf(K::RightParen, ")")});
  inner.turn_into_error("nope");
  EXPECT_EQ(inner.kind(), K::Error);
  EXPECT_EQ(inner.text(), "()");

  // A hint needs an error to hang on; on an ordinary leaf it is dropped and does not make the leaf
  // erroneous.
  SyntaxNode leaf = SyntaxNode::leaf(K::Text, "t");
  leaf.add_hint("ignored");
  EXPECT_FALSE(leaf.erroneous());
}

// The second error sits one level down, between two errors at the top, so collecting level by
// level would give the wrong order. The third has no text and must be reported all the same.
TEST(SyntaxNode, ErrorsComeInTextOrder) {
  SyntaxNode tree = SyntaxNode::inner(
      K::Markup, {SyntaxNode::error("first", "a"),
                  SyntaxNode::inner(K::Strong, {SyntaxNode::leaf(K::Star, "*"), SyntaxNode::error("second", "b")}),
                  SyntaxNode::inner(K::Emph, {SyntaxNode::leaf(K::Underscore, "_")}), SyntaxNode::error("third", "")});
  auto errors = tree.errors();
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0].message, "first");
  EXPECT_EQ(errors[1].message, "second");
  EXPECT_EQ(errors[2].message, "third");
}

TEST(SyntaxNode, EditingASharedRecordLeavesTheOtherTreeAlone) {
  SyntaxNode a = SyntaxNode::inner(K::Markup, {SyntaxNode::leaf(K::Text, "x")});
  SyntaxNode b = a;
  b.set_kind(K::Code);
  // The write goes through two shared records, the root and its child list, so both must be
  // separated from the first tree before the child changes.
  b.children_for_edit()[0].set_kind(K::Ident);
  EXPECT_EQ(a.kind(), K::Markup);
  EXPECT_EQ(a.children()[0].kind(), K::Text);
  EXPECT_EQ(b.children()[0].kind(), K::Ident);

  // Error nodes follow the same rule: a hint added to one copy must not show up in the other.
  SyntaxNode e1 = SyntaxNode::error("m", "t");
  SyntaxNode e2 = e1;
  e2.add_hint("h");
  EXPECT_TRUE(e1.error_info()->hints.empty());
  EXPECT_EQ(e2.error_info()->hints.size(), 1u);
}

// Numbers rise in document order, parent before children. In the wide range each node gets a slot
// of 46912496118442, the width 2^48 - 2 divided by twice the three nodes, and takes the middle of
// it. The root's slot starts at 2, so its number is 2 + 23456248059221, and the upper half of the
// range stays free.
TEST(SyntaxNode, Numbering) {
  SyntaxNode root = SyntaxNode::inner(K::Markup, {SyntaxNode::leaf(K::Text, "a"), SyntaxNode::leaf(K::Text, "b")});
  ASSERT_TRUE(root.numberize(0, 2, std::uint64_t{1} << 48));
  EXPECT_EQ(root.span().number(), 23456248059223u);
  EXPECT_EQ(root.children()[0].span().number(), 70368744177665u);
  EXPECT_EQ(root.children()[1].span().number(), 117281240296107u);

  // With 8 as the end, 6 / (2 * 3) still gives a step of 1. With 5 the range holds exactly 2, 3
  // and 4, so the numbers fit only when no room is kept free. Both ends must give the same
  // numbers.
  for (std::uint64_t high : {8u, 5u}) {
    SyntaxNode small = root;
    ASSERT_TRUE(small.numberize(3, 2, high)) << high;
    EXPECT_EQ(small.span().number(), 2u);
    EXPECT_EQ(small.children()[0].span().number(), 3u);
    EXPECT_EQ(small.children()[1].span().number(), 4u);
    EXPECT_EQ(small.span().id(), FileId{3});
  }
  // The end is exclusive: 2 to 4 offers the numbers 2 and 3 to three nodes, so numbering has to
  // report failure.
  SyntaxNode tiny = root;
  EXPECT_FALSE(tiny.numberize(0, 2, 4));
  // Numbering a copy left the original's spans alone.
  EXPECT_EQ(root.span().number(), 23456248059223u);

  // The reported error carries a span of its own, which must receive the file id along with the
  // node.
  SyntaxNode err = SyntaxNode::inner(K::Markup, {SyntaxNode::error("e", "x")});
  ASSERT_TRUE(err.numberize(7, 2, 100));
  EXPECT_EQ(err.errors()[0].span.id(), FileId{7});
}

TEST(SyntaxNode, SynthesizeAndHash) {
  auto make = [] {
    return SyntaxNode::inner(K::Code, {SyntaxNode::leaf(K::Ident, "x"), SyntaxNode::error("e", "?")});
  };
  // Only b is given spans; a stays detached and serves as the baseline for the digest comparisons
  // below.
  SyntaxNode a = make(), b = make();
  Span span = *Span::from_number(4, 1000);
  b.synthesize(span);
  EXPECT_EQ(b.span(), span);
  EXPECT_EQ(b.children()[0].span(), span);
  EXPECT_EQ(b.errors()[0].span, span);

  auto digest = [](const SyntaxNode& n) {
    Hasher h;
    n.hash(h);
    return h.finish();
  };
  // Two trees built separately share no records, so equal digests show that content is hashed and
  // not identity.
  EXPECT_EQ(digest(a), digest(make()));
  EXPECT_NE(digest(a), digest(b));  // equal text, different spans
  SyntaxNode c = make();
  c.children_for_edit()[0].set_kind(K::Text);
  EXPECT_NE(digest(a), digest(c));
}

// An inner node's digest is kept in its shared record; every way of changing a subtree must
// give the changed tree a new digest and leave the trees that shared its records as they were.
TEST(SyntaxNode, KeptDigestsFollowEdits) {
  // Gives Equation[Math[Ident, Space], Text], two inner levels, so that an edit at the bottom has
  // to invalidate the digests of both Math and Equation.
  auto make = [] {
    std::vector<SyntaxNode> inner_children{SyntaxNode::leaf(K::Ident, "x"), SyntaxNode::leaf(K::Space, " ")};
    std::vector<SyntaxNode> children{SyntaxNode::inner(K::Math, std::move(inner_children)),
                                     SyntaxNode::leaf(K::Text, "y")};
    return SyntaxNode::inner(K::Equation, std::move(children));
  };
  auto digest = [](const SyntaxNode& n) {
    Hasher h;
    n.hash(h);
    return h.finish();
  };
  const SyntaxNode original = make();
  const Hash128 before = digest(original);
  EXPECT_EQ(digest(original), before);  // served from the record, unchanged

  // Lambdas without captures convert to plain function pointers, which lets one edit run on both
  // the shared copy and a fresh tree. They must return void, because ASSERT_TRUE leaves its
  // function with a bare return.
  const struct {
    const char* what;
    void (*edit)(SyntaxNode&);
  } edits[] = {
      {"grandchild kind", [](SyntaxNode& n) { n.children_for_edit()[0].children_for_edit()[0].set_kind(K::Text); }},
      {"child kind", [](SyntaxNode& n) { n.children_for_edit()[0].set_kind(K::MathDelimited); }},
      {"own kind", [](SyntaxNode& n) { n.set_kind(K::Math); }},
      {"spans", [](SyntaxNode& n) { n.synthesize(*Span::from_number(3, 77)); }},
      {"numbering", [](SyntaxNode& n) { ASSERT_TRUE(n.numberize(5, 2, 1u << 20)); }},
      {"error", [](SyntaxNode& n) { n.children_for_edit()[0].children_for_edit()[1].mark_unexpected(); }},
  };
  // The first child is hashed on its own before the edit, so the inner record holds a digest that
  // could go stale, not just the root.
  for (const auto& e : edits) {
    SyntaxNode copy = original;  // shares every record with the original
    (void)digest(copy.children()[0]);
    e.edit(copy);
    EXPECT_NE(digest(copy), before) << e.what;
    EXPECT_EQ(digest(original), before) << e.what;
    SyntaxNode fresh = make();
    e.edit(fresh);
    EXPECT_EQ(digest(copy), digest(fresh)) << e.what;  // kept digests equal computed ones
  }
}

// The file id fills the top 16 bits of the raw value and the number the low 48. A number of 2^48
// would spill into the id, and 1 is refused because a raw value of 1 means detached.
TEST(Span, Layout) {
  EXPECT_TRUE(Span::detached().is_detached());
  EXPECT_EQ(Span::detached().raw(), 1u);
  EXPECT_EQ(Span::detached().id(), std::nullopt);
  EXPECT_EQ(Span::from_number(1, 1), std::nullopt);
  EXPECT_EQ(Span::from_number(1, std::uint64_t{1} << 48), std::nullopt);
  Span s = *Span::from_number(0xABCD, 2);
  EXPECT_EQ(s.raw(), (std::uint64_t{0xABCD} << 48) | 2);
  EXPECT_EQ(s.id(), FileId{0xABCD});
  EXPECT_EQ(s.number(), 2u);
}

// A chain a million levels deep, built by hand: every walk and the destructor run without
// one stack frame per level.
TEST(SyntaxNode, DeepTreesNeedNoDeepStack) {
  auto run = [] {
    SyntaxNode node = SyntaxNode::leaf(K::Text, "x");
    for (int i = 0; i < 1'000'000; ++i) {
      // The child is moved into a vector because a braced list would copy it, and a copy shares
      // its record with the node still held here.
      std::vector<SyntaxNode> children;
      children.push_back(std::move(node));
      // Added at i = 0, 1000 and so on up to 999000, which makes the 1000 errors expected below.
      // Their text is empty, so the full text stays "x".
      if (i % 1000 == 0) children.push_back(SyntaxNode::error("deep", ""));
      node = SyntaxNode::inner(K::Markup, std::move(children));
    }
    EXPECT_EQ(node.full_text(), "x");
    EXPECT_EQ(node.errors().size(), 1000u);
    EXPECT_TRUE(node.numberize(1, 2, std::uint64_t{1} << 48));
    Hasher h;
    node.hash(h);
    node.synthesize(Span::detached());
    EXPECT_EQ(testing::check_invariants(node), "");
    SyntaxNode shared = node;  // destroyed while shared, then as the last owner
  };
  // A thread with a small stack shows that nothing recurses per level.
  testing::run_with_stack(256 * 1024, run);
}

}  // namespace
}  // namespace zarvo::syntax
