#pragma once
// The tokenizer. It works in one of four modes that the parser switches as it descends into
// markup, math, code and raw text. It never fails: malformed input becomes an `Error` token
// with a pending message that the parser takes when it stores the token.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zarvo/syntax/kind.h"

namespace zarvo::syntax {

enum class LexMode : std::uint8_t { Markup, Math, Code, Raw };

class Lexer {
 public:
  Lexer(std::string_view text, LexMode mode) : text_(text), mode_(mode) {}

  // Lexes one token at the cursor and moves past it; `Eof` at the end of the text.
  SyntaxKind next();

  std::size_t cursor() const { return cursor_; }
  // Moves the cursor, limited to the text and moved back to a character boundary.
  void jump(std::size_t offset);
  LexMode mode() const { return mode_; }
  void set_mode(LexMode mode) { mode_ = mode; }
  // Whether the last token was whitespace holding at least one line break.
  bool newline() const { return newline_; }
  // The message of the last `Error` token; empty when none is pending. Clears it.
  std::string take_error() { return std::exchange(error_, std::string()); }
  std::string_view text() const { return text_; }

 private:
  SyntaxKind error(std::string message);
  SyntaxKind whitespace(std::size_t start, char32_t c);
  void block_comment();
  SyntaxKind markup(std::size_t start, char32_t c);
  SyntaxKind text_run();
  bool in_word(std::size_t start) const;
  SyntaxKind escape();
  SyntaxKind label();
  SyntaxKind raw(std::size_t start);
  void raw_block(std::size_t start, std::size_t n, std::size_t inner_end);
  void raw_inline(std::size_t start, std::size_t inner_end);
  SyntaxKind link();
  SyntaxKind code(std::size_t start, char32_t c);
  SyntaxKind ident(std::size_t start);
  SyntaxKind number(std::size_t start, char32_t c);
  SyntaxKind string();
  SyntaxKind math(std::size_t start, char32_t c);
  SyntaxKind math_ident_or_text(std::size_t start, char32_t c);

  // Character helpers on the cursor.
  char32_t peek() const;
  char32_t peek_at(std::size_t offset) const;
  bool done() const { return cursor_ >= text_.size(); }
  bool eat_if(char c);
  bool eat_if(std::string_view s);
  bool at(std::string_view s) const { return text_.substr(cursor_).starts_with(s); }
  char32_t eat();
  bool space_or_end() const;

  std::string_view text_;
  std::size_t cursor_ = 0;
  LexMode mode_;
  bool newline_ = false;
  std::string error_;
  // Tokens of the raw element being lexed, the next one last.
  std::vector<std::pair<SyntaxKind, std::size_t>> raw_;
};

// The length in bytes of the leading part of `text` that an automatic link can take, and
// whether its brackets are balanced.
struct LinkPrefix {
  std::size_t len;
  bool balanced;
};
LinkPrefix link_prefix(std::string_view text);

// Splits at newline characters (CR LF counting as one); always at least one line.
std::vector<std::string_view> split_lines(std::string_view text);

// Markup shorthand texts and math shorthands with the characters they stand for.
struct Shorthand {
  std::string_view text;
  char32_t c;
};
std::span<const Shorthand> markup_shorthands();
std::span<const Shorthand> math_shorthands();

}  // namespace zarvo::syntax
