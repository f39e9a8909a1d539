/*
 * Writes syntax trees as text for debugging, either as an indented list with one node and its byte
 * range per line, or as one bracketed expression. Both walks keep an explicit stack instead of
 * recursing, so a deeply nested tree does not use up the call stack. Children are pushed in
 * reverse so that they come off the stack in source order.
 */
#include "zarvo/syntax/debug.h"

#include <cstdio>
#include <vector>

namespace zarvo::syntax {

std::string debug_quote(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // Other control characters become a two-digit hex escape, so 0x01 is written as \x01.
        // Bytes from 0x80 up are copied unchanged, which keeps UTF-8 text readable.
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02X", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string debug_tree(const SyntaxNode& root) {
  std::string out;
  struct Item {
    const SyntaxNode* node;
    std::size_t depth;
    std::size_t offset;
  };
  std::vector<Item> stack{{&root, 0, 0}};
  while (!stack.empty()) {
    Item item = stack.back();
    stack.pop_back();
    const SyntaxNode& node = *item.node;
    // Indentation stops growing deep down, so that output stays linear in the tree's size.
    constexpr std::size_t kMaxIndent = 40;
    if (item.depth <= kMaxIndent) {
      out.append(2 * item.depth, ' ');
    } else {
      out.append(2 * kMaxIndent, ' ');
      out += "[" + std::to_string(item.depth) + "] ";
    }
    out += syntax_kind_debug_name(node.kind());
    out += ' ';
    out += std::to_string(item.offset);
    out += "..";
    out += std::to_string(item.offset + node.len());
    if (const SyntaxError* error = node.error_info()) {
      out += ' ';
      out += debug_quote(error->message.view());
      for (const Str& hint : error->hints) {
        out += " hint: ";
        out += debug_quote(hint.view());
      }
      out += ' ';
      out += debug_quote(node.text());
    } else if (node.is_leaf()) {
      out += ' ';
      out += debug_quote(node.text());
    }
    out += '\n';
    auto children = node.children();
    // Child offsets are derived backwards from the parent's end. A node at 10 with children of
    // length 2 and 3 ends at 15, so the last child starts at 12 and the first at 10.
    std::size_t end = item.offset + node.len();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      end -= it->len();
      stack.push_back({&*it, item.depth + 1, end});
    }
  }
  return out;
}

std::string debug_sexpr(const SyntaxNode& root) {
  std::string out;
  // Entries are nodes to write, or null for the closing bracket of an inner node.
  std::vector<const SyntaxNode*> stack{&root};
  bool first = true;
  while (!stack.empty()) {
    const SyntaxNode* node = stack.back();
    stack.pop_back();
    if (!node) {
      out += ']';
      first = false;
      continue;
    }
    if (!first) out += ' ';
    first = false;
    if (const SyntaxError* error = node->error_info()) {
      out += "Error(" + debug_quote(error->message.view()) + ", " + debug_quote(node->text()) + ")";
      // An error is written with its message and text only; its children are not visited.
      continue;
    }
    out += syntax_kind_debug_name(node->kind());
    if (node->is_leaf()) {
      out += "(" + debug_quote(node->text()) + ")";
      continue;
    }
    out += '[';
    // Suppresses the space directly after the bracket. The null entry goes below the children, so
    // it is popped once all of them and their descendants are written.
    first = true;
    stack.push_back(nullptr);
    auto children = node->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(&*it);
  }
  return out;
}

}  // namespace zarvo::syntax
