/*
 * Checks generated markup by parsing it again and looking at the syntax tree. The plain-text check
 * also rebuilds the author's text from the root's children and compares it with what was expected.
 * Details go to stderr before a check fails, so the report shows the offending markup.
 */
#include "print_helpers.h"

#include <cstdio>

#include "commands/image_store.h"
#include "fuzz_check.h"
#include "print/unicode_text.h"
#include "zarvo/syntax/ast.h"
#include "zarvo/syntax/parser.h"

namespace folivra::fuzz {

namespace syntax = zarvo::syntax;

namespace {

void report_errors(const syntax::SyntaxNode& root, std::string_view text) {
  for (const auto& error : root.errors()) std::fprintf(stderr, "syntax error: %s\n", std::string(error.message.view()).c_str());
  // The view has no terminating NUL, so the length is passed as the precision, capped at 4000
  // bytes.
  std::fprintf(stderr, "in: %.*s\n", static_cast<int>(std::min<std::size_t>(text.size(), 4000)), text.data());
}

bool is_typed_shorthand(std::string_view text) { return text == "--" || text == "---" || text == "..."; }

}  // namespace

void check_plain_markup(std::string_view markup, std::string_view expected_text, TypedShorthands shorthands) {
  const syntax::SyntaxNode root = syntax::parse_markup(markup);
  if (root.erroneous()) report_errors(root, markup);
  FUZZ_CHECK(!root.erroneous());
  std::string read;
  for (const syntax::SyntaxNode& child : root.children()) {
    switch (child.kind()) {
      case syntax::SyntaxKind::Text:
      case syntax::SyntaxKind::Space:
      case syntax::SyntaxKind::Parbreak:
      case syntax::SyntaxKind::SmartQuote: read += child.text(); break;
      // An escape counts as the character it stands for, so it is decoded and put back as UTF-8
      // before the comparison.
      case syntax::SyntaxKind::Escape: append_utf8(read, syntax::escape_char(child.text())); break;
      case syntax::SyntaxKind::Shorthand:
        if (shorthands == TypedShorthands::Kept && is_typed_shorthand(child.text())) {
          read += child.text();
          break;
        }
        // Other shorthands, and typed ones when they should have been escaped, are rejected like
        // any other markup.
        [[fallthrough]];
      default:
        std::fprintf(stderr, "markup node %s in: %.*s\n", std::string(syntax::syntax_kind_name(child.kind())).c_str(),
                     static_cast<int>(markup.size()), markup.data());
        // A string literal is never null, so its negation is always false and the check fails with
        // that text in its condition.
        FUZZ_CHECK(!"only plain text");
    }
  }
  if (read != expected_text) {
    std::fprintf(stderr, "reads back as: %s\n", read.c_str());
  }
  FUZZ_CHECK(read == expected_text);
}

void check_document_parses(std::string_view markup) {
  const syntax::SyntaxNode root = syntax::parse_markup(markup);
  if (root.erroneous()) report_errors(root, markup);
  FUZZ_CHECK(!root.erroneous());
}

// Decodes each sequence and checks its value: c3 a9 has length 2, keeps 3 from the lead byte and
// gives (3 << 6) | 0x29 = 0xe9. Empty input is valid.
bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c & 0xe0) == 0xc0 ? 2 : (c & 0xf0) == 0xe0 ? 3 : (c & 0xf8) == 0xf0 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    std::uint32_t cp = n == 1 ? c : c & (0x7f >> n);
    for (std::size_t k = 1; k < n; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3f);
    }
    // The smallest code point for each length, which rejects overlong forms: c0 80 decodes to 0,
    // below the 0x80 that two bytes need.
    static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
    i += n;
  }
  return true;
}

}  // namespace folivra::fuzz
