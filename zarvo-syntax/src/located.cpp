/*
 * Walks a syntax tree through nodes that also know their parent, their index among the siblings
 * and their absolute offset, and picks highlight tags on top of that. Offsets are not looked up in
 * the tree: each step derives them from a neighbour's offset and the lengths in between. Sibling
 * steps skip trivia, and the leaf searches are built from sibling steps plus climbing to the
 * parent. `highlight_tag` decides by kind and parent kind, and hands identifiers and hashes to
 * helpers that look at neighbouring leaves; the hash helper calls back into `highlight_tag` for
 * the leaf it finds.
 */
#include "zarvo/syntax/located.h"

#include <algorithm>
#include <array>
#include <vector>

namespace zarvo::syntax {
namespace {

using K = SyntaxKind;

// Indexed by the numeric value of the tag, so the order here must follow the order of
// `HighlightTag`. Too few entries would still compile and leave empty scopes at the end.
constexpr std::array<std::string_view, kHighlightTagCount> kScopes = {
    "comment.zarvo",
    "punctuation.zarvo",
    "constant.character.escape.zarvo",
    "markup.bold.zarvo",
    "markup.italic.zarvo",
    "markup.underline.link.zarvo",
    "markup.raw.zarvo",
    "entity.name.label.zarvo",
    "markup.other.reference.zarvo",
    "markup.heading.zarvo",
    "punctuation.definition.list.zarvo",
    "markup.list.term.zarvo",
    "punctuation.definition.math.zarvo",
    "keyword.operator.math.zarvo",
    "keyword.zarvo",
    "keyword.operator.zarvo",
    "constant.numeric.zarvo",
    "string.quoted.double.zarvo",
    "entity.name.function.zarvo",
    "meta.interpolation.zarvo",
    "invalid.zarvo",
};

}  // namespace

std::string_view highlight_tag_scope(HighlightTag tag) { return kScopes[static_cast<std::size_t>(tag)]; }

// The root yields nullopt, which compares unequal to every kind, so callers can write `parent ==
// K::X` without testing for a parent first.
std::optional<SyntaxKind> LocatedNode::parent_kind() const {
  if (!parent_) return std::nullopt;
  return parent_->kind();
}

// The parent is copied into shared ownership, so children handed out keep their chain of parents
// even after the caller's `parent` object is gone.
LocatedChildren::LocatedChildren(const LocatedNode& parent)
    : parent_(std::make_shared<const LocatedNode>(parent)),
      back_(parent.node().children().size()),
      front_offset_(parent.offset()),
      back_offset_(parent.end()) {}

// Offsets accumulate from the front: with a parent at 10 and children of length 3 and 4, the calls
// give offsets 10 and 13. `front_` and `back_` close in on each other, so mixing this with
// `next_back` yields no child twice.
std::optional<LocatedNode> LocatedChildren::next() {
  if (front_ >= back_) return std::nullopt;
  const SyntaxNode& child = parent_->node().children()[front_];
  LocatedNode located(child, parent_, front_, front_offset_);
  ++front_;
  front_offset_ += child.len();
  return located;
}

// Counts down from the parent's end, so the length is subtracted before the node is built: in a
// parent spanning 10 to 17 whose last child has length 4, that child starts at 13.
std::optional<LocatedNode> LocatedChildren::next_back() {
  if (front_ >= back_) return std::nullopt;
  --back_;
  const SyntaxNode& child = parent_->node().children()[back_];
  back_offset_ -= child.len();
  return LocatedNode(child, parent_, back_, back_offset_);
}

LocatedChildren LocatedNode::children() const { return LocatedChildren(*this); }

// Trivia is stepped over but its length still counts: if this node ends at 5 and one space
// follows, the sibling found starts at 6.
std::optional<LocatedNode> LocatedNode::next_sibling() const {
  if (!parent_) return std::nullopt;
  auto siblings = parent_->node().children();
  std::size_t index = index_;
  std::size_t offset = end();
  while (index + 1 < siblings.size()) {
    ++index;
    const SyntaxNode& sibling = siblings[index];
    if (!is_trivia(sibling.kind())) return LocatedNode(sibling, parent_, index, offset);
    offset += sibling.len();
  }
  return std::nullopt;
}

// Here the sibling's length comes off before the trivia test, because `offset` must be the start
// of the sibling and not its end.
std::optional<LocatedNode> LocatedNode::prev_sibling() const {
  if (!parent_) return std::nullopt;
  auto siblings = parent_->node().children();
  std::size_t index = index_;
  std::size_t offset = offset_;
  while (index > 0) {
    --index;
    const SyntaxNode& sibling = siblings[index];
    offset -= sibling.len();
    if (!is_trivia(sibling.kind())) return LocatedNode(sibling, parent_, index, offset);
  }
  return std::nullopt;
}

std::optional<SyntaxKind> LocatedNode::next_sibling_kind() const {
  if (auto sibling = next_sibling()) return sibling->kind();
  return std::nullopt;
}

// Both leaf searches walk with an explicit stack, depth first, so that the depth of a tree
// never turns into depth of recursion.
std::optional<LocatedNode> LocatedNode::leftmost_leaf() const {
  std::vector<LocatedNode> stack{*this};
  while (!stack.empty()) {
    LocatedNode node = std::move(stack.back());
    stack.pop_back();
    if (node.node_->is_leaf() && !is_trivia(node.kind())) return node;
    LocatedChildren children = node.children();
    std::size_t mark = stack.size();
    while (auto child = children.next()) stack.push_back(std::move(*child));
    // The children were pushed front to back; reversing just the new part puts the first child on
    // top, so it is searched before its siblings.
    std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end());
  }
  return std::nullopt;
}

std::optional<LocatedNode> LocatedNode::rightmost_leaf() const {
  // No reversal here: the last child ends up on top of the stack, which is the order wanted from
  // the right.
  std::vector<LocatedNode> stack{*this};
  while (!stack.empty()) {
    LocatedNode node = std::move(stack.back());
    stack.pop_back();
    if (node.node_->is_leaf() && !is_trivia(node.kind())) return node;
    LocatedChildren children = node.children();
    while (auto child = children.next()) stack.push_back(std::move(*child));
  }
  return std::nullopt;
}

std::optional<LocatedNode> LocatedNode::next_leaf() const {
  // Tries the later siblings of the node, then those of its parent, and so on up to the root. A
  // sibling that holds nothing but trivia has no leaf to offer, so the search moves on to the one
  // after it.
  std::optional<LocatedNode> at = *this;
  while (at) {
    std::optional<LocatedNode> sibling = at->next_sibling();
    while (sibling) {
      if (auto leaf = sibling->leftmost_leaf()) return leaf;
      sibling = sibling->next_sibling();
    }
    if (!at->parent_) return std::nullopt;
    at = *at->parent_;
  }
  return std::nullopt;
}

std::optional<LocatedNode> LocatedNode::prev_leaf() const {
  std::optional<LocatedNode> at = *this;
  while (at) {
    std::optional<LocatedNode> sibling = at->prev_sibling();
    while (sibling) {
      if (auto leaf = sibling->rightmost_leaf()) return leaf;
      sibling = sibling->prev_sibling();
    }
    if (!at->parent_) return std::nullopt;
    at = *at->parent_;
  }
  return std::nullopt;
}

// Descends along one path, relying on numbers that grow in document order and on a parent numbered
// before its children. The offset of the result is built up on the way down.
std::optional<LocatedNode> LocatedNode::find(Span span) const {
  LocatedNode at = *this;
  while (true) {
    if (at.span() == span) return at;
    // A target below the number of an inner node cannot lie inside it, and a node that is not
    // inner has nowhere further to go.
    if (!at.node_->is_inner() || span.number() < at.span().number()) return std::nullopt;
    LocatedChildren children = at.children();
    std::optional<LocatedNode> child = children.next();
    std::optional<LocatedNode> chosen;
    while (child) {
      std::optional<LocatedNode> next = children.next();
      // Moves on while the next sibling's number is not past the target, so the last child that
      // starts at or before it is chosen. With children numbered 15, 25 and 45, a target of 30
      // leads into the one at 25.
      if (next && span.number() >= next->span().number()) {
        child = std::move(next);
        continue;
      }
      chosen = std::move(child);
      break;
    }
    if (!chosen) return std::nullopt;
    at = std::move(*chosen);
  }
}

namespace {

// The tests run from most to least specific and the first match wins; nullopt leaves the
// identifier without a tag.
std::optional<HighlightTag> highlight_ident(const LocatedNode& node) {
  std::optional<LocatedNode> ident = node;
  // Rule 6 hands an identifier over to the one before its dot; a loop keeps long chains flat.
  while (ident) {
    const LocatedNode& at = *ident;
    std::optional<LocatedNode> next_leaf = at.next_leaf();
    // `next_leaf` skips trivia, so comparing offsets is what demands that the bracket touches the
    // name: `f(x)` is a call, `f (x)` is not.
    if (next_leaf && next_leaf->offset() == at.end()) {
      auto pk = next_leaf->parent_kind();
      if ((next_leaf->kind() == K::LeftParen && (pk == K::Args || pk == K::Params)) ||
          (next_leaf->kind() == K::LeftBracket && pk == K::ContentBlock)) {
        return HighlightTag::Function;
      }
    }
    if (at.kind() == K::MathIdent) return HighlightTag::Interpolation;
    // Climbs out of the whole field access, so that `b` in `#a.b` is judged by what stands before
    // `a`, which is the hash.
    const LocatedNode* ancestor = &at;
    while (ancestor->parent_kind() == K::FieldAccess) ancestor = ancestor->parent();
    std::optional<LocatedNode> prev_leaf = at.prev_leaf();
    if (ancestor->parent_kind() == K::ShowRule &&
        ((next_leaf && next_leaf->kind() == K::Colon) || (prev_leaf && prev_leaf->kind() == K::Colon))) {
      return HighlightTag::Function;
    }
    std::optional<LocatedNode> ancestor_prev = ancestor->prev_leaf();
    if (ancestor_prev && ancestor_prev->kind() == K::Hash) return HighlightTag::Interpolation;
    // An `Ident` behind a dot takes the answer of the name before it; after a `MathIdent`, for
    // instance, it becomes an interpolation too.
    if (prev_leaf && prev_leaf->kind() == K::Dot) {
      std::optional<LocatedNode> before_dot = prev_leaf->prev_leaf();
      if (before_dot && (before_dot->kind() == K::Ident || before_dot->kind() == K::MathIdent)) {
        ident = std::move(before_dot);
        continue;
      }
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// A hash takes the tag of the first leaf of the expression after it, so the hash in `#f(x)` is
// coloured like `f`. Other kinds of sibling leave it untagged.
std::optional<HighlightTag> highlight_hash(const LocatedNode& node) {
  std::optional<LocatedNode> next = node.next_sibling();
  if (!next) return std::nullopt;
  switch (next->kind()) {
    case K::Ident: case K::None: case K::Auto: case K::Bool: case K::Int: case K::Float:
    case K::Numeric: case K::Str: case K::CodeBlock: case K::ContentBlock: case K::Parenthesized:
    case K::Array: case K::Dict: case K::FieldAccess: case K::FuncCall: case K::LetBinding:
    case K::SetRule: case K::ShowRule: case K::Contextual: case K::Conditional: case K::WhileLoop:
    case K::ForLoop: case K::ModuleImport: case K::ModuleInclude: case K::LoopBreak:
    case K::LoopContinue: case K::FuncReturn: {
      std::optional<LocatedNode> leaf = next->leftmost_leaf();
      if (!leaf) return std::nullopt;
      return highlight_tag(*leaf);
    }
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<HighlightTag> highlight_tag(const LocatedNode& node) {
  if (node.node().is_error()) return HighlightTag::Invalid;
  auto parent = node.parent_kind();
  switch (node.kind()) {
    case K::LineComment:
    case K::BlockComment: return HighlightTag::Comment;
    case K::LeftBrace: case K::RightBrace: case K::LeftBracket: case K::RightBracket:
    case K::LeftParen: case K::RightParen: case K::Comma: case K::Semicolon: case K::Colon:
    case K::Dot: return HighlightTag::Punctuation;
    case K::Linebreak:
    case K::Escape:
    case K::Shorthand: return HighlightTag::Escape;
    case K::Strong: return HighlightTag::Bold;
    case K::Emph: return HighlightTag::Italic;
    case K::Link: return HighlightTag::Link;
    case K::Raw: return HighlightTag::Raw;
    case K::Label: return HighlightTag::Label;
    case K::Ref: return HighlightTag::Reference;
    case K::Heading: return HighlightTag::Heading;
    case K::ListMarker:
    case K::EnumMarker:
    case K::TermMarker: return HighlightTag::ListMarker;
    case K::Markup:
      // Of the markup children of a term item, the one directly before the colon is the term; the
      // description after the colon gets no tag.
      if (parent == K::TermItem && node.next_sibling_kind() == K::Colon) return HighlightTag::ListTerm;
      return std::nullopt;
    case K::Dollar: return HighlightTag::MathDelimiter;
    case K::MathAlignPoint:
    case K::Hat:
    case K::Prime:
    case K::Root: return HighlightTag::MathOperator;
    case K::Underscore:
      if (parent == K::MathAttach) return HighlightTag::MathOperator;
      return std::nullopt;
    case K::Slash: return parent == K::MathFrac ? HighlightTag::MathOperator : HighlightTag::Operator;
    case K::Star:
      // This star is a delimiter of strong text, which gets its tag as a whole from the `Strong`
      // node. The `Eq` of a heading is left out in the same way.
      if (parent == K::Strong) return std::nullopt;
      return HighlightTag::Operator;
    case K::Eq:
      if (parent == K::Heading) return std::nullopt;
      return HighlightTag::Operator;
    case K::Plus: case K::Minus: case K::EqEq: case K::ExclEq: case K::Lt: case K::LtEq:
    case K::Gt: case K::GtEq: case K::PlusEq: case K::HyphEq: case K::StarEq: case K::SlashEq:
    case K::Dots: case K::Arrow: return HighlightTag::Operator;
    case K::Bool: return HighlightTag::Keyword;
    case K::Int:
    case K::Float:
    case K::Numeric: return HighlightTag::Number;
    case K::Str: return HighlightTag::String;
    case K::Ident:
    case K::MathIdent: return highlight_ident(node);
    case K::Hash: return highlight_hash(node);
    case K::Error: return HighlightTag::Invalid;
    default:
      if (is_keyword(node.kind())) return HighlightTag::Keyword;
      return std::nullopt;
  }
}

}  // namespace zarvo::syntax
