/*
 * Turns trees and token streams into strings that tests can compare, checks the sums that inner
 * nodes keep, and runs a body on a thread with a chosen stack size. The tree walks in error_list
 * and check_invariants keep their pending nodes in a vector, so a deep tree costs them heap and
 * not call stack.
 */
#include "test_util.h"

#include "zarvo/syntax/debug.h"
#include "zarvo/syntax/parser.h"

namespace zarvo::syntax::testing {

std::string markup_sexpr(std::string_view text) { return debug_sexpr(parse_markup(text)); }
std::string code_sexpr(std::string_view text) { return debug_sexpr(parse_code(text)); }
std::string math_sexpr(std::string_view text) { return debug_sexpr(parse_math(text)); }

std::vector<std::string> lex_all(std::string_view text, LexMode mode) {
  std::vector<std::string> out;
  Lexer lexer(text, mode);
  // The cap ends the loop even if the lexer stops advancing; a token list is then cut short
  // instead of the test hanging.
  for (int guard = 0; guard < 100000; ++guard) {
    std::size_t start = lexer.cursor();
    SyntaxKind kind = lexer.next();
    if (kind == SyntaxKind::Eof) {
      // Eof in raw mode may only end the raw element, so lexing resumes in the starting mode. At
      // the real end of the text the next call gives Eof again, now outside raw mode, and the loop
      // stops.
      if (lexer.mode() == LexMode::Raw) {
        lexer.set_mode(mode);
        continue;
      }
      break;
    }
    std::string_view token = text.substr(start, lexer.cursor() - start);
    if (kind == SyntaxKind::Error) {
      out.push_back("Error(" + debug_quote(lexer.take_error()) + ", " + debug_quote(token) + ")");
    } else {
      out.push_back(std::string(syntax_kind_debug_name(kind)) + "(" + debug_quote(token) + ")");
    }
    // Only a delimiter met outside raw mode switches to it; one met inside leaves the mode as it
    // is.
    if (kind == SyntaxKind::RawDelim && lexer.mode() != LexMode::Raw) lexer.set_mode(LexMode::Raw);
  }
  return out;
}

std::vector<std::string> error_list(const SyntaxNode& root) {
  std::vector<std::string> out;
  struct Item {
    const SyntaxNode* node;
    std::size_t offset;
  };
  std::vector<Item> stack{{&root, 0}};
  while (!stack.empty()) {
    Item item = stack.back();
    stack.pop_back();
    if (const SyntaxError* error = item.node->error_info()) {
      std::string line = std::to_string(item.offset) + ".." + std::to_string(item.offset + item.node->len()) +
                         ": " + error->message.str();
      for (const Str& hint : error->hints) line += " | " + hint.str();
      out.push_back(line);
      // An error node is reported as a whole and not searched further.
      continue;
    }
    auto children = item.node->children();
    std::size_t end = item.offset + item.node->len();
    // Going backwards from the node's end yields each child's offset and leaves the first child on
    // top of the stack, which keeps the errors in text order. Children of lengths 2 and 3 at
    // offset 10 get 12 for the second, then 10 for the first.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      end -= it->len();
      stack.push_back({&*it, end});
    }
  }
  return out;
}

std::string check_invariants(const SyntaxNode& root) {
  std::vector<const SyntaxNode*> stack{&root};
  while (!stack.empty()) {
    const SyntaxNode* node = stack.back();
    stack.pop_back();
    if (!node->is_inner()) continue;
    // The count starts at 1 because a node counts itself among its descendants.
    std::size_t len = 0, descendants = 1;
    bool erroneous = false;
    for (const SyntaxNode& child : node->children()) {
      // Sums what the children report about themselves; that is enough because each child is
      // pushed and checked in its own turn.
      len += child.len();
      descendants += child.descendants();
      erroneous = erroneous || child.erroneous();
      stack.push_back(&child);
    }
    if (len != node->len()) return "length of " + std::string(syntax_kind_debug_name(node->kind()));
    if (descendants != node->descendants()) return "descendants of " + std::string(syntax_kind_debug_name(node->kind()));
    if (erroneous != node->erroneous()) return "erroneous of " + std::string(syntax_kind_debug_name(node->kind()));
  }
  return {};
}

}  // namespace zarvo::syntax::testing

#include <pthread.h>

#include <stdexcept>

namespace zarvo::syntax::testing {

void run_with_stack(std::size_t stack_bytes, const std::function<void()>& body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
  // Without captures the lambda converts to the plain function pointer that pthread_create takes;
  // the body travels through the argument.
  auto trampoline = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  // The const_cast only satisfies the void* parameter, as the trampoline casts back to const.
  if (pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()>*>(&body)) != 0) {
    pthread_attr_destroy(&attr);
    throw std::runtime_error("cannot start a thread");
  }
  // The thread uses `body` by address, so this must not return before the thread has ended.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

}  // namespace zarvo::syntax::testing
