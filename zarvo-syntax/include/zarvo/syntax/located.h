#pragma once
// A node together with its parent, its index among the parent's children and its byte offset
// in the text: what navigation over a tree and highlighting need. Located nodes are made on
// demand while walking down from a root and belong to the thread that made them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "zarvo/syntax/node.h"

namespace zarvo::syntax {

enum class HighlightTag : std::uint8_t {
  Comment, Punctuation, Escape, Bold, Italic, Link, Raw, Label, Reference, Heading, ListMarker,
  ListTerm, MathDelimiter, MathOperator, Keyword, Operator, Number, String, Function,
  Interpolation, Invalid,
};
inline constexpr int kHighlightTagCount = 21;
// The scope name a highlighting theme styles the category under.
std::string_view highlight_tag_scope(HighlightTag tag);

class LocatedChildren;

class LocatedNode {
 public:
  // The root of a tree: no parent, index 0, offset 0. The tree must outlive the located node.
  static LocatedNode root(const SyntaxNode& node) { return LocatedNode(node, nullptr, 0, 0); }

  const SyntaxNode& node() const { return *node_; }
  SyntaxKind kind() const { return node_->kind(); }
  Span span() const { return node_->span(); }
  std::string_view text() const { return node_->text(); }
  std::size_t len() const { return node_->len(); }
  std::size_t offset() const { return offset_; }
  std::size_t end() const { return offset_ + node_->len(); }
  std::size_t index() const { return index_; }
  const LocatedNode* parent() const { return parent_.get(); }
  std::optional<SyntaxKind> parent_kind() const;

  LocatedChildren children() const;
  std::optional<LocatedNode> next_sibling() const;
  std::optional<LocatedNode> prev_sibling() const;
  std::optional<SyntaxKind> next_sibling_kind() const;
  std::optional<LocatedNode> leftmost_leaf() const;
  std::optional<LocatedNode> rightmost_leaf() const;
  std::optional<LocatedNode> next_leaf() const;
  std::optional<LocatedNode> prev_leaf() const;
  // The node in this subtree whose span equals `span`, found through the span numbering.
  std::optional<LocatedNode> find(Span span) const;

 private:
  friend class LocatedChildren;
  LocatedNode(const SyntaxNode& node, std::shared_ptr<const LocatedNode> parent, std::size_t index,
              std::size_t offset)
      : node_(&node), parent_(std::move(parent)), index_(index), offset_(offset) {}

  const SyntaxNode* node_;
  std::shared_ptr<const LocatedNode> parent_;
  std::size_t index_;
  std::size_t offset_;
};

// The children of a located node, from the front or from the back.
class LocatedChildren {
 public:
  std::optional<LocatedNode> next();
  std::optional<LocatedNode> next_back();

 private:
  friend class LocatedNode;
  explicit LocatedChildren(const LocatedNode& parent);
  std::shared_ptr<const LocatedNode> parent_;
  std::size_t front_ = 0, back_ = 0;
  std::size_t front_offset_ = 0, back_offset_ = 0;
};

std::optional<HighlightTag> highlight_tag(const LocatedNode& node);

}  // namespace zarvo::syntax
