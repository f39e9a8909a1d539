// A long markup file parsed in pieces side by side.

#include <atomic>
#include <span>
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

// A root with fewer nodes than this is numbered in one go.
constexpr std::size_t kNumberedPartNodes = std::size_t{1} << 15;

struct NumberedParts {
  std::span<SyntaxNode> children;
  FileId id;
  const std::vector<std::uint64_t>* bounds;
  std::vector<std::size_t> firsts;  // the first child of each part, then the count of children
  std::atomic<bool> failed{false};
};

void number_part(void* context, std::size_t i) {
  auto& parts = *static_cast<NumberedParts*>(context);
  const std::span<SyntaxNode> children = parts.children;
  const std::vector<std::uint64_t>& bounds = *parts.bounds;
  for (std::size_t k = parts.firsts[i]; k < parts.firsts[i + 1]; ++k) {
    if (!children[k].numberize(parts.id, bounds[k], bounds[k + 1])) {
      parts.failed.store(true, std::memory_order_relaxed);
      return;
    }
  }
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

namespace zarvo::syntax {

std::expected<void, Unnumberable> numberize_in_pieces(SyntaxNode& root, FileId id, std::uint64_t low,
                                                      std::uint64_t high) {
  const ParseRunner runner = g_runner.load(std::memory_order_acquire);
  if (!runner || root.descendants() < 2 * kNumberedPartNodes) return root.numberize(id, low, high);
  std::vector<std::uint64_t> bounds;
  if (auto top = root.numberize_top(id, low, high, bounds); !top) return top;
  // Taken once here: the parts change the children, never the root's record.
  const std::span<SyntaxNode> children = root.children_for_edit();
  NumberedParts parts{children, id, &bounds, {0}};
  std::size_t nodes = 0;
  for (std::size_t k = 0; k < children.size(); ++k) {
    nodes += children[k].descendants();
    if (nodes >= kNumberedPartNodes && k + 1 < children.size()) {
      parts.firsts.push_back(k + 1);
      nodes = 0;
    }
  }
  parts.firsts.push_back(children.size());
  runner(parts.firsts.size() - 1, &parts, &number_part);
  if (parts.failed.load(std::memory_order_relaxed)) return std::unexpected(Unnumberable{});
  return {};
}

}  // namespace zarvo::syntax
