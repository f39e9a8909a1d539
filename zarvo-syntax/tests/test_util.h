#pragma once
// Helpers shared by the syntax tests: compact forms of trees, tokens and errors.
#include <string>
#include <string_view>
#include <vector>

#include "zarvo/syntax/lexer.h"
#include "zarvo/syntax/node.h"

namespace zarvo::syntax::testing {

std::string markup_sexpr(std::string_view text);
std::string code_sexpr(std::string_view text);
std::string math_sexpr(std::string_view text);

// Tokens of a whole text, as "Kind(\"text\")" or "Error(\"message\", \"text\")", with raw
// elements lexed through raw mode as the parser does.
std::vector<std::string> lex_all(std::string_view text, LexMode mode);

// The errors of a tree in order, each as "start..end: message" (hints as " | hint").
std::vector<std::string> error_list(const SyntaxNode& root);

// Checks the structural invariants of every inner node (length, descendants, erroneous);
// the first violation found, or empty.
std::string check_invariants(const SyntaxNode& root);

}  // namespace zarvo::syntax::testing

#include <functional>

namespace zarvo::syntax::testing {
// Runs `body` on a thread with a stack of `stack_bytes`, so that a test shows that a walk
// over deep input does not recurse per level.
void run_with_stack(std::size_t stack_bytes, const std::function<void()>& body);
}  // namespace zarvo::syntax::testing
