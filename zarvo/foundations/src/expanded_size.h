#pragma once

// The walk behind the expanded sizes of content and values: a node's size is 1 plus its
// children's, shared children counted as often as they occur, each node's size cached once
// computed. Children come before parents on an explicit stack, without recursion: values and
// content nest as deep as a loop makes them.

#include <cstdint>
#include <limits>
#include <vector>

namespace zarvo::detail {

inline std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  return b > kMax - a ? kMax : a + b;
}

// `known(node)` gives the cached size or 0, `each_child(node, f)` calls f on every child and
// `store(node, size)` caches a size.
template <class Node, class Known, class EachChild, class Store>
std::uint64_t expanded_size(const Node& root, Known&& known, EachChild&& each_child, Store&& store) {
  if (const std::uint64_t n = known(root)) return n;
  // Content and values are mostly built from pieces whose sizes are already known (each was
  // checked when made), or from pieces made of such pieces (a formula's body inside its
  // equation): one pass over the children, and over a child's own children where its size is
  // not known yet, with no stack to allocate.
  const auto sum_of_known_children = [&](const Node& node) -> std::uint64_t {
    std::uint64_t sum = 1;
    bool children_known = true;
    each_child(node, [&](const Node& child) {
      const std::uint64_t n = known(child);
      if (n == 0) children_known = false;
      sum = add_saturating(sum, n);
    });
    return children_known ? sum : 0;
  };
  std::uint64_t sum = 1;
  bool children_known = true;
  each_child(root, [&](const Node& child) {
    std::uint64_t n = known(child);
    if (n == 0 && children_known) {
      n = sum_of_known_children(child);
      if (n != 0) {
        store(child, n);
        n = known(child);
      }
    }
    if (n == 0) children_known = false;
    sum = add_saturating(sum, n);
  });
  if (children_known) {
    store(root, sum);
    return known(root);
  }
  struct Frame {
    const Node* node;
    bool children_pushed;
  };
  std::vector<Frame> stack{{&root, false}};
  while (!stack.empty()) {
    const Frame top = stack.back();
    if (known(*top.node) != 0) {
      stack.pop_back();
    } else if (!top.children_pushed) {
      stack.back().children_pushed = true;
      each_child(*top.node, [&](const Node& child) {
        if (known(child) == 0) stack.push_back({&child, false});
      });
    } else {
      std::uint64_t total = 1;
      each_child(*top.node, [&](const Node& child) { total = add_saturating(total, known(child)); });
      store(*top.node, total);
      stack.pop_back();
    }
  }
  return known(root);
}

}  // namespace zarvo::detail
