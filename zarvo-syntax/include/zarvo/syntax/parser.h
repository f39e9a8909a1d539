#pragma once
// The error-recovering parser. Each entry point returns a tree for any input: problems become
// error nodes inside it, and parsing always runs to the end of the text.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>

#include "zarvo/syntax/node.h"

namespace zarvo::syntax {

// How deeply constructs may nest (brackets, blocks, operators, strong and emphasis, math
// attachments). Deeper input becomes one error node, so no input can exhaust the stack of
// the parser or of the walks over its tree.
inline constexpr std::size_t kMaxParseDepth = 256;
inline constexpr std::string_view kTooDeepMessage = "maximum nesting depth exceeded";

// A whole text as markup; the root (kind `Markup`) covers every byte of it.
SyntaxNode parse_markup(std::string_view text);
// Runs job(context, i) for every i below count, side by side where it can, and returns when
// all have run.
using ParseRunner = void (*)(std::size_t count, void* context, void (*job)(void* context, std::size_t index));
// Installed once by the engine; until then a text is parsed in one piece.
void install_parse_runner(ParseRunner runner) noexcept;
// About how much text each piece of a long file holds (a shorter file is one piece).
inline constexpr std::size_t kMarkupPieceBytes = std::size_t{32} << 10;
// As parse_markup, the same tree: a long text is cut where a paragraph begins at the start of a
// line after a blank one, with a letter, `#` or `=` (no construct goes on across such a cut
// without an error before it, and nothing there continues the expression before it), and its
// pieces are parsed side by side and joined. A text whose pieces hold any error is parsed
// whole, so that its errors are those of one parse.
SyntaxNode parse_markup_in_pieces(std::string_view text, std::size_t piece_bytes = kMarkupPieceBytes);
// As root.numberize(id, low, high), with the same numbers: the children of a large root are
// numbered in parts side by side (through the installed runner).
std::expected<void, Unnumberable> numberize_in_pieces(SyntaxNode& root, FileId id, std::uint64_t low,
                                                      std::uint64_t high);
// A whole text as code; the root has kind `Code`.
SyntaxNode parse_code(std::string_view text);
// A whole text as math; the root has kind `Math` and leaves out trailing trivia.
SyntaxNode parse_math(std::string_view text);

// Whether a text is an identifier: an identifier start, then identifier-continue characters.
bool is_ident(std::string_view text);

}  // namespace zarvo::syntax
