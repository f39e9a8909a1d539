/*
 * Builds, edits, numbers and hashes the nodes of a syntax tree. A node's 64-bit `data_` means
 * different things by form: a raw span for a leaf, and an owned reference to a shared record for
 * an inner or error node. Whoever changes `form_` or `data_` must therefore keep the two in step
 * and account for the reference. Edits go through `branch_mut` and `error_mut`, which make the
 * record exclusive before changing it. Whole-tree work runs on explicit stacks instead of
 * recursion, and digests are cached per branch until the next edit.
 */
#include "zarvo/syntax/node.h"

#include <cstdio>
#include <cstdlib>
#include <tuple>

#include "zarvo/utils/arc.h"

namespace zarvo::syntax {
namespace {

using BranchArc = Arc<SyntaxBranch>;
using ErrorArc = Arc<SyntaxErrorNode>;

// Valid only while `form_` is Inner or Error; the `data_` of a leaf is a span and must not be
// turned into a pointer.
void* to_ptr(std::uint64_t data) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(data)); }
std::uint64_t from_ptr(void* p) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)); }

[[noreturn]] void fault(const char* message) {
  std::fputs(message, stderr);
  std::fputc('\n', stderr);
  std::abort();
}

}  // namespace

// ---- construction and lifetime ------------------------------------------------------------

SyntaxNode SyntaxNode::inner(SyntaxKind kind, std::vector<SyntaxNode> children) {
  // The totals are cached in the branch, so they are taken before the children are moved away.
  // `descendants` starts at 1 because a node counts itself: a parent of two leaves has 3.
  std::size_t len = 0, descendants = 1;
  bool erroneous = false;
  for (const SyntaxNode& child : children) {
    len += child.len();
    descendants += child.descendants();
    erroneous = erroneous || child.erroneous();
  }
  BranchArc arc = BranchArc::make();
  SyntaxBranch& b = *arc.get_mut();
  b.children = std::move(children);
  b.len = len;
  b.descendants = descendants;
  b.erroneous = erroneous;
  SyntaxNode node;
  node.kind_ = kind;
  node.form_ = Form::Inner;
  // `into_opaque` passes the reference on to `data_`, so the node now owns it and has to give it
  // back in `release`.
  node.data_ = from_ptr(std::move(arc).into_opaque());
  return node;
}

SyntaxNode SyntaxNode::error(Str message, Str text) {
  ErrorArc arc = ErrorArc::make();
  SyntaxErrorNode& e = *arc.get_mut();
  e.text = std::move(text);
  e.error.message = std::move(message);
  SyntaxNode node;
  node.kind_ = SyntaxKind::Error;
  node.form_ = Form::Error;
  node.data_ = from_ptr(std::move(arc).into_opaque());
  return node;
}

// Adds the reference that a copied `data_` stands for. Leaves own no record, so there is nothing
// to count.
void SyntaxNode::retain() const noexcept {
  if (form_ == Form::Inner) BranchArc::retain_opaque(to_ptr(data_));
  if (form_ == Form::Error) ErrorArc::retain_opaque(to_ptr(data_));
}

SyntaxNode::SyntaxNode(const SyntaxNode& other) noexcept
    : text_(other.text_), data_(other.data_), kind_(other.kind_), form_(other.form_) {
  retain();
}

SyntaxNode& SyntaxNode::operator=(const SyntaxNode& other) noexcept {
  if (this != &other) {
    // Copying first takes a reference of its own, so `other` may be a node inside the tree that
    // this assignment drops.
    SyntaxNode copy(other);
    *this = std::move(copy);
  }
  return *this;
}

SyntaxNode& SyntaxNode::operator=(SyntaxNode&& other) noexcept {
  if (this != &other) {
    // Keep the old value alive until the new one is in place: `other` may live inside it.
    SyntaxNode old;
    old.text_ = std::move(text_);
    old.data_ = data_;
    old.kind_ = kind_;
    old.form_ = form_;
    text_ = std::move(other.text_);
    data_ = other.data_;
    kind_ = other.kind_;
    form_ = other.form_;
    // The reference has moved to this node, so `other` becomes a detached leaf; otherwise both
    // would give the same reference back.
    other.data_ = Span::kDetached;
    other.kind_ = SyntaxKind::Eof;
    other.form_ = Form::Leaf;
  }
  return *this;
}

void SyntaxNode::release() noexcept {
  const Form form = form_;
  void* record = to_ptr(data_);
  // The node becomes a detached leaf before the record is dropped, so a second call finds nothing
  // to release.
  form_ = Form::Leaf;
  data_ = Span::kDetached;
  if (form == Form::Error) {
    ErrorArc::from_opaque(record);  // drops the reference
    return;
  }
  if (form != Form::Inner) return;
  BranchArc arc = BranchArc::from_opaque(record);
  SyntaxBranch* b = arc.get_mut();
  if (!b || b->children.empty()) return;
  // Last owner: take the subtree apart with a work list instead of recursing, so that no
  // depth of nesting can exhaust the stack.
  std::vector<SyntaxNode> work = std::move(b->children);
  while (!work.empty()) {
    SyntaxNode node = std::move(work.back());
    work.pop_back();
    // Leaves and error nodes have no children, so they can go out of scope here without adding
    // work.
    if (node.form_ != Form::Inner) continue;
    BranchArc child = BranchArc::from_opaque(to_ptr(node.data_));
    // `child` has taken over the reference, so `node` must stop claiming it before its own
    // lifetime ends.
    node.form_ = Form::Leaf;
    node.data_ = Span::kDetached;
    // A branch that others still share gives no mutable access; its children are left alone and
    // just this one reference is dropped.
    if (SyntaxBranch* cb = child.get_mut()) {
      for (SyntaxNode& grandchild : cb->children) work.push_back(std::move(grandchild));
      cb->children.clear();
    }
  }
}


// Gives exclusive access to the branch. `make_mut` may hand back a different record when this one
// is shared, which is why `data_` is written again afterwards. The cached `len`, `descendants` and
// `erroneous` are not recomputed, so an edit that changes them has to update them itself.
SyntaxBranch& SyntaxNode::branch_mut() {
  BranchArc arc = BranchArc::from_opaque(to_ptr(data_));
  SyntaxBranch& b = arc.make_mut();
  data_ = from_ptr(std::move(arc).into_opaque());
  // Every edit of the branch or of a child's node comes through here.
  b.digest.reset();
  return b;
}

SyntaxErrorNode& SyntaxNode::error_mut() {
  ErrorArc arc = ErrorArc::from_opaque(to_ptr(data_));
  SyntaxErrorNode& e = arc.make_mut();
  data_ = from_ptr(std::move(arc).into_opaque());
  return e;
}

// ---- reading ------------------------------------------------------------------------------


std::string_view SyntaxNode::text() const {
  switch (form_) {
    case Form::Leaf: return text_.view();
    case Form::Inner: return {};
    case Form::Error: return error_node().text.view();
  }
  return {};
}



std::uint64_t SyntaxNode::upper() const { return form_ == Form::Inner ? branch().upper : 0; }

const SyntaxError* SyntaxNode::error_info() const {
  return form_ == Form::Error ? &error_node().error : nullptr;
}

// Joins the text of the leaves and error nodes in document order; children go on the stack in
// reverse so that the first one is popped first.
std::string SyntaxNode::full_text() const {
  std::string out;
  out.reserve(len());
  std::vector<const SyntaxNode*> stack{this};
  while (!stack.empty()) {
    const SyntaxNode* node = stack.back();
    stack.pop_back();
    if (node->form_ == Form::Inner) {
      auto children = node->children();
      for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(&*it);
    } else {
      out += node->text();
    }
  }
  return out;
}

std::vector<SyntaxError> SyntaxNode::errors() const {
  std::vector<SyntaxError> out;
  // `erroneous` covers the whole subtree, so clean trees return at once and the loop below enters
  // just those branches that hold an error.
  if (!erroneous()) return out;
  std::vector<const SyntaxNode*> stack{this};
  while (!stack.empty()) {
    const SyntaxNode* node = stack.back();
    stack.pop_back();
    if (node->form_ == Form::Error) {
      out.push_back(node->error_node().error);
    } else if (node->form_ == Form::Inner) {
      auto children = node->children();
      for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (it->erroneous()) stack.push_back(&*it);
      }
    }
  }
  return out;
}

// ---- editing ------------------------------------------------------------------------------

void SyntaxNode::set_kind(SyntaxKind kind) {
  // An error node's `data_` points to an error record, and a new kind would no longer match that
  // form.
  if (form_ == Form::Error) fault("cannot convert error");
  kind_ = kind;
}

void SyntaxNode::turn_into_error(Str message) {
  // A node that already is an error keeps its first message.
  if (kind_ == SyntaxKind::Error) return;
  // The text is gathered before the assignment replaces the node, so the error covers the same
  // source text as the subtree did.
  std::string text = full_text();
  *this = error(std::move(message), Str(text));
}

void SyntaxNode::mark_unexpected() {
  std::string message = "unexpected ";
  message += syntax_kind_name(kind_);
  turn_into_error(Str(message));
}

void SyntaxNode::mark_expected(std::string_view what) {
  // Kind and text are saved first, because `turn_into_error` overwrites both and the hint still
  // needs them.
  const SyntaxKind kind = kind_;
  std::string text(this->text());
  std::string message = "expected ";
  message += what;
  message += ", found ";
  message += syntax_kind_name(kind);
  turn_into_error(Str(message));
  if (is_keyword(kind) && (what == "identifier" || what == "pattern")) {
    add_hint(Str("keyword `" + text + "` is not allowed as an identifier; try `" + text + "_` instead"));
  }
}

void SyntaxNode::add_hint(Str hint) {
  if (form_ != Form::Error) return;
  error_mut().error.hints.push_back(std::move(hint));
}

// Unshares the branch and drops its digest even if the caller changes nothing. Nodes without
// children give an empty span.
std::span<SyntaxNode> SyntaxNode::children_for_edit() {
  if (form_ != Form::Inner) return {};
  return branch_mut().children;
}

// Gives every node of the subtree the same span. Leaves store it in `data_`, the other forms in
// their record.
void SyntaxNode::synthesize(Span span) {
  std::vector<SyntaxNode*> stack{this};
  while (!stack.empty()) {
    SyntaxNode* node = stack.back();
    stack.pop_back();
    switch (node->form_) {
      case Form::Leaf: node->data_ = span.raw(); break;
      case Form::Error: node->error_mut().error.span = span; break;
      case Form::Inner: {
        SyntaxBranch& b = node->branch_mut();
        b.span = span;
        for (SyntaxNode& child : b.children) stack.push_back(&child);
        break;
      }
    }
  }
}

// Numbers an inner node itself and gives each child its range: `child(node, start, end)` for
// every child, last to first. Each child takes `descendants * stride` numbers after the node's
// own stride, so the ranges are laid out from the end of the last one backwards.
template <class Child>
std::expected<void, Unnumberable> SyntaxNode::number_branch(FileId id, std::uint64_t lo, std::uint64_t hi,
                                                            Child&& child) {
  SyntaxBranch& b = branch_mut();
  const std::uint64_t space = hi - lo;
  const std::uint64_t d = b.descendants;
  // Aims to use half of the range and leave the rest free behind the last child. With a range of 0
  // to 100 and 5 descendants the stride is 10: the node gets 5, its children share 10 to 50. If
  // that rounds to zero, the full range is used: 7 numbers for 5 nodes give a stride of 1, while 3
  // numbers fail.
  std::uint64_t stride = space / (2 * d);
  if (stride == 0) stride = space / d;
  if (stride == 0) return std::unexpected(Unnumberable{});
  // The middle of the node's own stride, which lies below the ranges of all its children, so a
  // parent is numbered before them.
  auto span = Span::from_number(id, lo + stride / 2);
  if (!span) return std::unexpected(Unnumberable{});
  b.span = *span;
  b.upper = hi;
  std::uint64_t end = lo + stride;
  for (const SyntaxNode& c : b.children) end += c.descendants() * stride;
  for (auto it = b.children.rbegin(); it != b.children.rend(); ++it) {
    const std::uint64_t start = end - it->descendants() * stride;
    if (auto numbered = child(*it, start, end); !numbered) return numbered;
    end = start;
  }
  return {};
}

// Numbers the subtree inside the range from `low` up to but not including `high`. A failure stops
// the walk without undoing it: nodes reached before keep their new numbers.
std::expected<void, Unnumberable> SyntaxNode::numberize(FileId id, std::uint64_t low, std::uint64_t high) {
  // A node without children takes the middle of its range, with no stack to allocate.
  const auto number_one = [&](SyntaxNode& node, std::uint64_t lo, std::uint64_t hi) -> std::expected<void, Unnumberable> {
    auto span = Span::from_number(id, lo + (hi - lo) / 2);
    if (!span) return std::unexpected(Unnumberable{});
    if (node.form_ == Form::Leaf) {
      node.data_ = span->raw();
    } else {
      node.error_mut().error.span = *span;
    }
    return {};
  };
  if (low >= high) return std::unexpected(Unnumberable{});
  if (form_ != Form::Inner) return number_one(*this, low, high);
  std::vector<std::tuple<SyntaxNode*, std::uint64_t, std::uint64_t>> stack{{this, low, high}};
  while (!stack.empty()) {
    // Taken out by value, since the lambda below pushes onto the same stack and may move its
    // storage.
    auto [node, lo, hi] = stack.back();
    stack.pop_back();
    if (lo >= hi) return std::unexpected(Unnumberable{});
    if (node->form_ != Form::Inner) {
      if (auto numbered = number_one(*node, lo, hi); !numbered) return numbered;
      continue;
    }
    // Children go on the stack in reverse so that they are numbered front to back; the
    // ranges are fixed up front, so the order only matters for which failure comes first.
    // A leaf takes its number here rather than through the stack: most nodes are leaves.
    auto numbered = node->number_branch(
        id, lo, hi, [&](SyntaxNode& child, std::uint64_t start, std::uint64_t end) -> std::expected<void, Unnumberable> {
          if (child.form_ == Form::Leaf) {
            // The same number the stack would give it: the middle of its range.
            auto leaf_span = Span::from_number(id, start + (end - start) / 2);
            if (!leaf_span) return std::unexpected(Unnumberable{});
            child.data_ = leaf_span->raw();
          } else {
            stack.emplace_back(&child, start, end);
          }
          return {};
        });
    if (!numbered) return numbered;
  }
  return {};
}

// Numbers the node itself and just records the ranges of its children: child k gets `bounds[k]` to
// `bounds[k + 1]`. In a range of 0 to 100, children with 1 and 3 descendants yield 10, 20, 50. A
// node that is not inner is numbered completely and leaves `bounds` empty.
std::expected<void, Unnumberable> SyntaxNode::numberize_top(FileId id, std::uint64_t low, std::uint64_t high,
                                                            std::vector<std::uint64_t>& bounds) {
  bounds.clear();
  if (form_ != Form::Inner) return numberize(id, low, high);
  if (low >= high) return std::unexpected(Unnumberable{});
  const std::size_t count = branch().children.size();
  bounds.assign(count + 1, 0);
  std::size_t i = count;
  return number_branch(id, low, high, [&](SyntaxNode&, std::uint64_t start, std::uint64_t end) -> std::expected<void, Unnumberable> {
    // Filled from the back because `number_branch` visits the last child first. Neighbours share
    // an edge, so inner entries are written twice with the same value.
    bounds[i] = end;
    bounds[--i] = start;
    return {};
  });
}

namespace {

void hash_leaf(Hasher& hasher, SyntaxKind kind, std::string_view text, std::uint64_t span) {
  // The leading number tells the forms apart: 0 for a leaf, 1 for an inner node, 2 for an error.
  hasher.write_size(0);
  hasher.write_u8(static_cast<std::uint8_t>(kind));
  hasher.write_str(text);
  hasher.write_u64(span);
}

void hash_error(Hasher& hasher, const SyntaxError& error, std::string_view text) {
  hasher.write_size(2);
  hasher.write_str(text);
  hasher.write_u64(error.span.raw());
  hasher.write_str(error.message.view());
  // The count goes in front of the hints, so the hasher sees where the list ends.
  hasher.write_size(error.hints.size());
  for (const Str& hint : error.hints) hasher.write_str(hint.view());
}

}  // namespace

// Computes the digest of a branch and stores one in each branch finished on the way, so a later
// call after a small edit redoes just the branches whose digest was reset. Spans are part of the
// input, so numbering a tree anew changes its digest.
Hash128 SyntaxNode::branch_digest() const {
  const SyntaxBranch& top = branch();
  if (auto known = top.digest.get()) return *known;
  // Children before parents, with a work list rather than recursion: a parent's hasher stays
  // open on the list while the digests of its inner children are made.
  struct Open {
    const SyntaxBranch* branch;
    std::size_t next;
    Hasher hasher;
  };
  std::vector<Open> open;
  auto start = [&open](const SyntaxBranch& b) {
    Hasher h;
    h.write_size(b.len);
    h.write_u64(b.span.raw());
    h.write_size(b.descendants);
    h.write_u8(b.erroneous ? 1 : 0);
    h.write_u64(b.upper);
    h.write_size(b.children.size());
    open.push_back(Open{&b, 0, h});
  };
  start(top);
  Hash128 digest;
  while (!open.empty()) {
    Open& o = open.back();
    if (o.next == o.branch->children.size()) {
      digest = o.hasher.finish();
      o.branch->digest.set(digest);
      open.pop_back();
      // The parent has already written the form and kind of this child, so the digest completes
      // that entry before the next child is read.
      if (!open.empty()) open.back().hasher.write_u128(digest);
      continue;
    }
    // `next` advances before a child branch is opened, so the parent resumes at the following
    // child once that branch is done.
    const SyntaxNode& child = o.branch->children[o.next++];
    switch (child.form_) {
      case Form::Leaf: hash_leaf(o.hasher, child.kind_, child.text_.view(), child.data_); break;
      case Form::Error: hash_error(o.hasher, child.error_node().error, child.error_node().text.view()); break;
      case Form::Inner: {
        o.hasher.write_size(1);
        o.hasher.write_u8(static_cast<std::uint8_t>(child.kind_));
        const SyntaxBranch& b = child.branch();
        if (auto known = b.digest.get()) {
          o.hasher.write_u128(*known);
        } else {
          start(b);  // `o` is not used past this point: the list may have moved
        }
        break;
      }
    }
  }
  return digest;
}

// Feeds the hasher the same sequence that `branch_digest` uses for a child of that form, so the
// two must be changed together.
void SyntaxNode::hash(Hasher& hasher) const {
  switch (form_) {
    case Form::Leaf: hash_leaf(hasher, kind_, text_.view(), data_); break;
    case Form::Error: hash_error(hasher, error_node().error, error_node().text.view()); break;
    case Form::Inner:
      hasher.write_size(1);
      hasher.write_u8(static_cast<std::uint8_t>(kind_));
      hasher.write_u128(branch_digest());
      break;
  }
}

}  // namespace zarvo::syntax
