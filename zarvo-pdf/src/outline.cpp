// The bookmarks: bookmarked headings nested by level, numbered in pre-order so that every
// subtree takes a contiguous run of object numbers.

#include <algorithm>

#include "context.h"

namespace zarvo::pdf {

namespace {

struct HeadingNode {
  const PdfHeading* heading;
  std::vector<HeadingNode> children;
};

std::int32_t node_len(const HeadingNode& n) {
  std::int32_t len = 1;
  for (const HeadingNode& c : n.children) len += node_len(c);
  return len;
}

std::string trim(std::string_view s) {
  const auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// Nesting is bounded by the heading levels; the writer walks it with an explicit depth limit
// so that no document can exhaust the stack.
constexpr std::size_t kMaxDepth = 256;

Ref write_item(PdfContext& ctx, const HeadingNode& node, Ref parent, std::optional<Ref> prev, bool last) {
  const Ref k = ctx.next_ref();
  const std::int32_t s = node_len(node);
  {
    Dict d = ctx.pdf.indirect_dict(k);
    d.pair_ref("Parent", parent);
    if (!last) d.pair_ref("Next", Ref{k.num + s});
    if (prev) d.pair_ref("Prev", *prev);
    if (!node.children.empty()) {
      d.pair_ref("First", Ref{k.num + 1});
      d.pair_ref("Last", Ref{k.num + s - node_len(node.children.back())});
      d.pair_i32("Count", -static_cast<std::int32_t>(node.children.size()));
    }
    d.insert("Title").text(trim(node.heading->title.view()));
    if (node.heading->location) {
      const Position pos = ctx.position_of(*node.heading->location);
      if (pos.page >= 1 && pos.page <= ctx.pages.size()) ctx.write_xyz(d.insert("Dest"), pos);
    }
    ctx.pdf.finish_dict(d);
  }
  std::optional<Ref> prev_child;
  for (std::size_t i = 0; i < node.children.size(); ++i) {
    prev_child = write_item(ctx, node.children[i], k, prev_child, i + 1 == node.children.size());
  }
  return k;
}

}  // namespace

std::optional<Ref> write_outline(PdfContext& ctx) {
  std::vector<HeadingNode> tree;
  // The shallowest level skipped since the last bookmarked heading; 0: none (levels start at 1).
  std::uint64_t last_skipped = 0;
  for (const PdfHeading& h : ctx.headings) {
    if (!h.bookmarked) {
      if (last_skipped == 0 || h.level < last_skipped) last_skipped = std::max<std::uint64_t>(h.level, 1);
      continue;
    }
    std::vector<HeadingNode>* list = &tree;
    std::size_t depth = 0;
    while (!list->empty() && depth < kMaxDepth) {
      const HeadingNode& back = list->back();
      const std::uint64_t level = back.heading->level;
      if ((last_skipped != 0 && level >= last_skipped) || level >= h.level) break;
      list = &list->back().children;
      ++depth;
    }
    list->push_back(HeadingNode{&h, {}});
    last_skipped = 0;
  }
  if (tree.empty()) return std::nullopt;

  const Ref root = ctx.next_ref();
  std::optional<Ref> prev;
  for (std::size_t i = 0; i < tree.size(); ++i) prev = write_item(ctx, tree[i], root, prev, i + 1 == tree.size());
  Dict d = ctx.pdf.indirect_dict(root);
  d.pair_name("Type", "Outlines");
  d.pair_ref("First", Ref{root.num + 1});
  d.pair_ref("Last", *prev);
  d.pair_i32("Count", static_cast<std::int32_t>(tree.size()));
  ctx.pdf.finish_dict(d);
  return root;
}

}  // namespace zarvo::pdf
