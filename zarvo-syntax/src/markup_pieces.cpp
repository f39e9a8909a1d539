// A long markup file parsed in pieces side by side.

#include <atomic>
#include <vector>

#include "zarvo/syntax/kind.h"
#include "zarvo/syntax/parser.h"

namespace zarvo::syntax {

namespace {

std::atomic<ParseRunner> g_runner{nullptr};

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Whether a piece may begin at `at`, the start of a line: the line before is blank (spaces and
// tabs at most), and the line begins a paragraph of text, code or a heading. `else` and `.`
// would go on with an expression before the blank line; a space would go on with a list item.
bool piece_starts_at(std::string_view text, std::size_t at) {
  if (at < 2 || at >= text.size() || text[at - 1] != '\n') return false;
  std::size_t k = at - 1;
  while (k > 0 && (text[k - 1] == ' ' || text[k - 1] == '\t' || text[k - 1] == '\r')) --k;
  if (k == 0 || text[k - 1] != '\n') return false;
  const char c = text[at];
  if (!is_ascii_letter(c) && c != '#' && c != '=') return false;
  if (text.substr(at, 4) == "else") return false;
  return true;
}

std::vector<std::size_t> piece_starts(std::string_view text, std::size_t piece_bytes) {
  std::vector<std::size_t> starts{0};
  std::size_t from = piece_bytes;
  while (from + piece_bytes / 2 < text.size()) {
    const std::size_t newline = text.find('\n', from);
    if (newline == std::string_view::npos || newline + 1 + piece_bytes / 2 >= text.size()) break;
    if (piece_starts_at(text, newline + 1)) {
      starts.push_back(newline + 1);
      from = newline + 1 + piece_bytes;
    } else {
      from = newline + 1;
    }
  }
  return starts;
}

struct Pieces {
  std::string_view text;
  std::vector<std::size_t> starts;
  std::vector<SyntaxNode> roots;
};

void parse_piece(void* context, std::size_t i) {
  auto& pieces = *static_cast<Pieces*>(context);
  const std::size_t end = i + 1 < pieces.starts.size() ? pieces.starts[i + 1] : pieces.text.size();
  pieces.roots[i] = parse_markup(pieces.text.substr(pieces.starts[i], end - pieces.starts[i]));
}

}  // namespace

void install_parse_runner(ParseRunner runner) noexcept { g_runner.store(runner, std::memory_order_release); }

SyntaxNode parse_markup_in_pieces(std::string_view text, std::size_t piece_bytes) {
  const ParseRunner runner = g_runner.load(std::memory_order_acquire);
  if (!runner || piece_bytes == 0 || text.size() < 2 * piece_bytes) return parse_markup(text);
  Pieces pieces{text, piece_starts(text, piece_bytes), {}};
  if (pieces.starts.size() < 2) return parse_markup(text);
  pieces.roots.resize(pieces.starts.size());
  runner(pieces.starts.size(), &pieces, &parse_piece);
  std::size_t count = 0;
  for (const SyntaxNode& root : pieces.roots) {
    if (root.erroneous() || root.kind() != SyntaxKind::Markup) return parse_markup(text);
    count += root.children().size();
  }
  std::vector<SyntaxNode> children;
  children.reserve(count);
  for (SyntaxNode& root : pieces.roots)
    for (SyntaxNode& child : root.children_for_edit()) children.push_back(std::move(child));
  return SyntaxNode::inner(SyntaxKind::Markup, std::move(children));
}

}  // namespace zarvo::syntax
