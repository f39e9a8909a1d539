#pragma once
// The error-recovering parser. Each entry point returns a tree for any input: problems become
// error nodes inside it, and parsing always runs to the end of the text.
#include <cstddef>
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
// A whole text as code; the root has kind `Code`.
SyntaxNode parse_code(std::string_view text);
// A whole text as math; the root has kind `Math` and leaves out trailing trivia.
SyntaxNode parse_math(std::string_view text);

// Whether a text is an identifier: an identifier start, then identifier-continue characters.
bool is_ident(std::string_view text);

}  // namespace zarvo::syntax
