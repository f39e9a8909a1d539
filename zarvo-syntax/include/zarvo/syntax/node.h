#pragma once
// The lossless syntax tree. Leaves hold the exact text of their token, inner nodes wrap runs
// of children, error nodes keep the text they cover together with the message. Reading the
// leaves and error nodes from left to right gives back every byte of the parsed text.
//
// A node is a small value: a leaf is held inline, inner and error nodes share a refcounted
// record that editing copies first when it is shared, so trees are freely shared between
// threads once built.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zarvo/syntax/kind.h"
#include "zarvo/syntax/span.h"
#include "zarvo/utils/arc.h"
#include "zarvo/utils/hash.h"
#include "zarvo/utils/str.h"

namespace zarvo::syntax {

struct SyntaxError {
  Span span;
  Str message;
  std::vector<Str> hints;
};

// Numbering failed: the range was too small for the subtree.
struct Unnumberable {};

struct SyntaxBranch;
struct SyntaxErrorNode;

class SyntaxNode {
 public:
  // The default node: an empty `Eof` leaf with the detached span. Typed views answer with it
  // when a child they look for is missing.
  SyntaxNode() noexcept = default;
  static SyntaxNode leaf(SyntaxKind kind, Str text) {
    SyntaxNode node;
    node.text_ = std::move(text);
    node.kind_ = kind;
    return node;
  }
  static SyntaxNode inner(SyntaxKind kind, std::vector<SyntaxNode> children);
  static SyntaxNode error(Str message, Str text);

  SyntaxNode(const SyntaxNode& other) noexcept;
  SyntaxNode(SyntaxNode&& other) noexcept
      : text_(std::move(other.text_)), data_(other.data_), kind_(other.kind_), form_(other.form_) {
    other.data_ = Span::kDetached;
    other.kind_ = SyntaxKind::Eof;
    other.form_ = Form::Leaf;
  }
  SyntaxNode& operator=(const SyntaxNode& other) noexcept;
  SyntaxNode& operator=(SyntaxNode&& other) noexcept;
  // Iterative: a deep tree does not recurse once per level. Leaves, and the nodes the parser
  // has moved out of, hold no record.
  ~SyntaxNode() {
    if (form_ != Form::Leaf) release();
  }

  SyntaxKind kind() const { return kind_; }
  bool is_leaf() const { return form_ == Form::Leaf; }
  bool is_inner() const { return form_ == Form::Inner; }
  bool is_error() const { return form_ == Form::Error; }
  bool is_empty() const { return len() == 0; }
  std::size_t len() const;
  Span span() const;
  // A leaf's or error node's text; empty for an inner node.
  std::string_view text() const;
  std::span<const SyntaxNode> children() const;
  bool erroneous() const;
  std::size_t descendants() const;
  // Upper end of the span-number range the subtree was numbered over (0 before numbering).
  std::uint64_t upper() const;
  // The error of an error node, else nullptr.
  const SyntaxError* error_info() const;

  // The whole text the subtree covers.
  std::string full_text() const;
  // The errors of the subtree, left to right.
  std::vector<SyntaxError> errors() const;

  // Editing, while a tree is being built.
  void set_kind(SyntaxKind kind);
  void turn_into_error(Str message);
  void mark_unexpected();
  void mark_expected(std::string_view what);
  void add_hint(Str hint);
  std::span<SyntaxNode> children_for_edit();
  // Gives every node of the subtree one span.
  void synthesize(Span span);
  // Numbers the subtree's spans over [low, high) of file `id`.
  std::expected<void, Unnumberable> numberize(FileId id, std::uint64_t low, std::uint64_t high);
  // Numbers this node as numberize does, but not below its children: child i is to be numbered
  // over [bounds[i], bounds[i + 1]), which gives it the numbers numberize gives it. (A leaf or
  // an error node is numbered whole, and `bounds` is left empty.)
  std::expected<void, Unnumberable> numberize_top(FileId id, std::uint64_t low, std::uint64_t high,
                                                  std::vector<std::uint64_t>& bounds);

  // Feeds the subtree, spans included, into a hasher. An inner node enters by the digest of
  // its record, computed once and kept there, so hashing a subtree again is constant work.
  void hash(Hasher& hasher) const;

 private:
  enum class Form : std::uint8_t { Leaf, Inner, Error };
  friend struct SyntaxBranch;

  SyntaxBranch& branch_mut();
  const SyntaxBranch& branch() const;
  template <class Child>
  std::expected<void, Unnumberable> number_branch(FileId id, std::uint64_t lo, std::uint64_t hi, Child&& child);
  Hash128 branch_digest() const;
  SyntaxErrorNode& error_mut();
  const SyntaxErrorNode& error_node() const;
  void release() noexcept;
  void retain() const noexcept;

  Str text_;                 // leaf text
  std::uint64_t data_ = Span::kDetached;  // leaf: span; inner and error: the shared record
  SyntaxKind kind_ = SyntaxKind::Eof;
  Form form_ = Form::Leaf;
};

struct SyntaxBranch {
  std::vector<SyntaxNode> children;
  std::size_t len = 0;
  std::size_t descendants = 1;
  Span span;
  std::uint64_t upper = 0;
  bool erroneous = false;
  // Of the fields above and the children (the node's own kind is not in it: nodes that share
  // the record may differ in kind). Editing forgets it.
  mutable HashCell digest;
};

struct SyntaxErrorNode {
  Str text;
  SyntaxError error;
};

// The readers below run for every node the parser builds and the evaluator visits: inline.
inline const SyntaxBranch& SyntaxNode::branch() const {
  return Arc<SyntaxBranch>::peek_opaque(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(data_)));
}
inline const SyntaxErrorNode& SyntaxNode::error_node() const {
  return Arc<SyntaxErrorNode>::peek_opaque(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(data_)));
}

inline std::size_t SyntaxNode::len() const {
  switch (form_) {
    case Form::Leaf: return text_.size();
    case Form::Inner: return branch().len;
    case Form::Error: return error_node().text.size();
  }
  return 0;
}

inline Span SyntaxNode::span() const {
  switch (form_) {
    case Form::Leaf: return Span::from_raw(data_);
    case Form::Inner: return branch().span;
    case Form::Error: return error_node().error.span;
  }
  return Span::detached();
}

inline std::span<const SyntaxNode> SyntaxNode::children() const {
  if (form_ != Form::Inner) return {};
  return branch().children;
}

inline bool SyntaxNode::erroneous() const {
  switch (form_) {
    case Form::Leaf: return false;
    case Form::Inner: return branch().erroneous;
    case Form::Error: return true;
  }
  return false;
}

inline std::size_t SyntaxNode::descendants() const { return form_ == Form::Inner ? branch().descendants : 1; }

// The names other parts of the engine use for the same operations.
inline std::vector<SyntaxError> syntax_node_errors(const SyntaxNode& node) { return node.errors(); }
inline std::span<const SyntaxNode> syntax_node_children(const SyntaxNode& node) { return node.children(); }
inline std::string_view syntax_node_text(const SyntaxNode& node) { return node.text(); }
inline void syntax_node_synthesize(SyntaxNode& node, Span span) { node.synthesize(span); }
inline void syntax_node_hash(const SyntaxNode& node, Hasher& hasher) { node.hash(hasher); }

}  // namespace zarvo::syntax
