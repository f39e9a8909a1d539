/*
 * Recursive descent parser that turns markup, code or math text into a syntax tree, with problems
 * reported as error nodes inside it. The lexer supplies one current token; eating it appends a
 * leaf to a flat node list, and grammar methods fold the nodes since a marker into a parent.
 * Nested constructs switch the lexer mode and the newline mode through stacks, and leaving them
 * reads the current token again under the outer rules. Depth counts bound the nesting, while
 * checkpoints, a memo and a formula table let text be read again or reused.
 */
#include "zarvo/syntax/parser.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "zarvo/syntax/ast.h"
#include "zarvo/syntax/chars.h"
#include "zarvo/syntax/lexer.h"

namespace zarvo::syntax {
namespace {

using K = SyntaxKind;

// A set of kinds, tested with one bit lookup.
class KindSet {
 public:
  constexpr KindSet(std::initializer_list<K> kinds) {
    for (K k : kinds) add(k);
  }
  constexpr KindSet with(std::initializer_list<K> kinds) const {
    KindSet copy = *this;
    for (K k : kinds) copy.add(k);
    return copy;
  }
  constexpr bool contains(K k) const {
    auto i = static_cast<unsigned>(k);
    return (bits_[i / 64] >> (i % 64)) & 1;
  }

 private:
  constexpr void add(K k) {
    auto i = static_cast<unsigned>(k);
    bits_[i / 64] |= std::uint64_t{1} << (i % 64);
  }
  // Room for kinds numbered 0 to 191. Kind 70, for instance, is bit 6 of word 1, since 70 / 64 is
  // 1 and 70 % 64 is 6.
  std::array<std::uint64_t, 3> bits_{};
};

constexpr KindSet kMarkupExpr = {
    K::Text,      K::Space,         K::Linebreak,  K::Parbreak,   K::Escape,      K::Shorthand,
    K::SmartQuote, K::RawDelim,     K::Link,       K::Label,      K::RefMarker,   K::HeadingMarker,
    K::ListMarker, K::EnumMarker,   K::TermMarker, K::Hash,       K::LeftBracket, K::RightBracket,
    K::Colon,      K::Star,         K::Underscore, K::Dollar,     K::LineComment, K::BlockComment};
// Tokens that can start an expression straight after `#`. Unary signs and `_` are left out, as the
// atomic reading in code_expr_prec does not take them.
constexpr KindSet kAtomicCodeExpr = {
    K::RawDelim, K::Label,  K::LeftBrace, K::LeftBracket, K::LeftParen, K::Dollar,  K::None,
    K::Auto,     K::Let,    K::Set,       K::Show,        K::Context,   K::If,      K::For,
    K::While,    K::Break,  K::Continue,  K::Return,      K::Import,    K::Include, K::Ident,
    K::Bool,     K::Int,    K::Float,     K::Numeric,     K::Str};
constexpr KindSet kCodeExpr = kAtomicCodeExpr.with({K::Underscore, K::Plus, K::Minus, K::Not});
// After `#` these need a semicolon, a line break or the end of the enclosing content behind them,
// unlike other embedded expressions.
constexpr KindSet kStmt = {K::Let, K::Set, K::Show, K::Import, K::Include, K::Return};
constexpr KindSet kPattern = kAtomicCodeExpr.with({K::Underscore});
constexpr KindSet kArg = kCodeExpr.with({K::Dots});
constexpr KindSet kParam = kPattern.with({K::Dots});
constexpr KindSet kMathExpr = {K::Text,  K::Linebreak, K::Escape, K::Shorthand, K::MathIdent,
                               K::MathAlignPoint, K::Hash, K::Prime, K::Root, K::Str};
constexpr KindSet kUnaryOp = {K::Plus, K::Minus, K::Not};
constexpr KindSet kBinaryOp = {K::Star,   K::Plus,    K::Minus,  K::Slash,  K::Eq,  K::EqEq,
                               K::ExclEq, K::Lt,      K::LtEq,   K::Gt,     K::GtEq, K::PlusEq,
                               K::HyphEq, K::StarEq,  K::SlashEq, K::And,   K::Or,  K::In};

// Called when a grammar method was entered at the wrong token, which is a mistake in the parser
// and not in the text. Mistakes in the text become error nodes; this ends the process.
[[noreturn]] void grammar_fault(SyntaxKind wanted, SyntaxKind found) {
  std::fprintf(stderr, "parser: expected %s, found %s\n", syntax_kind_debug_name(wanted).data(),
               syntax_kind_debug_name(found).data());
  std::abort();
}

// What a line break inside code does to the current token. Stop turns it into Eof, Contextual does
// so unless the next token past trivia is `.` or `else`, and Continue leaves it as ordinary
// trivia.
enum class NewlineMode : std::uint8_t { Stop, Contextual, Continue };

// Where a markup run ends besides the end of the text.
enum class MarkupStop : std::uint8_t { Nothing, Bracket, Strong, Emph, Heading, Term };

// Where a statement sequence ends besides the end of the text.
enum class CodeStop : std::uint8_t { Nothing, Closers };

// As a minimum indent this is larger than a column can be, so a run ends at its first line break.
constexpr std::size_t kEveryLine = std::numeric_limits<std::size_t>::max();

using Marker = std::size_t;
constexpr Marker kNoMarker = std::numeric_limits<Marker>::max();

// A position to go back to. It holds neither the mode stacks nor the depth count, so it has to be
// restored at the same nesting where it was taken.
struct Checkpoint {
  Lexer lexer;
  std::size_t prev_end;
  std::size_t current_start;
  SyntaxKind current;
  std::size_t node_count;
};

struct MemoEntry {
  std::size_t begin;
  std::size_t end;
  Checkpoint checkpoint;
};

// Names bound by one pattern or parameter list; views into the parsed text.
using NameSet = std::unordered_set<std::string_view>;

// Holds the unfinished tree as a flat list in text order. Markers are plain indices, so wrapping,
// inserting or erasing makes those behind the changed place stale; methods therefore wrap from the
// inside out.
class Parser {
 public:
  // Reads the first token without skipping, so leading trivia can still be the current token when
  // a root method starts.
  Parser(std::string_view text, LexMode mode) : text_(text), lexer_(text, mode) {
    lex();
  }

  // Moves out the first node alone, so the root method has to run before this, and the parser is
  // spent afterwards.
  SyntaxNode finish() {
    if (nodes_.empty()) return SyntaxNode();
    return std::move(nodes_.front());
  }

  // ---- grammar entry points ----
  void markup_root();
  void code_root();
  void math_root();

 private:
  // ---- token machinery ----
  SyntaxKind current() const { return current_; }
  // The lexer stands just behind the current token, so this holds until the next lex. That is why
  // eat has to save before it lexes.
  std::size_t current_end() const { return lexer_.cursor(); }
  std::string_view current_text() const {
    return text_.substr(current_start_, current_end() - current_start_);
  }
  bool at(K kind) const { return current_ == kind; }
  bool at_set(const KindSet& set) const { return set.contains(current_); }
  // prev_end_ stays put while trivia is skipped, so equality means that nothing lies between the
  // two tokens. This tells the call `f(x)` from `f (x)`.
  bool directly_at(K kind) const { return current_ == kind && prev_end_ == current_start_; }
  bool end() const { return current_ == K::Eof; }
  Marker marker() const { return nodes_.size(); }

  void lex();
  void save();
  void skip();
  void unskip();
  void eat() {
    save();
    lex();
    skip();
  }
  bool eat_if(K kind) {
    if (!at(kind)) return false;
    eat();
    return true;
  }
  bool eat_if_direct(K kind) {
    if (!directly_at(kind)) return false;
    eat();
    return true;
  }
  void assert_at(K kind) {
    if (current_ != kind) grammar_fault(kind, current_);
    eat();
  }
  // save builds the leaf from current_, so overwriting that first stores the same text under
  // another kind.
  void convert(K kind) {
    current_ = kind;
    eat();
  }
  bool expect(K kind);
  std::size_t eat_and_get() {
    std::size_t index = nodes_.size();
    eat();
    return index;
  }
  Marker before_trivia() const;
  void wrap(Marker from, K kind) { wrap_within(from, before_trivia(), kind); }
  void wrap_within(Marker from, Marker to, K kind);
  void expected(std::string_view thing);
  void expected_at(Marker at, std::string_view thing);
  void trim_errors();
  void unexpected();
  void expect_closing_delimiter(Marker open, K kind);
  // Takes effect from the next lex on, as the current token was read in the old mode. Callers
  // enter first and then eat the opening delimiter, so the token behind it is read in the new
  // mode.
  void enter(LexMode mode) {
    modes_.push_back(lexer_.mode());
    lexer_.set_mode(mode);
  }
  void exit();
  void enter_newline_mode(NewlineMode mode) { newline_modes_.push_back(mode); }
  void exit_newline_mode();
  Checkpoint checkpoint() const {
    return {lexer_, prev_end_, current_start_, current_, nodes_.size()};
  }
  // Also drops the nodes added since the checkpoint. It can only shorten the list, so nodes from
  // before the checkpoint must not have been wrapped in between.
  void restore(const Checkpoint& cp);
  // Restores the lexer state only, keeping the node list as it is.
  void restore_position(const Checkpoint& cp);
  std::size_t column(std::size_t offset) const;
  SyntaxNode& node_at(Marker m) { return nodes_[m]; }
  bool kind_at(Marker m, K kind) const { return m < nodes_.size() && nodes_[m].kind() == kind; }

  // ---- nesting bound ----
  class DepthGuard {
   public:
    // The level is counted even when it is refused, and the destructor gives it back in both
    // cases.
    explicit DepthGuard(Parser& p) : p_(p) { ok_ = ++p_.depth_ <= kMaxParseDepth; }
    ~DepthGuard() { --p_.depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    bool ok() const { return ok_; }

   private:
    Parser& p_;
    bool ok_;
  };
  // Left-nested chains (calls, field accesses, binary operators, math attachments) deepen
  // the tree without deepening the recursion; each link counts towards the same bound.
  class ChainDepth {
   public:
    explicit ChainDepth(Parser& p) : p_(p) {}
    ~ChainDepth() { p_.depth_ -= links_; }
    ChainDepth(const ChainDepth&) = delete;
    ChainDepth& operator=(const ChainDepth&) = delete;
    bool step() {
      // Counted before the test, so the destructor also gives back a refused link. Links stay
      // counted while a right operand is parsed, so a long chain leaves less room for nesting
      // inside it.
      ++links_;
      return ++p_.depth_ <= kMaxParseDepth;
    }

   private:
    Parser& p_;
    std::size_t links_ = 0;
  };
  void too_deep();

  // ---- markup ----
  void markup_exprs(bool at_start, std::size_t min_indent, MarkupStop stop);
  bool markup_stops(MarkupStop stop) const;
  void markup_expr(bool& at_start);
  void strong();
  void emph();
  void heading();
  void list_item(K marker_kind, K item_kind);
  void term_item();
  void reference();
  void raw();
  void equation();
  void embedded_code_expr();
  void whitespace_line();
  void content_block();

  // ---- code ----
  void code_stmts(CodeStop stop);
  bool code_stops(CodeStop stop) const {
    return stop == CodeStop::Closers && (at(K::RightBrace) || at(K::RightBracket) || at(K::RightParen));
  }
  void code_block();
  void code_expr() { code_expr_prec(false, 0); }
  void code_expr_prec(bool atomic, int min_prec);
  void code_primary(Marker m, bool atomic);
  void block();
  void let_binding();
  void set_rule();
  void show_rule();
  void contextual(bool atomic);
  void conditional();
  void while_loop();
  void for_loop();
  void module_import();
  void import_items();
  void module_include();
  void break_stmt();
  void continue_stmt();
  void return_stmt();

  // ---- arguments, parameters, patterns ----
  void args();
  void arg(NameSet& seen);
  void params();
  void param(NameSet& seen, bool& sink);
  void pattern(bool reassignment, NameSet& seen, std::string_view label);
  void pattern_leaf(bool reassignment, NameSet& seen, std::string_view label);
  void destructuring_or_parenthesized(bool reassignment, NameSet& seen);

  // ---- parenthesized expressions ----
  void parenthesized(bool atomic);
  enum class GroupKind : std::uint8_t { Unknown, Array, Dict };
  K parenthesized_or_array_or_dict();
  void group_item(GroupKind& kind, bool& maybe_just_parens, std::unordered_set<std::string>& keys);

  // ---- math ----
  void math_exprs_until_dollar();
  void math_expr() { math_expr_prec(0, K::Eof); }
  void math_expr_prec(int min_prec, K stop);
  void math_delimited();
  void math_unparen(Marker m);
  void math_args();
  void math_close_arg(Marker arg, Marker named);
  bool next_is_math_field() const;

  std::string_view text_;
  Lexer lexer_;
  SyntaxKind current_ = K::Eof;
  std::size_t current_start_ = 0;
  std::size_t prev_end_ = 0;
  std::vector<SyntaxNode> nodes_;
  std::vector<LexMode> modes_;
  std::vector<NewlineMode> newline_modes_;
  std::unordered_map<std::size_t, MemoEntry> memo_;
  std::vector<SyntaxNode> memo_arena_;
  // Formulas of markup already parsed, by their text from `$` to `$`: the same text at the
  // same depth parses to the same tree, whose records the copies share until the spans are
  // numbered.
  struct ParsedEquation {
    SyntaxNode node;
    std::size_t depth;
  };
  std::unordered_map<std::string_view, ParsedEquation> equations_;
  std::size_t depth_ = 0;
};

// ---- token machinery ----------------------------------------------------------------------

void Parser::lex() {
  current_start_ = lexer_.cursor();
  current_ = lexer_.next();
  // Newline modes apply to code alone; in markup a line break is content, which markup_exprs
  // handles.
  if (lexer_.mode() != LexMode::Code || !lexer_.newline()) return;
  NewlineMode mode = newline_modes_.empty() ? NewlineMode::Continue : newline_modes_.back();
  switch (mode) {
    // The token that holds the line break is itself replaced by Eof. current_start_ still points
    // at its first character, which lets exit_newline_mode read it again as trivia.
    case NewlineMode::Stop: current_ = K::Eof; break;
    case NewlineMode::Contextual: {
      // Peeks with a copy, so the real lexer stays just behind the line break. A next line
      // starting with `.map` goes on with the expression, while one starting with a name ends it.
      Lexer ahead = lexer_;
      K next;
      do {
        next = ahead.next();
      } while (is_trivia(next));
      if (next != K::Dot && next != K::Else) current_ = K::Eof;
      break;
    }
    case NewlineMode::Continue: break;
  }
}

void Parser::save() {
  std::string_view text = current_text();
  if (current_ == K::Error) {
    nodes_.push_back(SyntaxNode::error(Str(lexer_.take_error()), Str(text)));
  } else {
    nodes_.push_back(SyntaxNode::leaf(current_, Str(text)));
  }
  // Outside markup, trivia leaves prev_end_ at the end of the last real token. directly_at,
  // before_trivia and unskip depend on this.
  if (lexer_.mode() == LexMode::Markup || !is_trivia(current_)) prev_end_ = current_end();
}

void Parser::skip() {
  if (lexer_.mode() == LexMode::Markup) return;
  while (is_trivia(current_)) {
    save();
    lex();
  }
}

// Undoes skip: takes trailing trivia off the list and reads it again as the current token, so that
// an outer mode can decide what it means.
void Parser::unskip() {
  if (lexer_.mode() == LexMode::Markup || prev_end_ == current_start_) return;
  bool popped = false;
  while (!nodes_.empty() && is_trivia(nodes_.back().kind())) {
    nodes_.pop_back();
    popped = true;
  }
  // Trivia that a wrap has already taken into a node stay there; lexing them again would
  // put their text into the tree twice.
  if (!popped) return;
  lexer_.jump(prev_end_);
  lex();
}

// Returns true when the token was there. A missing token is reported and nothing is eaten, except
// that a keyword standing where a name belongs is eaten and marked itself.
bool Parser::expect(K kind) {
  if (at(kind)) {
    eat();
    return true;
  }
  if (kind == K::Ident && is_keyword(current_)) {
    trim_errors();
    std::size_t index = eat_and_get();
    node_at(index).mark_expected("identifier");
  } else {
    expected(syntax_kind_name(kind));
  }
  return false;
}

// Index just behind the last real node. Parents that end here and errors inserted here leave the
// trailing trivia outside, to belong to an outer node.
Marker Parser::before_trivia() const {
  std::size_t i = nodes_.size();
  if (lexer_.mode() != LexMode::Markup && prev_end_ != current_start_) {
    while (i > 0 && is_trivia(nodes_[i - 1].kind())) --i;
  }
  return i;
}

// Replaces the nodes from `from` up to `to` by one parent that holds them. Both ends are clamped,
// so a start behind the end gives an empty parent. For the block `{ }` the list is `{`, space; the
// body marker 2 is cut to 1, the result of before_trivia, and an empty Code node goes in between.
void Parser::wrap_within(Marker from, Marker to, K kind) {
  to = std::min(to, nodes_.size());
  from = std::min(from, to);
  std::vector<SyntaxNode> children(std::make_move_iterator(nodes_.begin() + from),
                                   std::make_move_iterator(nodes_.begin() + to));
  if (to == nodes_.size()) {
    nodes_.resize(from);
    nodes_.push_back(SyntaxNode::inner(kind, std::move(children)));
  } else if (from == to) {
    nodes_.insert(nodes_.begin() + from, SyntaxNode::inner(kind, {}));
  } else {
    nodes_.erase(nodes_.begin() + from + 1, nodes_.begin() + to);
    nodes_[from] = SyntaxNode::inner(kind, std::move(children));
  }
}

void Parser::expected(std::string_view thing) {
  Marker at = before_trivia();
  // An error right before this place already tells of the problem, so a second one is not stacked
  // on it.
  if (at > 0 && nodes_[at - 1].kind() == K::Error) return;
  expected_at(at, thing);
}

// The error has empty text, so it adds no source text to the tree. Inserting it moves the nodes
// behind `at` up by one, so markers past that place are stale afterwards.
void Parser::expected_at(Marker at, std::string_view thing) {
  std::string message = "expected ";
  message += thing;
  nodes_.insert(nodes_.begin() + std::min(at, nodes_.size()), SyntaxNode::error(Str(message), Str()));
}

// Removes empty errors just before the trailing trivia. This is for a token about to be marked
// itself, so that one mistake is not told twice. Errors that hold text stay, as dropping them
// would lose source text.
void Parser::trim_errors() {
  Marker end = before_trivia();
  Marker start = end;
  while (start > 0 && nodes_[start - 1].kind() == K::Error && nodes_[start - 1].is_empty()) --start;
  nodes_.erase(nodes_.begin() + start, nodes_.begin() + end);
}

// Eats the current token and marks it, which is what moves the parsing loops forward over a token
// that their rules do not accept.
void Parser::unexpected() {
  trim_errors();
  std::size_t index = eat_and_get();
  node_at(index).mark_unexpected();
}

// Blames the opening delimiter, not the place where the text ran out. `open` must still be the
// index of that token, so this runs before the wrap that takes it in.
void Parser::expect_closing_delimiter(Marker open, K kind) {
  if (!eat_if(kind) && open < nodes_.size()) node_at(open).turn_into_error(Str("unclosed delimiter"));
}

// The token behind the construct was read by the inner rules, so it is read again by the outer
// ones. With `#x y` in markup, the space was skipped as code trivia; unskip takes it back and it
// becomes a markup space. unskip has to run before set_mode, as it does nothing in markup.
void Parser::exit() {
  LexMode mode = modes_.back();
  modes_.pop_back();
  if (mode == lexer_.mode()) return;
  unskip();
  lexer_.set_mode(mode);
  lexer_.jump(current_start_);
  lex();
  skip();
}

// The line break that ended the inner expression may be plain trivia for the outer mode, so the
// token is read again once the inner entry is gone.
void Parser::exit_newline_mode() {
  unskip();
  if (!newline_modes_.empty()) newline_modes_.pop_back();
  // After unskip the current token starts at prev_end, unless skipped trivia are already
  // inside a wrapped node; either way lexing again starts where the tree ends.
  lexer_.jump(current_start_);
  lex();
  skip();
}

void Parser::restore(const Checkpoint& cp) {
  restore_position(cp);
  if (nodes_.size() > cp.node_count) nodes_.resize(cp.node_count);
}

void Parser::restore_position(const Checkpoint& cp) {
  lexer_ = cp.lexer;
  prev_end_ = cp.prev_end;
  current_start_ = cp.current_start;
  current_ = cp.current;
}

// Counts back to the last line break in decoded characters, so a multibyte letter adds one. In
// `ab`, line break, `cd`, offset 5 passes `d` and `c` and gives 2.
std::size_t Parser::column(std::size_t offset) const {
  std::size_t count = 0;
  std::size_t pos = std::min(offset, text_.size());
  while (pos > 0) {
    Decoded d = decode_utf8_before(text_, pos);
    if (is_newline(d.c)) break;
    pos -= d.len;
    ++count;
  }
  return count;
}

// Beyond the nesting bound the rest of the construct becomes one error node: the current
// token and what follows it up to the closing bracket of the enclosing group (or the end of
// an equation, or of the text), with brackets counted so that a nested group is taken whole.
void Parser::too_deep() {
  if (end()) return;
  const std::size_t start = current_start_;
  // At least one byte is taken, and a closer inside the current token does not end the scan, so
  // loops that call this move forward.
  const std::size_t first_end = std::max(current_end(), start + 1);
  const bool math = lexer_.mode() == LexMode::Math;
  std::size_t depth = 0;
  std::size_t pos = start;
  for (; pos < text_.size(); ++pos) {
    char b = text_[pos];
    bool closer = b == ')' || b == ']' || b == '}';
    // From the start of `(a) b) c` the first `)` brings depth back to 0 and the second, at offset
    // 5, ends the scan. The error node holds `(a) b` and the closer is left for the enclosing
    // group.
    if (pos >= first_end && depth == 0 && (closer || (math && b == '$'))) break;
    if (b == '(' || b == '[' || b == '{') {
      ++depth;
    } else if (closer && depth > 0) {
      --depth;
    }
  }
  while (!is_char_boundary(text_, pos)) ++pos;
  nodes_.push_back(SyntaxNode::error(Str(kTooDeepMessage), Str(text_.substr(start, pos - start))));
  lexer_.jump(pos);
  prev_end_ = pos;
  lex();
  skip();
}

// ---- markup -------------------------------------------------------------------------------

void Parser::markup_root() {
  markup_exprs(true, 0, MarkupStop::Nothing);
  wrap(0, K::Markup);
}

// Tests the current token without eating it. The method that started the run eats its stopper or
// leaves it to an outer run, as when `]` ends an unclosed `*`.
bool Parser::markup_stops(MarkupStop stop) const {
  switch (stop) {
    case MarkupStop::Nothing: return false;
    case MarkupStop::Bracket: return at(K::RightBracket);
    // A paragraph break or `]` also ends the run, so an unclosed `*` does not reach past its own
    // paragraph or block.
    case MarkupStop::Strong: return at(K::Star) || at(K::Parbreak) || at(K::RightBracket);
    case MarkupStop::Emph: return at(K::Underscore) || at(K::Parbreak) || at(K::RightBracket);
    case MarkupStop::Heading: {
      if (at(K::Label) || at(K::RightBracket)) return true;
      if (at(K::Space)) {
        // The space before a label ends the heading too, so in `= Title <intro>` both stay outside
        // the heading and its body is just `Title`.
        Lexer ahead = lexer_;
        return ahead.next() == K::Label;
      }
      return false;
    }
    case MarkupStop::Term: return at(K::Colon) || at(K::RightBracket);
  }
  return false;
}

// Parses markup until a stopper, a line indented less than min_indent, or the end. A min_indent of
// 0 turns the indent test off.
void Parser::markup_exprs(bool at_start, std::size_t min_indent, MarkupStop stop) {
  DepthGuard guard(*this);
  if (!guard.ok()) return too_deep();
  // Open brackets that are plain text. In the content block `[a [b] c]` the first `]` lowers this
  // back to 0 and becomes text, and the second one meets the stop test.
  std::size_t nesting = 0;
  while (!end()) {
    if (at(K::LeftBracket)) {
      ++nesting;
    } else if (at(K::RightBracket) && nesting > 0) {
      --nesting;
    } else if (markup_stops(stop)) {
      break;
    }
    if (lexer_.newline()) {
      at_start = true;
      // The token ends where the content of the next line starts, so this measures that line's
      // indent. An item `- a` at column 0 has min_indent 1: a line at column 2 stays in it and one
      // at column 0 ends it. The line break is not eaten, so the outer run sees it and sets its
      // own at_start.
      if (min_indent > 0 && column(current_end()) < min_indent) break;
      eat();
      continue;
    }
    if (at_set(kMarkupExpr)) {
      markup_expr(at_start);
    } else {
      unexpected();
    }
  }
}

void Parser::markup_expr(bool& at_start) {
  switch (current_) {
    // Returning early leaves at_start as it was, so a marker behind leading spaces or a comment
    // still opens an item.
    case K::Space:
    case K::Parbreak:
    case K::LineComment:
    case K::BlockComment: eat(); return;
    case K::Text:
    case K::Linebreak:
    case K::Escape:
    case K::Shorthand:
    case K::SmartQuote:
    case K::Link:
    case K::Label: eat(); break;
    case K::RawDelim: raw(); break;
    case K::RefMarker: reference(); break;
    case K::HeadingMarker:
      if (at_start) {
        heading();
      } else {
        convert(K::Text);
      }
      break;
    case K::ListMarker:
      if (at_start) {
        list_item(K::ListMarker, K::ListItem);
      } else {
        convert(K::Text);
      }
      break;
    case K::EnumMarker:
      if (at_start) {
        list_item(K::EnumMarker, K::EnumItem);
      } else {
        convert(K::Text);
      }
      break;
    case K::TermMarker:
      if (at_start) {
        term_item();
      } else {
        convert(K::Text);
      }
      break;
    case K::Hash: embedded_code_expr(); break;
    case K::Star: strong(); break;
    case K::Underscore: emph(); break;
    case K::Dollar: equation(); break;
    case K::LeftBracket:
    case K::RightBracket:
    case K::Colon: convert(K::Text); break;
    default: unexpected(); break;
  }
  // Content has been read on this line, so markers that follow become text until the next line
  // break.
  at_start = false;
}

// The body gets a Markup node even when it is empty, which keeps the shape of the Strong node the
// same.
void Parser::strong() {
  Marker m = marker();
  assert_at(K::Star);
  Marker m2 = marker();
  markup_exprs(false, 0, MarkupStop::Strong);
  wrap(m2, K::Markup);
  expect_closing_delimiter(m, K::Star);
  wrap(m, K::Strong);
}

void Parser::emph() {
  Marker m = marker();
  assert_at(K::Underscore);
  Marker m2 = marker();
  markup_exprs(false, 0, MarkupStop::Emph);
  wrap(m2, K::Markup);
  expect_closing_delimiter(m, K::Underscore);
  wrap(m, K::Emph);
}

void Parser::heading() {
  Marker m = marker();
  assert_at(K::HeadingMarker);
  whitespace_line();
  Marker m2 = marker();
  markup_exprs(false, kEveryLine, MarkupStop::Heading);
  wrap(m2, K::Markup);
  wrap(m, K::Heading);
}

void Parser::list_item(K marker_kind, K item_kind) {
  Marker m = marker();
  // Measured before the marker is eaten. A marker at column 2 gives 3, so a following line has to
  // start at least one column to its right to belong to the item.
  std::size_t min_indent = column(current_start_) + 1;
  assert_at(marker_kind);
  whitespace_line();
  Marker m2 = marker();
  markup_exprs(false, min_indent, MarkupStop::Bracket);
  wrap(m2, K::Markup);
  wrap(m, item_kind);
}

void Parser::term_item() {
  Marker m = marker();
  assert_at(K::TermMarker);
  // prev_end_ is now the end of the marker, so the description may go on over lines that start at
  // that column or further right. The term itself has to fit on one line.
  std::size_t min_indent = column(prev_end_);
  whitespace_line();
  Marker m2 = marker();
  markup_exprs(false, kEveryLine, MarkupStop::Term);
  wrap(m2, K::Markup);
  expect(K::Colon);
  whitespace_line();
  Marker m3 = marker();
  markup_exprs(false, min_indent, MarkupStop::Bracket);
  wrap(m3, K::Markup);
  wrap(m, K::TermItem);
}

void Parser::reference() {
  Marker m = marker();
  assert_at(K::RefMarker);
  // The content has to touch the reference: in markup a space is a token of its own and would be
  // the current one here.
  if (directly_at(K::LeftBracket)) content_block();
  wrap(m, K::Ref);
}

void Parser::raw() {
  Marker m = marker();
  enter(LexMode::Raw);
  assert_at(K::RawDelim);
  while (!at(K::RawDelim) && !end()) eat();
  expect(K::RawDelim);
  exit();
  wrap(m, K::Raw);
}

void Parser::equation() {
  // A formula in markup that holds no code and no other `$` is the text up to the next `$`;
  // its tree and what follows it do not depend on what came before, only on the depth.
  std::string_view text;
  if (lexer_.mode() == LexMode::Markup && at(K::Dollar)) {
    const std::size_t close = text_.find('$', current_start_ + 1);
    if (close != std::string_view::npos) {
      text = text_.substr(current_start_, close + 1 - current_start_);
      // Embedded code can hold a `$` of its own, so the next `$` need not be the one that closes
      // the formula.
      if (text.find('#') != std::string_view::npos) text = {};
    }
  }
  if (!text.empty()) {
    // The depth must match, since a formula that fits at one depth can hit the nesting bound at a
    // greater one. In `$x$ and $x$` the second formula starts at 8, its text has 3 bytes, and
    // reading goes on at 11.
    if (auto found = equations_.find(text); found != equations_.end() && found->second.depth == depth_) {
      // Where the parse of the formula leaves off: after the closing `$`, back in markup.
      nodes_.push_back(found->second.node);
      prev_end_ = current_start_ + text.size();
      lexer_.jump(prev_end_);
      lex();
      return;
    }
  }
  Marker m = marker();
  enter(LexMode::Math);
  assert_at(K::Dollar);
  Marker m2 = marker();
  math_exprs_until_dollar();
  wrap(m2, K::Math);
  expect_closing_delimiter(m, K::Dollar);
  exit();
  wrap(m, K::Equation);
  // A result is kept if its tree holds no error and is as long as the searched text. Where the
  // formula runs on past the first `$` found, the lengths differ and nothing is stored. emplace
  // leaves an older entry in place, so a formula stays tied to the depth it was first kept at.
  if (!text.empty() && m + 1 == nodes_.size()) {
    const SyntaxNode& made = nodes_[m];
    if (made.kind() == K::Equation && !made.erroneous() && made.len() == text.size())
      equations_.emplace(text, ParsedEquation{made, depth_});
  }
}

// Reads `#` and the code behind it from markup or math. A line break ends the code, because Stop
// turns it into Eof. The two modes are left in reverse order, after which the next token has been
// read again by the rules of the surrounding text.
void Parser::embedded_code_expr() {
  enter_newline_mode(NewlineMode::Stop);
  enter(LexMode::Code);
  assert_at(K::Hash);
  // Eating `#` also skipped the trivia behind it. This brings it back, so `# x` meets a space here
  // and is reported as a missing expression instead of taking `x`.
  unskip();
  const bool stmt = at_set(kStmt);
  const bool atomic_start = at_set(kAtomicCodeExpr);
  code_expr_prec(true, 0);
  // A token such as `)` in `#)` was reported but not eaten. Taking it as unexpected also removes
  // the empty error set just before it, so one report remains.
  if (!atomic_start && !is_trivia(current_) && !end()) unexpected();
  if (stmt) {
    if (at(K::RightBracket) || end()) {
      // a line break or the end of the enclosing content closes the statement
    } else if (at(K::Semicolon)) {
      eat();
    } else {
      expected("semicolon or line break");
    }
  } else {
    // Here the semicolon is optional and has to touch the expression: `#x;` takes it, while in `#x
    // ;` it stays outside.
    eat_if_direct(K::Semicolon);
  }
  exit();
  exit_newline_mode();
}

// Eats spaces and comments but not a token with a line break, so a marker with nothing behind it
// on its line gets an empty body.
void Parser::whitespace_line() {
  while (!lexer_.newline() && is_trivia(current_)) eat();
}

void Parser::content_block() {
  DepthGuard guard(*this);
  if (!guard.ok()) return too_deep();
  Marker m = marker();
  enter(LexMode::Markup);
  assert_at(K::LeftBracket);
  Marker m2 = marker();
  // at_start is true, so a heading or list can open right behind the `[`.
  markup_exprs(true, 0, MarkupStop::Bracket);
  wrap(m2, K::Markup);
  expect_closing_delimiter(m, K::RightBracket);
  exit();
  wrap(m, K::ContentBlock);
}

// ---- code ---------------------------------------------------------------------------------

void Parser::code_root() {
  Marker m = marker();
  // The constructor does not skip, and the code rules expect to start on a real token.
  skip();
  code_stmts(CodeStop::Nothing);
  // wrap would leave trailing trivia outside the root, and finish, which returns the first node
  // alone, would lose it.
  wrap_within(m, nodes_.size(), K::Code);
}

// Runs each statement under its own Contextual mode, where a line break reads as Eof. For `a`,
// line break, `b`, end() is true after `a`, so no semicolon is asked for; leaving the mode reads
// the break again as trivia if the outer mode is Continue, and `b` comes next. In `a b` the error
// goes in right after `a`.
void Parser::code_stmts(CodeStop stop) {
  while (!end() && !code_stops(stop)) {
    enter_newline_mode(NewlineMode::Contextual);
    if (at_set(kCodeExpr)) {
      code_expr();
      if (!end() && !code_stops(stop) && !eat_if(K::Semicolon)) expected("semicolon or line break");
      exit_newline_mode();
    } else {
      // Once the statement's mode is gone, Eof means the end for the surrounding code and not just
      // a line break, so the loop may stop on it.
      exit_newline_mode();
      if (end()) break;
      unexpected();
    }
  }
}

void Parser::code_block() {
  DepthGuard guard(*this);
  if (!guard.ok()) return too_deep();
  Marker m = marker();
  enter(LexMode::Code);
  // Between braces a line break is trivia, whatever the mode around the block, such as Stop after
  // `#`.
  enter_newline_mode(NewlineMode::Continue);
  assert_at(K::LeftBrace);
  Marker m2 = marker();
  code_stmts(CodeStop::Closers);
  wrap(m2, K::Code);
  expect_closing_delimiter(m, K::RightBrace);
  exit();
  exit_newline_mode();
  wrap(m, K::CodeBlock);
}

// Precedence climbing: reads one operand, then folds calls, field accesses and operators of at
// least min_prec around it, starting from the same marker. atomic is the narrow reading used after
// `#` and for pattern leaves, which takes neither unary nor binary operators and accepts a field
// only where its dot and name touch.
void Parser::code_expr_prec(bool atomic, int min_prec) {
  DepthGuard guard(*this);
  if (!guard.ok()) return too_deep();
  Marker m = marker();
  if (!atomic && at_set(kUnaryOp)) {
    UnaryOp op = *unary_op_from_token(current_);
    eat();
    code_expr_prec(false, unary_op_precedence(op));
    wrap(m, K::Unary);
  } else {
    code_primary(m, atomic);
  }

  ChainDepth chain(*this);
  while (true) {
    // A bracket makes a call only without trivia before it. In `if x [a]` the space keeps the
    // block from becoming an argument of `x`.
    if (directly_at(K::LeftParen) || directly_at(K::LeftBracket)) {
      if (!chain.step()) {
        too_deep();
        break;
      }
      args();
      wrap(m, K::FuncCall);
      continue;
    }
    if (atomic) {
      bool field = false;
      if (directly_at(K::Dot)) {
        // The dot may be the full stop of a sentence, as in `#x. Then`, so it is taken only when a
        // name follows at once.
        Lexer ahead = lexer_;
        field = ahead.next() == K::Ident;
      }
      if (!field) break;
    }
    if (at(K::Dot)) {
      if (!chain.step()) {
        too_deep();
        break;
      }
      eat();
      expect(K::Ident);
      wrap(m, K::FieldAccess);
      continue;
    }
    std::optional<BinaryOp> op;
    if (at_set(kBinaryOp)) {
      op = binary_op_from_token(current_);
    } else if (min_prec <= 4 && eat_if(K::Not)) {
      // `not` is already in the node list here and cannot be handed back to an outer level, which
      // is why min_prec was tested before eating it.
      if (at(K::In)) {
        op = BinaryOp::NotIn;
      } else {
        expected("keyword `in`");
        break;
      }
    } else {
      break;
    }
    const BinaryOpInfo& info = binary_op_info(*op);
    int prec = info.precedence;
    if (prec < min_prec) break;
    // The right operand of a left-associative operator takes tighter operators only. In `a - b -
    // c` the operand `b` is read one level higher, the second `-` falls below that level, and the
    // outer loop folds it as `(a - b) - c`.
    if (info.assoc == Assoc::Left) ++prec;
    if (!chain.step()) {
      too_deep();
      break;
    }
    eat();
    code_expr_prec(false, prec);
    wrap(m, K::Binary);
  }
}

void Parser::code_primary(Marker m, bool atomic) {
  switch (current_) {
    case K::Ident:
      eat();
      if (!atomic && at(K::Arrow)) {
        // A bare name before `=>` is folded into Params, so a closure has the same shape with and
        // without parentheses. The atomic reading skips this, so `#x => y` embeds just `x`.
        wrap(m, K::Params);
        assert_at(K::Arrow);
        code_expr();
        wrap(m, K::Closure);
      }
      return;
    case K::Underscore:
      if (atomic) break;
      eat();
      if (at(K::Arrow)) {
        wrap(m, K::Params);
        eat();
        code_expr();
        wrap(m, K::Closure);
      } else if (eat_if(K::Eq)) {
        code_expr();
        wrap(m, K::DestructAssignment);
      } else {
        node_at(m).mark_expected("expression");
      }
      return;
    case K::LeftBrace: code_block(); return;
    case K::LeftBracket: content_block(); return;
    case K::LeftParen: parenthesized(atomic); return;
    case K::Dollar: equation(); return;
    case K::RawDelim: raw(); return;
    case K::Label:
    case K::None:
    case K::Auto:
    case K::Bool:
    case K::Int:
    case K::Float:
    case K::Numeric:
    case K::Str: eat(); return;
    case K::Let: let_binding(); return;
    case K::Set: set_rule(); return;
    case K::Show: show_rule(); return;
    case K::Context: contextual(atomic); return;
    case K::If: conditional(); return;
    case K::While: while_loop(); return;
    case K::For: for_loop(); return;
    case K::Import: module_import(); return;
    case K::Include: module_include(); return;
    case K::Break: break_stmt(); return;
    case K::Continue: continue_stmt(); return;
    case K::Return: return_stmt(); return;
    default: break;
  }
  expected("expression");
}

void Parser::block() {
  if (at(K::LeftBrace)) {
    code_block();
  } else if (at(K::LeftBracket)) {
    content_block();
  } else {
    expected("block");
  }
}

void Parser::let_binding() {
  Marker m = marker();
  assert_at(K::Let);
  Marker m2 = marker();
  bool closure = false;
  bool other = false;
  if (eat_if(K::Ident)) {
    // A parenthesis that touches the name makes this a function definition. With a space, as in
    // `let f (x)`, the name stands as a plain binding.
    if (directly_at(K::LeftParen)) {
      params();
      closure = true;
    }
  } else {
    NameSet seen;
    pattern(false, seen, "binding");
    other = true;
  }
  // `let x` may stand without a value, but a function needs a body and a pattern needs something
  // to take apart, so both report a missing `=`.
  bool has_value = (closure || other) ? expect(K::Eq) : eat_if(K::Eq);
  if (has_value) code_expr();
  // The closure starts at the name, so `let f(x) = y` becomes a LetBinding around a Closure that
  // holds `f`, its parameters and `y`.
  if (closure) wrap(m2, K::Closure);
  wrap(m, K::LetBinding);
}

void Parser::set_rule() {
  Marker m = marker();
  assert_at(K::Set);
  Marker m2 = marker();
  expect(K::Ident);
  // The loop folds from m2 again for each link, so `a.b.c` becomes a FieldAccess of `a.b` and `c`.
  // This nests the tree without recursion, hence the count.
  ChainDepth chain(*this);
  while (at(K::Dot)) {
    if (!chain.step()) {
      too_deep();
      break;
    }
    eat();
    expect(K::Ident);
    wrap(m2, K::FieldAccess);
  }
  args();
  if (eat_if(K::If)) code_expr();
  wrap(m, K::SetRule);
}

void Parser::show_rule() {
  Marker m = marker();
  assert_at(K::Show);
  // Taken before the selector is parsed, so a missing colon is reported right behind `show` and
  // not after the text that was read as the selector.
  Marker m2 = before_trivia();
  if (!at(K::Colon)) code_expr();
  if (eat_if(K::Colon)) {
    code_expr();
  } else {
    expected_at(m2, "colon");
  }
  wrap(m, K::ShowRule);
}

void Parser::contextual(bool atomic) {
  Marker m = marker();
  assert_at(K::Context);
  // Passing atomic on keeps the operand as narrow as the place allows: `#context x + y` covers
  // `x`, while inside code it covers the sum.
  code_expr_prec(atomic, 0);
  wrap(m, K::Contextual);
}

void Parser::conditional() {
  // `else if` calls this method directly, without going through code_expr_prec, so a long chain
  // has to be counted here.
  DepthGuard guard(*this);
  if (!guard.ok()) return too_deep();
  Marker m = marker();
  assert_at(K::If);
  code_expr();
  block();
  if (eat_if(K::Else)) {
    if (at(K::LeftBrace)) {
      code_block();
    } else if (at(K::LeftBracket)) {
      content_block();
    } else if (at(K::If)) {
      conditional();
    } else {
      expected("block");
    }
  }
  wrap(m, K::Conditional);
}

void Parser::while_loop() {
  Marker m = marker();
  assert_at(K::While);
  code_expr();
  block();
  wrap(m, K::WhileLoop);
}

void Parser::for_loop() {
  Marker m = marker();
  assert_at(K::For);
  NameSet seen;
  pattern(false, seen, "binding");
  // `for a, b in c` lacks parentheses around its names. The comma is marked and the second pattern
  // is still parsed, so that `in` and the body are read normally.
  if (at(K::Comma)) {
    std::size_t index = eat_and_get();
    node_at(index).mark_unexpected();
    node_at(index).add_hint(Str("destructuring patterns must be wrapped in parentheses"));
    if (at_set(kPattern)) pattern(false, seen, "binding");
  }
  expect(K::In);
  code_expr();
  block();
  wrap(m, K::ForLoop);
}

void Parser::module_import() {
  Marker m = marker();
  assert_at(K::Import);
  code_expr();
  if (eat_if(K::As)) expect(K::Ident);
  if (eat_if(K::Colon)) {
    if (!eat_if(K::Star)) import_items();
  }
  wrap(m, K::ModuleImport);
}

void Parser::import_items() {
  Marker m = marker();
  while (!is_terminator(current_)) {
    Marker item = marker();
    // A token that is not a name is eaten as unexpected, which keeps the loop moving. The comma
    // asked for between items may also trail the last one.
    if (!eat_if(K::Ident)) unexpected();
    if (eat_if(K::As)) {
      expect(K::Ident);
      wrap(item, K::RenamedImportItem);
    }
    if (!is_terminator(current_)) expect(K::Comma);
  }
  wrap(m, K::ImportItems);
}

void Parser::module_include() {
  Marker m = marker();
  assert_at(K::Include);
  code_expr();
  wrap(m, K::ModuleInclude);
}

void Parser::break_stmt() {
  Marker m = marker();
  assert_at(K::Break);
  wrap(m, K::LoopBreak);
}

void Parser::continue_stmt() {
  Marker m = marker();
  assert_at(K::Continue);
  wrap(m, K::LoopContinue);
}

void Parser::return_stmt() {
  Marker m = marker();
  assert_at(K::Return);
  if (at_set(kCodeExpr)) code_expr();
  wrap(m, K::FuncReturn);
}

// ---- arguments, parameters, patterns ------------------------------------------------------

void Parser::args() {
  if (!at(K::LeftParen) && !at(K::LeftBracket)) expected("argument list");
  Marker m = marker();
  if (at(K::LeftParen)) {
    Marker m2 = marker();
    // Between the parentheses a line break separates nothing, so arguments may spread over lines
    // even after `#`.
    enter_newline_mode(NewlineMode::Continue);
    assert_at(K::LeftParen);
    NameSet seen;
    while (!is_terminator(current_)) {
      if (!at_set(kArg)) {
        unexpected();
        continue;
      }
      arg(seen);
      if (!is_terminator(current_)) expect(K::Comma);
    }
    expect_closing_delimiter(m2, K::RightParen);
    exit_newline_mode();
  }
  while (directly_at(K::LeftBracket)) content_block();
  wrap(m, K::Args);
}

void Parser::arg(NameSet& seen) {
  Marker m = marker();
  if (eat_if(K::Dots)) {
    code_expr();
    wrap(m, K::Spread);
    return;
  }
  // Taken before the expression is read, while the name is still the current token. The view
  // points into the source text, so it outlives changes to the node list; it is used only if the
  // node turns out to be a lone Ident.
  std::string_view name = current_text();
  code_expr();
  if (eat_if(K::Colon)) {
    if (kind_at(m, K::Ident)) {
      if (!seen.insert(name).second) {
        // Has to happen before the wrap below, after which m points at the Named node and no
        // longer at the name.
        node_at(m).turn_into_error(Str("duplicate argument: " + std::string(name)));
      }
    } else if (m < nodes_.size()) {
      node_at(m).mark_expected("identifier");
    }
    code_expr();
    wrap(m, K::Named);
  }
}

void Parser::params() {
  Marker m = marker();
  enter_newline_mode(NewlineMode::Continue);
  assert_at(K::LeftParen);
  NameSet seen;
  bool sink = false;
  while (!is_terminator(current_)) {
    if (!at_set(kParam)) {
      unexpected();
      continue;
    }
    param(seen, sink);
    if (!is_terminator(current_)) expect(K::Comma);
  }
  expect_closing_delimiter(m, K::RightParen);
  exit_newline_mode();
  wrap(m, K::Params);
}

void Parser::param(NameSet& seen, bool& sink) {
  Marker m = marker();
  if (eat_if(K::Dots)) {
    if (at_set(kAtomicCodeExpr)) pattern_leaf(false, seen, "parameter");
    wrap(m, K::Spread);
    if (sink) node_at(m).turn_into_error(Str("only one argument sink is allowed"));
    sink = true;
    return;
  }
  pattern(false, seen, "parameter");
  if (eat_if(K::Colon)) {
    // A default value needs a plain name in front of the colon, so in `(a, b): 1` the pattern is
    // marked.
    if (m < nodes_.size() && !kind_at(m, K::Ident)) node_at(m).mark_expected("identifier");
    code_expr();
    wrap(m, K::Named);
  }
}

void Parser::pattern(bool reassignment, NameSet& seen, std::string_view label) {
  if (at(K::LeftParen)) {
    destructuring_or_parenthesized(reassignment, seen);
  } else if (at(K::Underscore)) {
    eat();
  } else {
    pattern_leaf(reassignment, seen, label);
  }
}

// Reads the leaf as a complete atomic expression, so a wrong one, such as a call, is marked as one
// unit. A reassignment keeps the expression as it is, as in `(a.b, c) = d`, and has no duplicate
// check.
void Parser::pattern_leaf(bool reassignment, NameSet& seen, std::string_view label) {
  if (!at_set(kAtomicCodeExpr)) {
    if (is_keyword(current_)) {
      std::size_t index = eat_and_get();
      node_at(index).mark_expected("pattern");
    } else {
      expected("pattern");
    }
    return;
  }
  Marker m = marker();
  std::string_view name = current_text();
  code_expr_prec(true, 0);
  if (reassignment || m >= nodes_.size()) return;
  if (kind_at(m, K::Ident)) {
    if (!seen.insert(name).second) {
      node_at(m).turn_into_error(Str("duplicate " + std::string(label) + ": " + std::string(name)));
    }
  } else {
    node_at(m).mark_expected("pattern");
  }
}

void Parser::destructuring_or_parenthesized(bool reassignment, NameSet& seen) {
  DepthGuard guard(*this);
  if (!guard.ok()) return too_deep();
  bool sink = false;
  std::size_t count = 0;
  bool maybe_just_parens = true;
  Marker m = marker();
  enter_newline_mode(NewlineMode::Continue);
  assert_at(K::LeftParen);
  while (!is_terminator(current_)) {
    if (!at_set(kParam)) {
      unexpected();
      continue;
    }
    Marker item = marker();
    if (eat_if(K::Dots)) {
      if (at_set(kAtomicCodeExpr)) pattern_leaf(reassignment, seen, "binding");
      wrap(item, K::Spread);
      if (sink) node_at(item).turn_into_error(Str("only one destructuring sink is allowed"));
      sink = true;
    } else {
      // A name may be a key or the whole pattern, and the token behind it decides. `(a: b)` keeps
      // the eaten name, while `(a, b)` goes back and reads `a` again through pattern, which also
      // records it for the duplicate check.
      Checkpoint cp = checkpoint();
      bool key = eat_if(K::Ident) && at(K::Colon);
      if (!key) {
        restore(cp);
        pattern(reassignment, seen, "binding");
      }
      if (eat_if(K::Colon)) {
        if (item < nodes_.size() && !kind_at(item, K::Ident)) node_at(item).mark_expected("identifier");
        pattern(reassignment, seen, "binding");
        wrap(item, K::Named);
        maybe_just_parens = false;
      }
    }
    ++count;
    if (!is_terminator(current_) && expect(K::Comma)) maybe_just_parens = false;
  }
  expect_closing_delimiter(m, K::RightParen);
  exit_newline_mode();
  // `(a)` is a parenthesized pattern, while `(a,)`, `()`, `(..a)` and `(a: b)` destructure. A
  // comma clears the flag when it is really there, not when it is reported as missing.
  wrap(m, maybe_just_parens && count == 1 && !sink ? K::Parenthesized : K::Destructuring);
}

// ---- parenthesized expressions ------------------------------------------------------------

void Parser::parenthesized(bool atomic) {
  // A group cannot be told from a parameter list or a pattern until its end, so it is read as an
  // expression first and read again when `=>` or `=` follows. Closures nested in default values
  // would be read twice per level, doubling the work with each level; the memo hands back the
  // finished nodes instead.
  if (!memo_.empty()) {
    if (auto it = memo_.find(current_start_); it != memo_.end()) {
      // The node list is not cut back here: a hit happens where the same prefix has been
      // parsed again, and cutting could only drop nodes that the memo does not hold.
      restore_position(it->second.checkpoint);
      // Copied, not moved, since an outer group that is read again can ask for the same entry once
      // more.
      for (std::size_t i = it->second.begin; i < it->second.end; ++i) nodes_.push_back(memo_arena_[i]);
      return;
    }
  }
  Marker m = marker();
  Checkpoint cp = checkpoint();
  const std::size_t start = current_start_;
  K kind = parenthesized_or_array_or_dict();
  if (atomic) return;
  // The second reading, as parameters or as a pattern, can stop short of the arrow or the
  // equals sign that the first one reached: near the nesting bound the two cut the text at
  // different places. The missing token is then reported instead of assumed.
  if (at(K::Arrow)) {
    restore(cp);
    params();
    if (expect(K::Arrow)) code_expr();
    wrap(m, K::Closure);
  } else if (at(K::Eq) && kind != K::Parenthesized) {
    // Reached for targets such as `(a, b) = c`. A single parenthesized target, as in `(x) = 1`, is
    // left to the operator loop in code_expr_prec.
    restore(cp);
    NameSet seen;
    destructuring_or_parenthesized(true, seen);
    if (expect(K::Eq)) code_expr();
    wrap(m, K::DestructAssignment);
  } else {
    return;
  }
  std::size_t begin = memo_arena_.size();
  for (std::size_t i = m; i < nodes_.size(); ++i) memo_arena_.push_back(nodes_[i]);
  memo_.insert_or_assign(start, MemoEntry{begin, memo_arena_.size(), checkpoint()});
}

K Parser::parenthesized_or_array_or_dict() {
  DepthGuard guard(*this);
  if (!guard.ok()) {
    too_deep();
    return K::Error;
  }
  Marker m = marker();
  enter_newline_mode(NewlineMode::Continue);
  assert_at(K::LeftParen);
  GroupKind kind = GroupKind::Unknown;
  std::size_t count = 0;
  bool maybe_just_parens = true;
  std::unordered_set<std::string> keys;
  // A leading colon settles the kind before an item is seen, so `(:)` is the empty dictionary,
  // while `()` ends up as an Array.
  if (at(K::Colon)) {
    eat();
    kind = GroupKind::Dict;
    maybe_just_parens = false;
  }
  while (!is_terminator(current_)) {
    if (!at_set(kArg)) {
      unexpected();
      continue;
    }
    group_item(kind, maybe_just_parens, keys);
    ++count;
    if (!is_terminator(current_) && expect(K::Comma)) maybe_just_parens = false;
  }
  expect_closing_delimiter(m, K::RightParen);
  exit_newline_mode();
  // One item without a comma is mere grouping: `(a)` is Parenthesized and `(a,)` is an Array. A
  // spread or a pair clears the flag in group_item.
  K result = (count == 1 && maybe_just_parens) ? K::Parenthesized
             : kind == GroupKind::Dict         ? K::Dict
                                               : K::Array;
  wrap(m, result);
  return result;
}

// The first item that is not a spread settles whether the group is an array or a dictionary,
// unless a leading colon already did. Later items of the other sort are marked but stay in the
// tree.
void Parser::group_item(GroupKind& kind, bool& maybe_just_parens, std::unordered_set<std::string>& keys) {
  Marker item = marker();
  if (eat_if(K::Dots)) {
    code_expr();
    wrap(item, K::Spread);
    maybe_just_parens = false;
    return;
  }
  code_expr();
  if (eat_if(K::Colon)) {
    code_expr();
    // Read before the duplicate check, which can turn the key node into an error and so change its
    // kind.
    K pair = kind_at(item, K::Ident) ? K::Named : K::Keyed;
    std::optional<std::string> key;
    if (kind_at(item, K::Ident)) {
      key = std::string(nodes_[item].text());
    } else if (kind_at(item, K::Str)) {
      key = str_literal_value(nodes_[item].text());
    }
    // Names and strings share one set, so a name and a string literal with the same value clash.
    if (key && !keys.insert(*key).second) node_at(item).turn_into_error(Str("duplicate key: " + *key));
    wrap(item, pair);
    maybe_just_parens = false;
    if (kind == GroupKind::Array) {
      node_at(item).mark_expected("expression");
    } else {
      kind = GroupKind::Dict;
    }
  } else if (kind == GroupKind::Dict) {
    if (item < nodes_.size()) node_at(item).mark_expected("named or keyed pair");
  } else {
    kind = GroupKind::Array;
  }
}

// ---- math ---------------------------------------------------------------------------------

void Parser::math_root() {
  Marker m = marker();
  while (!end()) {
    if (at_set(kMathExpr)) {
      math_expr();
    } else {
      unexpected();
    }
  }
  wrap(m, K::Math);
}

void Parser::math_exprs_until_dollar() {
  while (!at(K::Dollar) && !end()) {
    if (at_set(kMathExpr)) {
      math_expr();
    } else {
      unexpected();
    }
  }
}

// Looks past a dot with a copy of the lexer, leaving the current token alone. `x.y` is a field
// access, but in `x. y` the dot stays text.
bool Parser::next_is_math_field() const {
  Lexer ahead = lexer_;
  std::size_t start = ahead.cursor();
  K kind = ahead.next();
  if (kind != K::MathIdent && kind != K::Text) return false;
  return is_ident(text_.substr(start, ahead.cursor() - start));
}

namespace {

// How one math operator folds: the node it makes, the token at which its right operand stops, its
// binding strength and its associativity.
struct MathOp {
  K node;
  K stop;
  int precedence;
  Assoc assoc;
};

std::optional<MathOp> math_op(K kind) {
  switch (kind) {
    // The stop is the other script, so in `x_a^b` the operand `a` ends before `^` and both scripts
    // land in one MathAttach. Being right-associative, `x^a^b` reads as `x^(a^b)`.
    case K::Underscore: return MathOp{K::MathAttach, K::Hat, 2, Assoc::Right};
    case K::Hat: return MathOp{K::MathAttach, K::Underscore, 2, Assoc::Right};
    // Weaker than scripts: in `a/b_c` the denominator is read at level 2 and takes `_c`. Being
    // left-associative, `a/b/c` reads as `(a/b)/c`.
    case K::Slash: return MathOp{K::MathFrac, K::Eof, 1, Assoc::Left};
    default: return std::nullopt;
  }
}

}  // namespace

// Reads one math operand, then folds primes, scripts, fractions and `!` onto it. continuable says
// whether an opening bracket that touches the operand joins it, so that a fraction behind the
// bracket takes both as its numerator.
void Parser::math_expr_prec(int min_prec, K stop) {
  DepthGuard guard(*this);
  if (!guard.ok()) return too_deep();
  Marker m = marker();
  bool continuable = false;
  ChainDepth chain(*this);
  switch (current_) {
    case K::Hash: embedded_code_expr(); break;
    case K::MathIdent:
      continuable = true;
      eat();
      while (directly_at(K::Text) && current_text() == "." && next_is_math_field()) {
        if (!chain.step()) {
          too_deep();
          break;
        }
        convert(K::Dot);
        convert(K::Ident);
        wrap(m, K::FieldAccess);
      }
      // A `(` that touches an identifier opens an argument list, so continuable is cleared to keep
      // a bracket behind the call from being joined to it.
      if (directly_at(K::Text) && current_text() == "(") {
        math_args();
        wrap(m, K::FuncCall);
        continuable = false;
      }
      break;
    case K::Text:
    case K::Shorthand: {
      auto cls = math_class_of_text(current_text());
      continuable = !cls || *cls == MathClass::Alphabetic;
      if (cls == MathClass::Opening) {
        math_delimited();
      } else {
        eat();
      }
      break;
    }
    case K::Linebreak:
    case K::MathAlignPoint: eat(); break;
    case K::Escape:
    case K::Str:
      continuable = true;
      eat();
      break;
    case K::Root: {
      eat();
      Marker m2 = marker();
      // Level 2 lets scripts into the root and keeps fractions out: a root before `x^2` covers
      // both, while a following `/2` divides the root. Passing stop on lets a root inside a
      // subscript still end at `^`.
      math_expr_prec(2, stop);
      math_unparen(m2);
      wrap(m, K::MathRoot);
      break;
    }
    case K::Prime:
      continuable = true;
      while (at(K::Prime)) {
        Marker m2 = marker();
        eat();
        while (eat_if_direct(K::Prime)) {}
        wrap(m2, K::MathPrimes);
      }
      break;
    default: expected("expression"); break;
  }

  if (continuable && prev_end_ == current_start_ && !end() &&
      math_class_of_text(current_text()) == MathClass::Opening) {
    math_delimited();
    wrap(m, K::Math);
  }

  // Set while primes have been read but not yet folded with their base into a MathAttach.
  bool primed = false;
  while (!end() && !at(stop)) {
    if (directly_at(K::Text) && current_text() == "!") {
      if (!chain.step()) {
        too_deep();
        break;
      }
      eat();
      wrap(m, K::Math);
      continue;
    }
    if (directly_at(K::Prime)) {
      if (!chain.step()) {
        too_deep();
        break;
      }
      Marker m2 = marker();
      eat();
      while (eat_if_direct(K::Prime)) {}
      wrap(m2, K::MathPrimes);
      if (at(stop)) wrap(m, K::MathAttach);
      primed = true;
      continue;
    }
    // Primes are folded with their base before a superscript is added, so `f'^2` becomes an
    // attachment of `^2` around `f'`.
    if (primed && at(K::Hat)) wrap(m, K::MathAttach);
    std::optional<MathOp> op = math_op(current_);
    if (!op) {
      if (primed) wrap(m, K::MathAttach);
      break;
    }
    if (primed && current_ == K::Slash) wrap(m, K::MathAttach);
    if (op->precedence < min_prec) break;
    int prec = op->assoc == Assoc::Left ? op->precedence + 1 : op->precedence;
    if (!chain.step()) {
      too_deep();
      break;
    }
    // Parentheses around a numerator only group it, so in `(a + b)/c` they turn into syntax
    // tokens.
    if (current_ == K::Slash) math_unparen(m);
    eat();
    Marker m2 = marker();
    math_expr_prec(prec, op->stop);
    math_unparen(m2);
    // The other script joins the same node. After primes a `^` is not taken here; it comes round
    // again in the loop and wraps the result.
    if (eat_if(K::Underscore) || (!primed && eat_if(K::Hat))) {
      Marker m3 = marker();
      math_expr_prec(prec, K::Eof);
      math_unparen(m3);
    }
    wrap(m, op->node);
    // The primes are inside that node now; closing them again at the end would wrap the
    // whole attachment in a second one.
    primed = false;
  }
}

// The closer need not match the opener, so `[0, 1)` forms one MathDelimited. If `$` or the end
// comes first, the nodes become a plain Math node and no error is set.
void Parser::math_delimited() {
  DepthGuard guard(*this);
  if (!guard.ok()) return too_deep();
  Marker m = marker();
  eat();
  Marker m2 = marker();
  while (!at(K::Dollar) && !end()) {
    if (math_class_of_text(current_text()) == MathClass::Closing) {
      wrap(m2, K::Math);
      eat();
      wrap(m, K::MathDelimited);
      return;
    }
    if (at_set(kMathExpr)) {
      math_expr();
    } else {
      unexpected();
    }
  }
  wrap(m, K::Math);
}

// Turns round parentheses that only group into syntax tokens by changing their kinds in place.
// Other delimiters, as in `[a]/b`, keep their kinds. In both cases the node itself becomes Math.
void Parser::math_unparen(Marker m) {
  if (!kind_at(m, K::MathDelimited)) return;
  SyntaxNode& node = node_at(m);
  std::span<SyntaxNode> children = node.children_for_edit();
  if (children.size() >= 2 && children.front().is_leaf() && children.back().is_leaf() &&
      children.front().text() == "(" && children.back().text() == ")") {
    children.front().set_kind(K::LeftParen);
    children.back().set_kind(K::RightParen);
  }
  node.set_kind(K::Math);
}

// Reads call arguments from a `(` that was lexed as text. Commas split arguments and semicolons
// split rows: `mat(1, 2; 3, 4)` gives one Array with `1, 2` and one with `3, 4`.
void Parser::math_args() {
  Marker m = marker();
  convert(K::LeftParen);
  // A name can stand only at the start of an argument; the first expression read clears this.
  bool namable = true;
  // The marker of a named argument's name while its value is being parsed, else kNoMarker.
  Marker named = kNoMarker;
  bool has_arrays = false;
  Marker array = marker();
  Marker arg = marker();
  while (!end() && !at(K::Dollar)) {
    // The colon has to touch the name. named keeps the start of the pair, while arg and array move
    // behind the colon to the value.
    if (namable && (at(K::MathIdent) || at(K::Text)) && current_end() < text_.size() &&
        text_[current_end()] == ':') {
      convert(K::Ident);
      convert(K::Colon);
      named = arg;
      arg = marker();
      array = marker();
    }
    std::string_view text = current_text();
    if (text == ")") break;
    if (text == ";") {
      math_close_arg(arg, named);
      wrap(array, K::Array);
      convert(K::Semicolon);
      array = arg = marker();
      namable = true;
      named = kNoMarker;
      has_arrays = true;
      continue;
    }
    if (text == ",") {
      math_close_arg(arg, named);
      convert(K::Comma);
      arg = marker();
      namable = true;
      // A named argument is no part of a row, so the row starts anew behind it.
      if (named != kNoMarker) {
        array = marker();
        named = kNoMarker;
      }
      continue;
    }
    if (at_set(kMathExpr)) {
      math_expr();
    } else {
      unexpected();
    }
    namable = false;
  }
  // After a trailing comma arg equals the end of the list, so `f(a,)` gets no empty second
  // argument.
  if (arg != marker()) {
    math_close_arg(arg, named);
    if (named != kNoMarker) array = marker();
  }
  if (has_arrays && array != marker()) wrap(array, K::Array);
  if (at(K::Text) && current_text() == ")") {
    convert(K::RightParen);
  } else {
    expected("closing paren");
  }
  wrap(m, K::Args);
}

// Makes an argument a single expression. One expression node stays as it is, while several or none
// go into a Math node: `f(a b)` has one argument and `f(,a)` an empty first one. Trivia and errors
// are not counted.
void Parser::math_close_arg(Marker arg, Marker named) {
  std::size_t count = 0;
  for (std::size_t i = std::min(arg, nodes_.size()); i < nodes_.size(); ++i) {
    const SyntaxNode& node = nodes_[i];
    if (!is_trivia(node.kind()) && !node.is_error() && is_expr_kind(node.kind())) ++count;
  }
  if (count != 1) wrap_within(arg, nodes_.size(), K::Math);
  // The pair is wrapped last, so that its value is already one expression inside it.
  if (named != kNoMarker) wrap(named, K::Named);
}

}  // namespace

// ---- entry points -------------------------------------------------------------------------

SyntaxNode parse_markup(std::string_view text) {
  // The mode given here is used for the first token at once, so it has to fit the root method that
  // follows.
  Parser p(text, LexMode::Markup);
  p.markup_root();
  return p.finish();
}

SyntaxNode parse_code(std::string_view text) {
  Parser p(text, LexMode::Code);
  p.code_root();
  return p.finish();
}

SyntaxNode parse_math(std::string_view text) {
  Parser p(text, LexMode::Math);
  p.math_root();
  return p.finish();
}

// Tests the complete text: one start character, then continuing ones. Text that yields no first
// character is refused. Keywords are not looked for, so a package name may be spelled like one.
bool is_ident(std::string_view text) {
  Decoded first = decode_utf8(text, 0);
  if (first.len == 0 || !is_id_start(first.c)) return false;
  for (std::size_t i = first.len; i < text.size();) {
    Decoded d = decode_utf8(text, i);
    if (!is_id_continue(d.c)) return false;
    i += d.len;
  }
  return true;
}

}  // namespace zarvo::syntax
