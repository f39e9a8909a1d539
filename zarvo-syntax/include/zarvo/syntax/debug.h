#pragma once
// Text forms of a tree for tools, tests and review.
#include <string>

#include "zarvo/syntax/node.h"

namespace zarvo::syntax {

// One node a line, indented by depth: kind, byte range, and for leaves the text, for error
// nodes the message (and hints) and the text. Texts are written as quoted, escaped strings.
std::string debug_tree(const SyntaxNode& root);

// A compact one-line form: `Kind("text")` for leaves, `Kind[child child]` for inner nodes and
// `Error("message", "text")` for error nodes.
std::string debug_sexpr(const SyntaxNode& root);

// A text quoted and escaped for these forms.
std::string debug_quote(std::string_view text);

}  // namespace zarvo::syntax
