/*
 * Splits source text into tokens, one per call of next, by rules that depend on the mode: markup,
 * math, code or raw. next handles white space and comments itself and passes other characters to
 * the method for the mode, with cursor_ already behind the first character; the token is what lies
 * between the old and the new cursor. Raw text is the exception: raw scans it whole and queues its
 * parts in raw_, and next hands them out only in raw mode, so the caller must switch modes after
 * the opening delimiter. Errors are tokens too, with their message in error_.
 */
#include "zarvo/syntax/lexer.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "zarvo/syntax/chars.h"
#include "zarvo/utils/utf8.h"

namespace zarvo::syntax {
namespace {

// Not a Unicode scalar value: what the character helpers answer at the end of the text.
constexpr char32_t kNone = 0x110000;

// Marks the ASCII characters at which text_run must pause. Some, such as '*', end the run; others,
// such as '-', '.' and 'h', end it only if the characters after them start another token.
constexpr std::array<bool, 128> make_text_stops() {
  std::array<bool, 128> t{};
  for (char c : std::string_view("\t\n\v\f\r \"#$'*-./:<>@[\\]_`h~")) t[static_cast<unsigned char>(c)] = true;
  return t;
}
constexpr auto kTextStops = make_text_stops();

constexpr Shorthand kMarkupShorthands[] = {
    {"...", 0x2026}, {"~", 0x00A0}, {"-", 0x2212}, {"--", 0x2013}, {"---", 0x2014}, {"-?", 0x00AD},
};

// The order of the entries does not matter, because math keeps the longest match.
constexpr Shorthand kMathShorthands[] = {
    {"...", 0x2026},  {"-", 0x2212},    {"'", 0x2032},    {"*", 0x2217},   {"!=", 0x2260},
    {":=", 0x2254},   {"::=", 0x2A74},  {"=:", 0x2255},   {"<<", 0x226A},  {"<<<", 0x22D8},
    {">>", 0x226B},   {">>>", 0x22D9},  {"<=", 0x2264},   {">=", 0x2265},  {"->", 0x2192},
    {"-->", 0x27F6},  {"|->", 0x21A6},  {">->", 0x21A3},  {"->>", 0x21A0}, {"<-", 0x2190},
    {"<--", 0x27F5},  {"<-<", 0x21A2},  {"<<-", 0x219E},  {"<->", 0x2194}, {"<-->", 0x27F7},
    {"~>", 0x21DD},   {"~~>", 0x27FF},  {"<~", 0x21DC},   {"<~~", 0x2B33}, {"=>", 0x21D2},
    {"|=>", 0x2907},  {"==>", 0x27F9},  {"<==", 0x27F8},  {"<=>", 0x21D4}, {"<==>", 0x27FA},
    {"[|", 0x27E6},   {"|]", 0x27E7},   {"||", 0x2016},
};
static_assert(std::size(kMathShorthands) == 38);

struct Keyword {
  std::string_view text;
  SyntaxKind kind;
};
constexpr Keyword kKeywords[] = {
    {"none", SyntaxKind::None},     {"auto", SyntaxKind::Auto},       {"true", SyntaxKind::Bool},
    {"false", SyntaxKind::Bool},    {"not", SyntaxKind::Not},         {"and", SyntaxKind::And},
    {"or", SyntaxKind::Or},         {"let", SyntaxKind::Let},         {"set", SyntaxKind::Set},
    {"show", SyntaxKind::Show},     {"context", SyntaxKind::Context}, {"if", SyntaxKind::If},
    {"else", SyntaxKind::Else},     {"for", SyntaxKind::For},         {"in", SyntaxKind::In},
    {"while", SyntaxKind::While},   {"break", SyntaxKind::Break},     {"continue", SyntaxKind::Continue},
    {"return", SyntaxKind::Return}, {"import", SyntaxKind::Import},   {"include", SyntaxKind::Include},
    {"as", SyntaxKind::As},
};

constexpr std::string_view kUnits[] = {"%", "pt", "mm", "cm", "in", "em", "fr", "deg", "rad"};

bool ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool ascii_alnum(char32_t c) {
  return ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}



}  // namespace

std::span<const Shorthand> markup_shorthands() { return kMarkupShorthands; }
std::span<const Shorthand> math_shorthands() { return kMathShorthands; }

// ---- character helpers ---------------------------------------------------------------------

char32_t Lexer::peek() const { return peek_at(cursor_); }

char32_t Lexer::peek_at(std::size_t offset) const {
  Decoded d = decode_utf8(text_, offset);
  return d.len ? d.c : kNone;
}

// At the end of the text the decoded length is 0, so the cursor stays put and the result is kNone.
char32_t Lexer::eat() {
  Decoded d = decode_utf8(text_, cursor_);
  cursor_ += d.len;
  return d.len ? d.c : kNone;
}

// Compares one byte, so c must be ASCII.
bool Lexer::eat_if(char c) {
  if (cursor_ < text_.size() && text_[cursor_] == c) {
    ++cursor_;
    return true;
  }
  return false;
}

bool Lexer::eat_if(std::string_view s) {
  if (at(s)) {
    cursor_ += s.size();
    return true;
  }
  return false;
}

bool Lexer::space_or_end() const {
  return done() || is_white_space(peek());
}

// Clamps to the text and steps back to the start of a character, so cursor_ does not end up inside
// a UTF-8 sequence.
void Lexer::jump(std::size_t offset) {
  cursor_ = std::min(offset, text_.size());
  while (!is_char_boundary(text_, cursor_)) --cursor_;
}

// Returns the error kind so that a caller can store the message and finish the token in one
// statement.
SyntaxKind Lexer::error(std::string message) {
  error_ = std::move(message);
  return SyntaxKind::Error;
}

// ---- shared steps -------------------------------------------------------------------------

SyntaxKind Lexer::next() {
  // The queue is stored in reverse, so its back is the next token. An entry holds only its end;
  // its start is where the previous token ended. This path leaves error_ and newline_ untouched.
  if (mode_ == LexMode::Raw) {
    if (raw_.empty()) return SyntaxKind::Eof;
    auto [kind, end] = raw_.back();
    raw_.pop_back();
    jump(end);
    return kind;
  }
  error_.clear();
  newline_ = false;
  if (done()) return SyntaxKind::Eof;
  std::size_t start = cursor_;
  char32_t c = eat();
  // Markup takes only spaces, tabs and line breaks as white space. A no-break space typed in
  // markup therefore starts a text token, while in code and math it is skipped like other spaces.
  bool whitespace_char = mode_ == LexMode::Markup ? (c == ' ' || c == '\t' || is_newline(c))
                                                  : is_white_space(c);
  if (whitespace_char) return whitespace(start, c);
  // Comment marks are tested before the mode's own rules, because '*' and '/' also have meanings
  // there. A stray end mark becomes an error in each of these modes.
  if (c == '*' && eat_if('/')) return error("unexpected end of block comment");
  if (c == '/' && eat_if('/')) {
    while (!done() && !is_newline(peek())) eat();
    return SyntaxKind::LineComment;
  }
  if (c == '/' && eat_if('*')) {
    block_comment();
    return SyntaxKind::BlockComment;
  }
  switch (mode_) {
    case LexMode::Markup: return markup(start, c);
    case LexMode::Math: return math(start, c);
    case LexMode::Code: return code(start, c);
    case LexMode::Raw: break;
  }
  return SyntaxKind::Eof;
}

SyntaxKind Lexer::whitespace(std::size_t start, char32_t c) {
  const bool markup_mode = mode_ == LexMode::Markup;
  while (!done()) {
    unsigned char b = static_cast<unsigned char>(text_[cursor_]);
    if (b == ' ' || b == '\t') {
      ++cursor_;
      continue;
    }
    Decoded d = decode_utf8(text_, cursor_);
    // Spaces and tabs were handled above, so markup only has line breaks left to accept, while the
    // other modes accept all Unicode white space.
    bool same_class = markup_mode ? is_newline(d.c) : is_white_space(d.c);
    if (!same_class) break;
    cursor_ += d.len;
  }
  std::size_t breaks = 0;
  // A single space cannot contain a line break, so this common case skips the second pass.
  if (!(c == ' ' && cursor_ == start + 1)) {
    std::size_t i = start;
    while (i < cursor_) {
      if (eat_newline(text_, i)) {
        ++breaks;
      } else {
        i += decode_utf8(text_, i).len;
      }
    }
  }
  newline_ = breaks >= 1;
  // Only markup has paragraph breaks. Two line breaks with blanks between them give a Parbreak,
  // while one "\r\n" counts once and gives a Space.
  return markup_mode && breaks >= 2 ? SyntaxKind::Parbreak : SyntaxKind::Space;
}

void Lexer::block_comment() {
  std::size_t depth = 1;
  char32_t prev = kNone;
  while (!done()) {
    char32_t c = eat();
    if (prev == '/' && c == '*') {
      ++depth;
      prev = kNone;
    } else if (prev == '*' && c == '/') {
      if (depth == 1) return;
      --depth;
      prev = kNone;
    } else {
      prev = c;
    }
  }
}

// ---- markup -------------------------------------------------------------------------------

SyntaxKind Lexer::markup(std::size_t start, char32_t c) {
  switch (c) {
    case '"':
    case '\'': return SyntaxKind::SmartQuote;
    case '#': return SyntaxKind::Hash;
    case '$': return SyntaxKind::Dollar;
    case '[': return SyntaxKind::LeftBracket;
    case ']': return SyntaxKind::RightBracket;
    case ':': return SyntaxKind::Colon;
    case '~': return SyntaxKind::Shorthand;
    case '\\': return escape();
    case '`': return raw(start);
    case '<':
      if (is_id_continue(peek())) return label();
      return text_run();
    // Trailing dots and colons are given back as sentence punctuation: "@fig:a." yields the marker
    // "@fig:a". The bound start + 1 keeps the '@' itself in the token.
    case '@': {
      while (!done() && is_label_char(peek())) eat();
      while (cursor_ > start + 1 && (text_[cursor_ - 1] == '.' || text_[cursor_ - 1] == ':')) --cursor_;
      return SyntaxKind::RefMarker;
    }
    case '*':
      if (in_word(start)) return text_run();
      return SyntaxKind::Star;
    case '_':
      if (in_word(start)) return text_run();
      return SyntaxKind::Underscore;
    case '-':
      // The longest form is tried first, otherwise "---" would be split after two hyphens. A
      // hyphen before a digit is a shorthand by itself, which covers the sign in "-5" but not the
      // number.
      if (eat_if("--") || eat_if('-') || eat_if('?')) return SyntaxKind::Shorthand;
      if (is_numeric(peek())) return SyntaxKind::Shorthand;
      if (space_or_end()) return SyntaxKind::ListMarker;
      return text_run();
    case '.':
      if (eat_if("..")) return SyntaxKind::Shorthand;
      return text_run();
    case '+':
      if (space_or_end()) return SyntaxKind::EnumMarker;
      return text_run();
    case '/':
      if (space_or_end()) return SyntaxKind::TermMarker;
      return text_run();
    case '=':
      // Takes the whole run of signs, and only white space or the end of the text after it makes a
      // heading: "== a" starts one, "==a" is text.
      while (eat_if('=')) {}
      if (space_or_end()) return SyntaxKind::HeadingMarker;
      return text_run();
    case 'h':
      if (eat_if("ttp://") || eat_if("ttps://")) return link();
      return text_run();
    default: break;
  }
  if (ascii_digit(c)) {
    while (!done() && ascii_digit(peek())) ++cursor_;
    std::size_t digits_end = cursor_;
    // "12. " is an enum marker, but "12.5" is text. A number that does not fit in 64 bits fails to
    // parse and becomes text as well.
    if (eat_if('.') && space_or_end()) {
      std::uint64_t value = 0;
      auto [ptr, ec] = std::from_chars(text_.data() + start, text_.data() + digits_end, value);
      if (ec == std::errc() && ptr == text_.data() + digits_end) return SyntaxKind::EnumMarker;
    }
    return text_run();
  }
  return text_run();
}

// Extends a text token from the cursor; the caller has already consumed at least one character.
// The inner loop runs to a possible stop, and the switch decides whether that character is
// ordinary text here.
SyntaxKind Lexer::text_run() {
  const std::size_t n = text_.size();
  while (true) {
    while (cursor_ < n) {
      unsigned char b = static_cast<unsigned char>(text_[cursor_]);
      if (b < 0x80) {
        if (kTextStops[b]) break;
        ++cursor_;
      } else {
        Decoded d = decode_utf8(text_, cursor_);
        if (is_white_space(d.c)) break;
        cursor_ += d.len;
      }
    }
    if (cursor_ >= n) break;
    unsigned char s = static_cast<unsigned char>(text_[cursor_]);
    if (s >= 0x80) break;
    std::size_t after = cursor_ + 1;
    std::string_view rest = text_.substr(after);
    bool go_on = false;
    switch (s) {
      // A single space between words stays in the token, so "a b" is one token, while "a  b" stops
      // at the first space.
      case ' ': go_on = after < n && is_alphanumeric(peek_at(after)); break;
      case '/': go_on = !(rest.starts_with('/') || rest.starts_with('*')); break;
      case '-': go_on = !(rest.starts_with('-') || rest.starts_with('?')); break;
      case '.': go_on = !rest.starts_with(".."); break;
      case 'h': go_on = !(rest.starts_with("ttp://") || rest.starts_with("ttps://")); break;
      case '@': go_on = !(after < n && is_id_start(peek_at(after))); break;
      default: break;
    }
    if (!go_on) break;
    cursor_ = after;
  }
  return SyntaxKind::Text;
}

// Needs the cursor directly behind the mark at start. "a*b" keeps its star as text, but next to a
// CJK character the mark still works, since those scripts do not put spaces between words.
bool Lexer::in_word(std::size_t start) const {
  Decoded before = decode_utf8_before(text_, start);
  if (before.len == 0 || done()) return false;
  char32_t after = peek();
  return is_alphanumeric(before.c) && is_alphanumeric(after) && !is_cjk_script(before.c) &&
         !is_cjk_script(after);
}

SyntaxKind Lexer::escape() {
  if (eat_if("u{")) {
    std::size_t hex_start = cursor_;
    while (!done() && ascii_alnum(peek())) ++cursor_;
    std::string_view hex = text_.substr(hex_start, cursor_ - hex_start);
    if (!eat_if('}')) return error("unclosed Unicode escape sequence");
    if (!scalar_from_hex(hex)) return error("invalid Unicode codepoint: " + std::string(hex));
    return SyntaxKind::Escape;
  }
  // The white space is left in place, so the next call returns it as its own token.
  if (done() || is_white_space(peek())) return SyntaxKind::Linebreak;
  eat();
  return SyntaxKind::Escape;
}

// Starts with the cursor behind the '<'. If no '>' follows the label characters, what was read so
// far becomes the error token.
SyntaxKind Lexer::label() {
  while (!done() && is_label_char(peek())) eat();
  if (!eat_if('>')) return error("unclosed label");
  return SyntaxKind::Label;
}

// Handles the opening backticks and everything up to the matching close. Unclosed text consumes
// the rest of the source as one error and leaves the queue empty.
SyntaxKind Lexer::raw(std::size_t start) {
  raw_.clear();
  while (eat_if('`')) {}
  const std::size_t n = cursor_ - start;
  // Two backticks are an empty raw text: the first is returned now and the second is queued.
  if (n == 2) {
    raw_.emplace_back(SyntaxKind::RawDelim, start + 2);
    jump(start + 1);
    return SyntaxKind::RawDelim;
  }
  std::size_t run = 0;
  bool closed = false;
  while (!done()) {
    if (eat() == '`') {
      // The text closes at the n-th backtick in a row, so after an opening of three, two in a row
      // are content and a run of four closes at its third.
      if (++run == n) {
        closed = true;
        break;
      }
    } else {
      run = 0;
    }
  }
  if (!closed) return error("unclosed raw text");
  const std::size_t end = cursor_;
  const std::size_t inner_end = end - n;
  if (n >= 3) {
    raw_block(start, n, inner_end);
  } else {
    raw_inline(start, inner_end);
  }
  // The helpers queue their tokens in source order, so the closing delimiter is added before the
  // reversal. The cursor then returns to just behind the opening, where the first queued token
  // starts.
  jump(end);
  raw_.emplace_back(SyntaxKind::RawDelim, end);
  std::reverse(raw_.begin(), raw_.end());
  jump(start + n);
  return SyntaxKind::RawDelim;
}

void Lexer::raw_block(std::size_t start, std::size_t n, std::size_t inner_end) {
  jump(start + n);
  if (is_id_start(peek())) {
    eat();
    eat_identifier_continuation(text_, cursor_);
    raw_.emplace_back(SyntaxKind::RawLang, cursor_);
  }
  // This optional space gets no token of its own; the next RawTrimmed token covers it.
  eat_if(' ');
  std::string_view inner = text_.substr(cursor_, inner_end - std::min(cursor_, inner_end));
  std::vector<std::string_view> lines = split_lines(inner);
  const std::size_t dedent = raw_dedent_width(lines);

  // Before a closing fence that follows a backtick, one space separates the two.
  std::size_t trimmed = inner.size();
  while (trimmed > 0) {
    Decoded d = decode_utf8_before(inner, trimmed);
    if (!is_white_space(d.c)) break;
    trimmed -= d.len;
  }
  // For content "`a` " the last visible character is a backtick, so the space after it is dropped
  // and the text is "`a`". Without that space the content's backtick would run into the fence.
  if (trimmed > 0 && inner[trimmed - 1] == '`' && lines.back().ends_with(' ')) {
    lines.back().remove_suffix(1);
  }

  auto blank = [](std::string_view line) {
    for (std::size_t i = 0; i < line.size();) {
      Decoded d = decode_utf8(line, i);
      if (!is_white_space(d.c)) return false;
      i += d.len;
    }
    return true;
  };
  std::size_t first = 0, last = lines.size();
  bool first_dropped = false;
  // A blank first line, the usual case after a language tag, and a blank last line before the
  // fence are not content. Moving the cursor past the blank characters lets the loop consume the
  // line break that follows them.
  if (blank(lines.front())) {
    cursor_ += lines.front().size();
    first = 1;
    first_dropped = true;
  }
  // The comparison with first keeps a single blank line from being dropped twice.
  if (last > first && blank(lines[last - 1])) --last;

  // Each line gives a RawTrimmed token for the line break and the removed indentation, then a Text
  // token. With lines "", "  a", "    b", "  " the dedent is 2 and the texts are "a" and "  b".
  for (std::size_t i = first; i < last; ++i) {
    std::string_view line = lines[i];
    // A first line that shares the line of the opening fence has no indentation to remove.
    std::size_t line_dedent = (i == 0 && !first_dropped) ? 0 : dedent;
    eat_newline(text_, cursor_);
    // The lines are views into text_, so the pointer difference is the line's offset in the
    // source.
    std::size_t line_start = static_cast<std::size_t>(line.data() - text_.data());
    std::size_t pos = 0;
    for (std::size_t k = 0; k < line_dedent && pos < line.size(); ++k) pos += decode_utf8(line, pos).len;
    cursor_ = line_start + pos;
    raw_.emplace_back(SyntaxKind::RawTrimmed, cursor_);
    cursor_ = line_start + line.size();
    raw_.emplace_back(SyntaxKind::Text, cursor_);
  }
  // A dropped last line or separating space becomes one more trimmed token, so the queue covers
  // the source without a gap up to the closing fence.
  if (cursor_ < inner_end) {
    jump(inner_end);
    raw_.emplace_back(SyntaxKind::RawTrimmed, cursor_);
  }
}

void Lexer::raw_inline(std::size_t start, std::size_t inner_end) {
  jump(start + 1);
  while (cursor_ < inner_end) {
    if (is_newline(peek())) {
      // The line break itself goes into a RawTrimmed token between two Text tokens, so "a\nb"
      // gives Text, RawTrimmed, Text.
      raw_.emplace_back(SyntaxKind::Text, cursor_);
      eat_newline(text_, cursor_);
      raw_.emplace_back(SyntaxKind::RawTrimmed, cursor_);
    } else {
      eat();
    }
  }
  raw_.emplace_back(SyntaxKind::Text, cursor_);
}

SyntaxKind Lexer::link() {
  LinkPrefix prefix = link_prefix(text_.substr(cursor_));
  cursor_ += prefix.len;
  if (prefix.balanced) return SyntaxKind::Link;
  return error("automatic links cannot contain unbalanced brackets, use the `link` function instead");
}

// ---- code ---------------------------------------------------------------------------------

SyntaxKind Lexer::code(std::size_t start, char32_t c) {
  switch (c) {
    case '"': return string();
    case '`': return raw(start);
    case '$': return SyntaxKind::Dollar;
    case '(': return SyntaxKind::LeftParen;
    case ')': return SyntaxKind::RightParen;
    case '{': return SyntaxKind::LeftBrace;
    case '}': return SyntaxKind::RightBrace;
    case '[': return SyntaxKind::LeftBracket;
    case ']': return SyntaxKind::RightBracket;
    case ',': return SyntaxKind::Comma;
    case ';': return SyntaxKind::Semicolon;
    case ':': return SyntaxKind::Colon;
    case '*': return eat_if('=') ? SyntaxKind::StarEq : SyntaxKind::Star;
    case '+': return eat_if('=') ? SyntaxKind::PlusEq : SyntaxKind::Plus;
    case '-':
    // The typographic minus U+2212 works like the ASCII hyphen.
    case 0x2212: return eat_if('=') ? SyntaxKind::HyphEq : SyntaxKind::Minus;
    case '/': return eat_if('=') ? SyntaxKind::SlashEq : SyntaxKind::Slash;
    case '!':
      if (eat_if('=')) return SyntaxKind::ExclEq;
      break;
    case '=':
      if (eat_if('>')) return SyntaxKind::Arrow;
      if (eat_if('=')) return SyntaxKind::EqEq;
      return SyntaxKind::Eq;
    case '<':
      // A label wins over a comparison when a label character follows directly, so "a < b"
      // compares but "a <b" tries to read a label.
      if (is_id_continue(peek())) return label();
      return eat_if('=') ? SyntaxKind::LtEq : SyntaxKind::Lt;
    case '>': return eat_if('=') ? SyntaxKind::GtEq : SyntaxKind::Gt;
    case '.':
      if (ascii_digit(peek())) return number(start, c);
      return eat_if('.') ? SyntaxKind::Dots : SyntaxKind::Dot;
    default:
      if (ascii_digit(c)) return number(start, c);
      if (is_id_start(c)) return ident(start);
      break;
  }
  std::string message = "the character `";
  utf8_append(message, c);
  message += "` is not valid in code";
  return error(std::move(message));
}

// Reads the rest of the word; its first character is already consumed.
SyntaxKind Lexer::ident(std::size_t start) {
  eat_identifier_continuation(text_, cursor_);
  std::string_view word = text_.substr(start, cursor_ - start);
  std::string_view before = text_.substr(0, start);
  // After an access dot or '@' a keyword is a plain name, so "x.in" ends in an identifier. After
  // ".." it is a keyword again, as in "..none".
  bool after_access = (before.ends_with('.') || before.ends_with('@')) && !before.ends_with("..");
  if (!after_access) {
    for (const Keyword& k : kKeywords) {
      if (k.text.size() == word.size() && k.text == word) return k.kind;
    }
  }
  return word == "_" ? SyntaxKind::Underscore : SyntaxKind::Ident;
}

// Reads generously first and validates later, so that a malformed number becomes one error token.
// "0b12" takes both digits, and the base 2 parse then rejects them.
SyntaxKind Lexer::number(std::size_t start, char32_t c) {
  int base = 10;
  std::size_t number_start = start;
  if (c == '0' && !done() && (text_[cursor_] == 'b' || text_[cursor_] == 'o' || text_[cursor_] == 'x')) {
    char letter = text_[cursor_++];
    base = letter == 'b' ? 2 : letter == 'o' ? 8 : 16;
    number_start = cursor_;
  }
  // Hex digits and letters cannot be told from a suffix, so all of them go into the number:
  // "0x10pt" is an invalid hexadecimal number, not a length.
  if (base == 16) {
    while (!done() && ascii_alnum(peek())) ++cursor_;
  } else {
    while (!done() && ascii_digit(peek())) ++cursor_;
  }
  // The dot is left alone in "1..2", where it belongs to "..", and in "1.abs", where a name
  // follows. "1." at the end of the text does take it and becomes a float.
  if (c != '.' && !at("..") && at(".")) {
    char32_t after_dot = peek_at(cursor_ + 1);
    if (after_dot == kNone || !is_id_start(after_dot)) {
      ++cursor_;
      if (base == 10) {
        while (!done() && ascii_digit(peek())) ++cursor_;
      }
    }
  }
  // "1em" keeps its unit, while "1e5" has an exponent.
  if (!at("em") && (at("e") || at("E"))) {
    ++cursor_;
    if (base == 10) {
      if (!eat_if('+')) eat_if('-');
      while (!done() && ascii_digit(peek())) ++cursor_;
    }
  }
  std::string_view number = text_.substr(number_start, cursor_ - number_start);
  std::size_t suffix_start = cursor_;
  if (!eat_if('%')) {
    while (!done() && ascii_alnum(peek())) ++cursor_;
  }
  std::string_view suffix = text_.substr(suffix_start, cursor_ - suffix_start);

  SyntaxKind kind = SyntaxKind::Error;
  std::int64_t int_value = 0;
  // The whole number must parse, not just its beginning. A decimal integer too large for 64 bits,
  // such as 9223372036854775808, falls through to the float attempt; in other bases it is an
  // error.
  auto [int_end, int_ec] = std::from_chars(number.data(), number.data() + number.size(), int_value, base);
  if (!number.empty() && int_ec == std::errc() && int_end == number.data() + number.size()) {
    kind = SyntaxKind::Int;
  } else if (base == 10) {
    double float_value = 0;
    auto [float_end, float_ec] = std::from_chars(number.data(), number.data() + number.size(), float_value);
    if (!number.empty() && float_ec == std::errc() && float_end == number.data() + number.size()) {
      kind = SyntaxKind::Float;
    }
  }
  if (kind == SyntaxKind::Error) {
    std::string_view what = base == 2    ? "invalid binary number: 0b"
                            : base == 8  ? "invalid octal number: 0o"
                            : base == 16 ? "invalid hexadecimal number: 0x"
                                         : "invalid number: ";
    return error(std::string(what) + std::string(number));
  }
  // The number is checked before its suffix, so a token with both wrong reports the number. A
  // known unit makes the kind Numeric for integers and floats alike.
  if (suffix.empty()) return kind;
  if (std::find(std::begin(kUnits), std::end(kUnits), suffix) != std::end(kUnits)) return SyntaxKind::Numeric;
  return error("invalid number suffix: " + std::string(suffix));
}

SyntaxKind Lexer::string() {
  bool escaped = false;
  while (!done()) {
    char32_t c = eat();
    if (c == '"' && !escaped) return SyntaxKind::Str;
    // A backslash toggles the flag, so the quote after one backslash is content and the quote
    // after two ends the string.
    escaped = c == '\\' ? !escaped : false;
  }
  return error("unclosed string");
}

// ---- math ---------------------------------------------------------------------------------

SyntaxKind Lexer::math(std::size_t start, char32_t c) {
  switch (c) {
    case '"': return string();
    case '\\': return escape();
    case '#': return SyntaxKind::Hash;
    case '$': return SyntaxKind::Dollar;
    case '&': return SyntaxKind::MathAlignPoint;
    case '\'': return SyntaxKind::Prime;
    case '/': return SyntaxKind::Slash;
    case '^': return SyntaxKind::Hat;
    case '_': return SyntaxKind::Underscore;
    case 0x221A:
    case 0x221B:
    case 0x221C: return SyntaxKind::Root;
    case '*': return SyntaxKind::Shorthand;
    case '-':
    case '!':
    case '.':
    case ':':
    case '<':
    case '=':
    case '>':
    case '[':
    case '|':
    case '~': {
      std::string_view rest = text_.substr(start);
      std::size_t best = 0;
      // Every candidate starts with the character at hand; comparing the first byte first
      // keeps the other shorthands from being compared at all.
      for (const Shorthand& s : kMathShorthands) {
        // Takes the longest shorthand regardless of table order: "<==>" passes the two-character
        // "<=" and ends with length 4. If nothing matches, as for a lone '.', the character is
        // treated as text.
        if (s.text.size() > best && s.text.front() == rest.front() && rest.starts_with(s.text)) best = s.text.size();
      }
      if (best > 0) {
        cursor_ = start + best;
        return SyntaxKind::Shorthand;
      }
      break;
    }
    default: break;
  }
  return math_ident_or_text(start, c);
}

SyntaxKind Lexer::math_ident_or_text(std::size_t start, char32_t c) {
  if (is_xid_start(c)) {
    char32_t next = peek();
    // A name needs at least two characters, so "x" is text and "xy" is a MathIdent. An underscore
    // ends it, because it is a token of its own in math: "ab_c" starts with the name "ab".
    if (next != kNone && next != '_' && is_xid_continue(next)) {
      while (!done()) {
        char32_t d = peek();
        if (d == '_' || !is_xid_continue(d)) break;
        eat();
      }
      return SyntaxKind::MathIdent;
    }
  }
  if (is_numeric(c)) {
    while (!done() && is_numeric(peek())) eat();
    if (at(".")) {
      char32_t after_dot = peek_at(cursor_ + 1);
      // The dot joins only when a digit follows: "3.14" is one token, while "3." leaves the dot
      // for the next call.
      if (after_dot != kNone && is_numeric(after_dot)) {
        ++cursor_;
        while (!done() && is_numeric(peek())) eat();
      }
    }
    return SyntaxKind::Text;
  }
  // Anything else is taken as a whole grapheme cluster, so a symbol keeps the combining marks that
  // follow it.
  cursor_ = grapheme_end(text_, start);
  return SyntaxKind::Text;
}

// ---- free functions -----------------------------------------------------------------------

LinkPrefix link_prefix(std::string_view text) {
  // Holds the brackets still open. In "a(b)." the pair closes, the trailing dot is then cut, and
  // the result is length 4 and balanced; "a(b" leaves one open and is unbalanced.
  std::string brackets;
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (ascii_alnum(static_cast<unsigned char>(c))) continue;
    if (std::string_view("!#$%&'*+,-./:;=?@_~").find(c) != std::string_view::npos) continue;
    if (c == '(' || c == '[') {
      brackets.push_back(c);
      continue;
    }
    if (c == ')' || c == ']') {
      char opener = c == ')' ? '(' : '[';
      if (brackets.empty()) break;
      char top = brackets.back();
      brackets.pop_back();
      if (top != opener) break;
      continue;
    }
    break;
  }
  while (i > 0 && std::string_view("!',.:;?").find(text[i - 1]) != std::string_view::npos) --i;
  return {i, brackets.empty()};
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t line_start = 0, i = 0;
  while (i < text.size()) {
    std::size_t at = i;
    if (eat_newline(text, i)) {
      lines.push_back(text.substr(line_start, at - line_start));
      line_start = i;
    } else {
      i += decode_utf8(text, i).len;
    }
  }
  // The remainder is added even when empty, so there is one line more than there are line breaks
  // and the result has at least one entry. raw_block relies on this when it uses front and back.
  lines.push_back(text.substr(line_start));
  return lines;
}

}  // namespace zarvo::syntax
