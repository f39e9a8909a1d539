// The markup parser in one of its three modes (SYNTAX_MODE: 0 markup, 1 code, 2 math) on any
// text. The tree must give back every byte, in order (a math root all but its trailing
// trivia); spans must be numbered and found again; walks over the typed views and the
// literal readers must hold on whatever the parser made of the text; parsing the same text
// twice gives the same tree.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "zarvo/syntax/ast.h"
#include "zarvo/syntax/debug.h"
#include "zarvo/syntax/file_id.h"
#include "zarvo/syntax/lexer.h"
#include "zarvo/syntax/located.h"
#include "zarvo/syntax/parser.h"
#include "zarvo/syntax/source.h"

namespace {

using namespace zarvo::syntax;

SyntaxNode parse(std::string_view text) {
#if SYNTAX_MODE == 0
  return parse_markup(text);
#elif SYNTAX_MODE == 1
  return parse_code(text);
#else
  return parse_math(text);
#endif
}

constexpr SyntaxKind kRootKind = SYNTAX_MODE == 0   ? SyntaxKind::Markup
                                 : SYNTAX_MODE == 1 ? SyntaxKind::Code
                                                    : SyntaxKind::Math;

// The literal readers and the typed casts on one node.
void read_node(const SyntaxNode& node) {
  const std::string_view text = node.text();
  switch (node.kind()) {
    case SyntaxKind::Int: (void)int_literal_value(text); break;
    case SyntaxKind::Float: (void)float_literal_value(text); break;
    case SyntaxKind::Numeric: (void)numeric_literal_value(text); break;
    case SyntaxKind::Str: (void)str_literal_value(text); break;
    case SyntaxKind::Escape: (void)escape_char(text); break;
    case SyntaxKind::Shorthand: (void)shorthand_char(text); break;
    case SyntaxKind::Label: (void)label_text(text); break;
    default: break;
  }
  if (const auto expr = ast::Expr::from(node)) (void)expr->is_statement();
  (void)ast::Expr::from_markup(node);
}

struct Walk {
  const SyntaxNode* node;
  std::size_t offset;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  SyntaxNode root = parse(text);
  FUZZ_CHECK(root.kind() == kRootKind);
#if SYNTAX_MODE == 2
  // A math root leaves out the trailing trivia, and nothing else.
  const std::string covered = root.full_text();
  FUZZ_CHECK(text.starts_with(covered));
  Lexer rest(text.substr(covered.size()), LexMode::Math);
  for (SyntaxKind kind = rest.next(); kind != SyntaxKind::Eof; kind = rest.next()) FUZZ_CHECK(is_trivia(kind));
#else
  FUZZ_CHECK(root.full_text() == text);
#endif
  FUZZ_CHECK(root.erroneous() == !root.errors().empty());
  for (const SyntaxError& error : root.errors()) FUZZ_CHECK(!error.message.empty());

#if SYNTAX_MODE == 0
  // A source file numbers the spans, so every node can be found again at its own bytes.
  static const FileId id = file_id_new(std::nullopt, project_path_new("/fuzz.typ")).value();
  const SourceFile source = SourceFile::make(id, std::string(text));
  FUZZ_CHECK(debug_sexpr(source.root()) == debug_sexpr(root));
  const SyntaxNode& numbered = source.root();
#else
  FUZZ_CHECK(root.numberize(1, 2, std::uint64_t{1} << 48).has_value());
  const SyntaxNode& numbered = root;
#endif

  // Every node: its offset agrees with its children's lengths, and the readers hold.
  std::vector<Walk> stack{{&numbered, 0}};
  std::size_t nodes = 0;
  while (!stack.empty()) {
    const Walk at = stack.back();
    stack.pop_back();
    ++nodes;
    read_node(*at.node);
#if SYNTAX_MODE == 0
    const auto range = source.range(at.node->span());
    FUZZ_CHECK(range.has_value() && range->start == at.offset && range->end == at.offset + at.node->len());
#endif
    std::size_t offset = at.offset;
    std::vector<Walk> children;
    for (const SyntaxNode& child : at.node->children()) {
      children.push_back({&child, offset});
      offset += child.len();
    }
    if (at.node->is_inner()) FUZZ_CHECK(offset - at.offset == at.node->len());
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
  FUZZ_CHECK(nodes == root.descendants());

#if SYNTAX_MODE == 0
  // The leaf walk (trivia left out) runs forward through the text.
  std::optional<LocatedNode> leaf = LocatedNode::root(source.root()).leftmost_leaf();
  std::size_t offset = 0;
  while (leaf) {
    FUZZ_CHECK(leaf->offset() >= offset && !is_trivia(leaf->kind()));
    (void)highlight_tag(*leaf);
    offset = leaf->end();
    leaf = leaf->next_leaf();
  }
  FUZZ_CHECK(offset <= text.size());
  if (!text.empty()) {
    const std::size_t at = data[0] % (text.size() + 1);
    if (const auto line = source.byte_to_line(at)) {
      (void)source.byte_to_column(at);
      (void)source.line_column_to_byte(*line, data[size - 1]);
    }
  }
#else
  const SyntaxNode again = parse(text);
  FUZZ_CHECK(debug_sexpr(again) == debug_sexpr(root));
#endif
  (void)is_ident(text);
  return 0;
}
