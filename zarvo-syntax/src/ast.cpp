/*
 * Gives typed, read-only views over untyped syntax tree nodes and turns literal tokens into
 * values. A node enters through a `from` cast that checks its kind, and accessors then find parts
 * by scanning the direct children with the pickers at the top, by kind, by expression position or
 * by the token before them. Views point at tree nodes and copy none, so the tree must outlive
 * them. A missing required part gives a default view or a fallback value, a missing optional one
 * gives nullopt, so incomplete trees can be walked without errors.
 */
#include "zarvo/syntax/ast.h"

#include <array>
#include <charconv>

#include "zarvo/syntax/chars.h"
#include "zarvo/syntax/lexer.h"
#include "zarvo/utils/utf8.h"

namespace zarvo::syntax {
namespace {

using K = SyntaxKind;

// The expression kind of each syntax kind, or kNotExpr: every child of every node the
// evaluator walks is cast through it, so it is one table lookup.
constexpr std::uint8_t kNotExpr = 0xFF;
// The macro pastes one name into both enums, so each entry of ZARVO_EXPR_KINDS must exist in
// SyntaxKind and in ExprKind. An ExprKind value has to stay below 0xFF, or its slot would read as
// kNotExpr.
constexpr auto kExprKindOf = [] {
  std::array<std::uint8_t, kSyntaxKindCount> table{};
  table.fill(kNotExpr);
#define ZARVO_EXPR_CASE(name) table[static_cast<std::size_t>(SyntaxKind::name)] = static_cast<std::uint8_t>(ExprKind::name);
  ZARVO_EXPR_KINDS(ZARVO_EXPR_CASE)
#undef ZARVO_EXPR_CASE
  return table;
}();

std::optional<ExprKind> expr_kind_of(SyntaxKind kind) {
  const std::uint8_t k = kExprKindOf[static_cast<std::size_t>(kind)];
  if (k == kNotExpr) return std::nullopt;
  return static_cast<ExprKind>(k);
}

// MarkupExprs uses this set to decide after which nodes a following space is dropped.
bool is_statement_kind(SyntaxKind kind) {
  return kind == K::LetBinding || kind == K::SetRule || kind == K::ShowRule ||
         kind == K::ModuleImport || kind == K::ModuleInclude;
}



bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// binary_op_info indexes this table by the operator's enum value, so rows must stay in the order
// of BinaryOp. A larger precedence binds tighter: `*` at 6 goes before `+` at 5, and the
// assignments at 1 come last and group to the right. The `not in` row carries only its first
// token, Not, which binary_op_from_token has to treat apart.
constexpr BinaryOpInfo kBinaryOps[] = {
    {BinaryOp::Add, K::Plus, "+", 5, Assoc::Left},
    {BinaryOp::Sub, K::Minus, "-", 5, Assoc::Left},
    {BinaryOp::Mul, K::Star, "*", 6, Assoc::Left},
    {BinaryOp::Div, K::Slash, "/", 6, Assoc::Left},
    {BinaryOp::And, K::And, "and", 3, Assoc::Left},
    {BinaryOp::Or, K::Or, "or", 2, Assoc::Left},
    {BinaryOp::Eq, K::EqEq, "==", 4, Assoc::Left},
    {BinaryOp::Neq, K::ExclEq, "!=", 4, Assoc::Left},
    {BinaryOp::Lt, K::Lt, "<", 4, Assoc::Left},
    {BinaryOp::Leq, K::LtEq, "<=", 4, Assoc::Left},
    {BinaryOp::Gt, K::Gt, ">", 4, Assoc::Left},
    {BinaryOp::Geq, K::GtEq, ">=", 4, Assoc::Left},
    {BinaryOp::Assign, K::Eq, "=", 1, Assoc::Right},
    {BinaryOp::In, K::In, "in", 4, Assoc::Left},
    {BinaryOp::NotIn, K::Not, "not in", 4, Assoc::Left},
    {BinaryOp::AddAssign, K::PlusEq, "+=", 1, Assoc::Right},
    {BinaryOp::SubAssign, K::HyphEq, "-=", 1, Assoc::Right},
    {BinaryOp::MulAssign, K::StarEq, "*=", 1, Assoc::Right},
    {BinaryOp::DivAssign, K::SlashEq, "/=", 1, Assoc::Right},
};

// ---- child pickers ----

const SyntaxNode* first_of(const SyntaxNode& node, K kind) {
  // Only direct children are looked at, so a token of the same kind nested inside an operand or
  // body is not found.
  for (const SyntaxNode& child : node.children()) {
    if (child.kind() == kind) return &child;
  }
  return nullptr;
}

const SyntaxNode* last_of(const SyntaxNode& node, K kind) {
  auto children = node.children();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (it->kind() == kind) return &*it;
  }
  return nullptr;
}

// A null result from a picker becomes a default view here, which lets accessors be chained without
// a check at each step.
template <class V>
V view_of(const SyntaxNode* node) {
  return node ? V(*node) : V();
}

// Counts expression children only, from zero; tokens and spaces in between do not shift the
// position. In `if a {b}`, the condition is 0 and the block is 1.
std::optional<ast::Expr> nth_expr(const SyntaxNode& node, std::size_t n) {
  for (const SyntaxNode& child : node.children()) {
    if (auto e = ast::Expr::from(child)) {
      if (n == 0) return e;
      --n;
    }
  }
  return std::nullopt;
}

std::optional<ast::Expr> last_expr(const SyntaxNode& node) {
  auto children = node.children();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (auto e = ast::Expr::from(*it)) return e;
  }
  return std::nullopt;
}

// The first expression child after the first child of `kind`.
std::optional<ast::Expr> expr_after(const SyntaxNode& node, K kind) {
  // The first child of `kind` only sets the flag and is never returned itself. Expressions before
  // it are ignored, which separates an operand in front of a token from the one behind it.
  bool seen = false;
  for (const SyntaxNode& child : node.children()) {
    if (seen) {
      if (auto e = ast::Expr::from(child)) return e;
    } else if (child.kind() == kind) {
      seen = true;
    }
  }
  return std::nullopt;
}

// Any expression counts as a pattern too, so this returns the earliest child that is either.
std::optional<ast::BindingPattern> first_pattern(const SyntaxNode& node) {
  for (const SyntaxNode& child : node.children()) {
    if (auto p = ast::BindingPattern::from(child)) return p;
  }
  return std::nullopt;
}

}  // namespace

// The function-local static is built on first use and lives until the program ends, so references
// to it do not dangle the way a reference to a temporary would.
const SyntaxNode& default_node() {
  static const SyntaxNode node;
  return node;
}

// Space is refused before the table is asked, in step with Expr::from; only Expr::from_markup
// accepts it.
bool is_expr_kind(SyntaxKind kind) { return kind != K::Space && expr_kind_of(kind).has_value(); }

// ---- literal readers ----------------------------------------------------------------------

std::int64_t int_literal_value(std::string_view text) {
  int base = 10;
  // `0xff` selects base 16 and leaves `ff`, which reads as 255. A bare `0x` leaves an empty text
  // and ends as 0.
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'o' || text[1] == 'b')) {
    base = text[1] == 'x' ? 16 : text[1] == 'o' ? 8 : 2;
    text.remove_prefix(2);
  }
  std::int64_t value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The whole text must be consumed: `12a` gives 0, and so does a number too large for 64 signed
  // bits, rather than a prefix or a clamped value.
  if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return 0;
  return value;
}

double float_literal_value(std::string_view text) {
  double value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A partly read text or a value out of double's range gives 0.0, the same rule as for integers.
  if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return 0.0;
  return value;
}

std::pair<double, NumericUnit> numeric_literal_value(std::string_view text) {
  // The scan runs backwards over lowercase letters and `%`, so the `e` of an exponent stays with
  // the number: `1e3pt` stops at the 3 and splits into `1e3` and `pt`. A scan from the front would
  // cut at the `e`.
  std::size_t split = text.size();
  while (split > 0 && ((text[split - 1] >= 'a' && text[split - 1] <= 'z') || text[split - 1] == '%')) --split;
  std::string_view suffix = text.substr(split);
  // The number is not scaled by its unit: `50%` gives 50 with Percent, not 0.5.
  double value = float_literal_value(text.substr(0, split));
  static constexpr std::pair<std::string_view, NumericUnit> kUnits[] = {
      {"pt", NumericUnit::Pt},   {"mm", NumericUnit::Mm}, {"cm", NumericUnit::Cm},
      {"in", NumericUnit::In},   {"rad", NumericUnit::Rad}, {"deg", NumericUnit::Deg},
      {"em", NumericUnit::Em},   {"fr", NumericUnit::Fr}, {"%", NumericUnit::Percent},
  };
  for (const auto& [name, unit] : kUnits) {
    if (name == suffix) return {value, unit};
  }
  return {value, NumericUnit::Percent};
}

std::string str_literal_value(std::string_view text) {
  // The first and last bytes are dropped as the quotes without looking at them, so the caller must
  // pass the token with both. A text under two bytes gives an empty string.
  std::string_view body = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string_view();
  // Without a backslash nothing needs decoding, and the body is copied in one go.
  if (body.find('\\') == std::string_view::npos) return std::string(body);
  std::string out;
  out.reserve(body.size());
  std::size_t i = 0;
  while (i < body.size()) {
    char c = body[i];
    if (c != '\\') {
      out += c;
      ++i;
      continue;
    }
    // A backslash at the very end has no partner to read, so it is kept; without this check the
    // next line would index past the body.
    if (i + 1 >= body.size()) {
      out += '\\';
      ++i;
      continue;
    }
    char e = body[i + 1];
    switch (e) {
      case '"': out += '"'; i += 2; continue;
      case '\\': out += '\\'; i += 2; continue;
      case 'n': out += '\n'; i += 2; continue;
      case 'r': out += '\r'; i += 2; continue;
      case 't': out += '\t'; i += 2; continue;
      default: break;
    }
    if (e == 'u' && i + 2 < body.size() && body[i + 2] == '{') {
      std::size_t start = i;
      std::size_t j = i + 3;
      while (j < body.size() && is_hex_digit(body[j])) ++j;
      std::string_view hex = body.substr(i + 3, j - (i + 3));
      if (j < body.size() && body[j] == '}') ++j;
      if (auto scalar = scalar_from_hex(hex)) {
        utf8_append(out, *scalar);
      } else {
        // Digits that name no valid scalar are copied back as written, from the backslash up to j,
        // including the brace if there was one.
        out += body.substr(start, j - start);
      }
      i = j;
      continue;
    }
    // Any other escape, `\u` without a brace included, stays as written.
    out += '\\';
    // Only the backslash is consumed; the next round copies the character after it as ordinary
    // text, so `\q` stays `\q`.
    ++i;
  }
  return out;
}

char32_t escape_char(std::string_view text) {
  if (text.starts_with("\\u{")) {
    std::size_t j = 3;
    while (j < text.size() && is_hex_digit(text[j])) ++j;
    return scalar_from_hex(text.substr(3, j - 3)).value_or(0);
  }
  Decoded d = decode_utf8(text, 1);
  return d.len ? d.c : 0;
}

// The markup table is searched first, so its character wins if a text is in both tables. Zero
// means that neither has it.
char32_t shorthand_char(std::string_view text) {
  for (const Shorthand& s : markup_shorthands()) {
    if (s.text == text) return s.c;
  }
  for (const Shorthand& s : math_shorthands()) {
    if (s.text == text) return s.c;
  }
  return 0;
}

// Strips every leading `<` and trailing `>`, so `<intro>` gives `intro`. The result is a view into
// the argument and lives only as long as that text.
std::string_view label_text(std::string_view text) {
  while (text.starts_with('<')) text.remove_prefix(1);
  while (text.ends_with('>')) text.remove_suffix(1);
  return text;
}

// ---- operators ----------------------------------------------------------------------------

const BinaryOpInfo& binary_op_info(BinaryOp op) { return kBinaryOps[static_cast<std::size_t>(op)]; }

std::optional<BinaryOp> binary_op_from_token(SyntaxKind kind) {
  // Not is the token of the `not in` row, so the loop would report a lone `not` as NotIn.
  // Binary::op handles the two-token operator itself.
  if (kind == K::Not) return std::nullopt;
  for (const BinaryOpInfo& info : kBinaryOps) {
    if (info.token == kind) return info.op;
  }
  return std::nullopt;
}

std::optional<UnaryOp> unary_op_from_token(SyntaxKind kind) {
  switch (kind) {
    case K::Plus: return UnaryOp::Pos;
    case K::Minus: return UnaryOp::Neg;
    case K::Not: return UnaryOp::Not;
    default: return std::nullopt;
  }
}

// Signs at 7 bind tighter than `*` and `/` at 6. `not` at 4 is level with the comparisons and
// above `and` at 3.
int unary_op_precedence(UnaryOp op) { return op == UnaryOp::Not ? 4 : 7; }

std::string_view unary_op_written(UnaryOp op) {
  switch (op) {
    case UnaryOp::Pos: return "+";
    case UnaryOp::Neg: return "-";
    case UnaryOp::Not: return "not";
  }
  return "";
}

// ---- pickers usable on any node -----------------------------------------------------------

ast::Expr first_expr_child(const SyntaxNode& node) { return nth_expr(node, 0).value_or(ast::Expr()); }
// In a node with a single expression child this is the same child that first_expr_child gives, so
// accessors built on the pair can return one node twice when an operand is missing.
ast::Expr last_expr_child(const SyntaxNode& node) { return last_expr(node).value_or(ast::Expr()); }
const SyntaxNode& first_ident_child(const SyntaxNode& node) {
  const SyntaxNode* n = first_of(node, K::Ident);
  return n ? *n : default_node();
}
const SyntaxNode& last_ident_child(const SyntaxNode& node) {
  const SyntaxNode* n = last_of(node, K::Ident);
  return n ? *n : default_node();
}

namespace ast {

// ---- casts ----

std::optional<Expr> Expr::from(const SyntaxNode& node) {
  // Spaces must not count as expressions here, since nth_expr and the pickers built on it would
  // otherwise return whitespace as an operand.
  if (node.kind() == K::Space) return std::nullopt;
  auto kind = expr_kind_of(node.kind());
  if (!kind) return std::nullopt;
  return Expr(*kind, node);
}

// In markup a space is content of its own, so it becomes an expression here and nowhere else.
std::optional<Expr> Expr::from_markup(const SyntaxNode& node) {
  if (node.kind() == K::Space) return Expr(ExprKind::Space, node);
  return from(node);
}

bool Expr::is_statement() const { return is_statement_kind(node_->kind()); }

// Moves cur_ to the next child to hand out, or to the end. After a let binding, the one space that
// follows is skipped; the flag is then refreshed from that space, so a later space is kept. A
// skipped token between the statement and the space clears the flag too.
void MarkupExprs::iterator::settle() {
  while (cur_ != end_) {
    bool skip = !Expr::from_markup(*cur_) || (after_statement_ && cur_->kind() == K::Space);
    if (!skip) return;
    after_statement_ = is_statement_kind(cur_->kind());
    ++cur_;
  }
}

MarkupExprs::iterator& MarkupExprs::iterator::operator++() {
  // The flag must be taken from the current child before cur_ moves on. The iterator must not be
  // at the end, as cur_ is dereferenced.
  after_statement_ = is_statement_kind(cur_->kind());
  ++cur_;
  settle();
  return *this;
}

std::optional<BindingPattern> BindingPattern::from(const SyntaxNode& node) {
  switch (node.kind()) {
    case K::Underscore: return BindingPattern(Kind::Placeholder, node);
    case K::Parenthesized: return BindingPattern(Kind::Parenthesized, node);
    case K::Destructuring: return BindingPattern(Kind::Destructuring, node);
    default:
      // The special kinds are matched before this test, so a parenthesized node is never reported
      // as Normal. Everything else that is an expression passes, closures included, which
      // LetBinding::kind relies on.
      if (Expr::from(node)) return BindingPattern(Kind::Normal, node);
      return std::nullopt;
  }
}

std::optional<Param> Param::from(const SyntaxNode& node) {
  if (node.kind() == K::Named) return Param(Kind::Named, node);
  if (node.kind() == K::Spread) return Param(Kind::Spread, node);
  if (BindingPattern::from(node)) return Param(Kind::Pos, node);
  return std::nullopt;
}

std::optional<CallArg> CallArg::from(const SyntaxNode& node) {
  if (node.kind() == K::Named) return CallArg(Kind::Named, node);
  if (node.kind() == K::Spread) return CallArg(Kind::Spread, node);
  if (Expr::from(node)) return CallArg(Kind::Pos, node);
  return std::nullopt;
}

std::optional<ArrayItem> ArrayItem::from(const SyntaxNode& node) {
  if (node.kind() == K::Spread) return ArrayItem(Kind::Spread, node);
  if (Expr::from(node)) return ArrayItem(Kind::Pos, node);
  return std::nullopt;
}

// There is no positional case: a plain expression gives nullopt here, while ArrayItem accepts it.
std::optional<DictItem> DictItem::from(const SyntaxNode& node) {
  switch (node.kind()) {
    case K::Named: return DictItem(Kind::Named, node);
    case K::Keyed: return DictItem(Kind::Keyed, node);
    case K::Spread: return DictItem(Kind::Spread, node);
    default: return std::nullopt;
  }
}

std::optional<ImportItem> ImportItem::from(const SyntaxNode& node) {
  if (node.kind() == K::Ident) return ImportItem(Kind::Simple, node);
  if (node.kind() == K::RenamedImportItem) return ImportItem(Kind::Renamed, node);
  return std::nullopt;
}

// ---- markup ----

MarkupExprs Markup::exprs() const { return MarkupExprs(node_->children()); }
Markup Strong::body() const { return view_of<Markup>(first_of(*node_, K::Markup)); }
Markup Emph::body() const { return view_of<Markup>(first_of(*node_, K::Markup)); }
Markup ContentBlock::body() const { return view_of<Markup>(first_of(*node_, K::Markup)); }
Markup Heading::body() const { return view_of<Markup>(first_of(*node_, K::Markup)); }
Markup ListItem::body() const { return view_of<Markup>(first_of(*node_, K::Markup)); }
Markup EnumItem::body() const { return view_of<Markup>(first_of(*node_, K::Markup)); }
Markup TermItem::term() const { return view_of<Markup>(first_of(*node_, K::Markup)); }
// The term is the first Markup child and the description the last; if only one is there, both
// accessors return it.
Markup TermItem::description() const { return view_of<Markup>(last_of(*node_, K::Markup)); }

std::optional<RawLang> Raw::lang() const {
  const SyntaxNode* delim = first_of(*node_, K::RawDelim);
  // A language tag counts only with a delimiter of at least three bytes; raw text with a shorter
  // one has none, even if a RawLang child is present.
  if (!delim || delim->len() < 3) return std::nullopt;
  if (const SyntaxNode* lang = first_of(*node_, K::RawLang)) return RawLang(*lang);
  return std::nullopt;
}

// Two conditions make a block: a delimiter of three or more bytes, and a newline in one of the
// trimmed parts. The text is decoded by character because some newline characters take several
// bytes in UTF-8.
bool Raw::block() const {
  const SyntaxNode* delim = first_of(*node_, K::RawDelim);
  if (!delim || delim->len() < 3) return false;
  for (const SyntaxNode& child : node_->children()) {
    if (child.kind() != K::RawTrimmed) continue;
    std::string_view text = child.text();
    for (std::size_t i = 0; i < text.size();) {
      Decoded d = decode_utf8(text, i);
      if (is_newline(d.c)) return true;
      i += d.len;
    }
  }
  return false;
}

// `@fig` gives `fig`, as a view into the marker's text; without a marker it is empty.
std::string_view Ref::target() const {
  const SyntaxNode* marker = first_of(*node_, K::RefMarker);
  if (!marker) return {};
  std::string_view text = marker->text();
  while (text.starts_with('@')) text.remove_prefix(1);
  return text;
}

std::optional<ContentBlock> Ref::supplement() const {
  if (const SyntaxNode* block = last_of(*node_, K::ContentBlock)) return ContentBlock(*block);
  return std::nullopt;
}

// The level is the marker's length, so `===` gives 3. A missing or empty marker counts as level 1,
// which keeps the depth from ever being zero.
std::size_t Heading::depth() const {
  const SyntaxNode* marker = first_of(*node_, K::HeadingMarker);
  if (!marker || marker->len() == 0) return 1;
  return marker->len();
}

// `12.` loses its dot and gives 12. A bare `+` leaves nothing to read and gives nullopt, as does a
// number that overflows 64 bits.
std::optional<std::uint64_t> EnumItem::number() const {
  for (const SyntaxNode& child : node_->children()) {
    if (child.kind() != K::EnumMarker) continue;
    std::string_view text = child.text();
    while (text.ends_with('.')) text.remove_suffix(1);
    if (text.starts_with('+')) text.remove_prefix(1);
    std::uint64_t value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (!text.empty() && ec == std::errc() && ptr == text.data() + text.size()) return value;
  }
  return std::nullopt;
}

// ---- math ----

Math Equation::body() const { return view_of<Math>(first_of(*node_, K::Math)); }

// Looks for a space just inside each end, so `$ x $` is a block and `$x$` is not. The size check
// keeps both indexes within the children.
bool Equation::block() const {
  auto children = node_->children();
  return children.size() >= 2 && children[1].kind() == K::Space &&
         children[children.size() - 2].kind() == K::Space;
}

Expr MathDelimited::open() const { return first_expr_child(*node_); }
Math MathDelimited::body() const { return view_of<Math>(first_of(*node_, K::Math)); }
Expr MathDelimited::close() const { return last_expr_child(*node_); }

Expr MathAttach::base() const { return first_expr_child(*node_); }
// The script is found by the token in front of it, not by position, so `a_1^2` and `a^2_1` both
// give 1 here and 2 for the top.
std::optional<Expr> MathAttach::bottom() const { return expr_after(*node_, K::Underscore); }
std::optional<Expr> MathAttach::top() const { return expr_after(*node_, K::Hat); }

// Primes count only directly after the base, the first expression child. Anything else in that
// place ends the search with nullopt.
std::optional<MathPrimes> MathAttach::primes() const {
  auto children = node_->children();
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (!Expr::from(children[i])) continue;
    if (i + 1 < children.size() && children[i + 1].kind() == K::MathPrimes) return MathPrimes(children[i + 1]);
    return std::nullopt;
  }
  return std::nullopt;
}

std::size_t MathPrimes::count() const {
  std::size_t n = 0;
  for (const SyntaxNode& child : node_->children()) n += child.kind() == K::Prime;
  return n;
}

Expr MathFrac::num() const { return first_expr_child(*node_); }
Expr MathFrac::denom() const { return last_expr_child(*node_); }

// The degree is read from the root sign itself: the cube root sign gives 3, the fourth root sign
// 4, and any other sign has no explicit index.
std::optional<std::uint8_t> MathRoot::index() const {
  auto children = node_->children();
  if (children.empty()) return std::nullopt;
  if (children[0].text() == "\u221B") return 3;
  if (children[0].text() == "\u221C") return 4;
  return std::nullopt;
}

Expr MathRoot::radicand() const { return first_expr_child(*node_); }

// ---- code ----

Code CodeBlock::body() const { return view_of<Code>(first_of(*node_, K::Code)); }

Expr Parenthesized::expr() const { return first_expr_child(*node_); }
BindingPattern Parenthesized::pattern() const { return first_pattern(*node_).value_or(BindingPattern()); }

Destructuring::Items Destructuring::items() const { return Items(node_->children()); }

std::vector<Ident> Destructuring::bindings() const {
  return BindingPattern::from(*node_).value_or(BindingPattern()).bindings();
}

std::vector<Ident> BindingPattern::bindings() const {
  std::vector<Ident> out;
  // An explicit stack keeps deeply nested patterns off the call stack.
  std::vector<BindingPattern> stack{*this};
  while (!stack.empty()) {
    // The pattern is copied before the pop, because the pushes below may reallocate the stack and
    // leave a reference dangling.
    BindingPattern p = stack.back();
    stack.pop_back();
    switch (p.kind_) {
      case Kind::Normal:
        // Only a plain identifier introduces a name; a target such as a field access is Normal as
        // well but binds nothing. Repeated names are kept, so `(a, a)` gives two entries.
        if (p.node_->kind() == K::Ident) out.emplace_back(*p.node_);
        break;
      case Kind::Placeholder: break;
      case Kind::Parenthesized: stack.push_back(ast::Parenthesized(*p.node_).pattern()); break;
      case Kind::Destructuring: {
        // Children are pushed in reverse so that bindings come out in order; a spread's
        // sink is a leaf, so it is emitted through a one-node pattern.
        auto children = p.node_->children();
        // For `(a, (b, c), ..d)` the pushes are d, the inner pattern, then a. Popping emits a,
        // expands the inner pattern to b and c, and emits d last.
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
          if (it->kind() == K::Named) {
            stack.push_back(ast::Named(*it).pattern());
          } else if (it->kind() == K::Spread) {
            // A spread without a sink identifier adds nothing.
            if (auto sink = ast::Spread(*it).sink_ident()) stack.push_back(BindingPattern(Kind::Normal, sink->node()));
          } else if (auto inner = BindingPattern::from(*it)) {
            stack.push_back(*inner);
          }
        }
        break;
      }
    }
  }
  return out;
}

Ident Named::name() const { return view_of<Ident>(first_of(*node_, K::Ident)); }
Expr Named::expr() const { return last_expr_child(*node_); }

// Searched from the back, because the name in front is an identifier and would match as a pattern
// itself. In `x: y` this gives y.
BindingPattern Named::pattern() const {
  auto children = node_->children();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (auto p = BindingPattern::from(*it)) return *p;
  }
  return BindingPattern();
}

Expr Keyed::key() const { return first_expr_child(*node_); }
Expr Keyed::expr() const { return last_expr_child(*node_); }

Expr Spread::expr() const { return first_expr_child(*node_); }
// Accepts only a direct identifier, while sink_expr takes any expression, so the two can differ
// for a spread such as `..a.b`.
std::optional<Ident> Spread::sink_ident() const {
  if (const SyntaxNode* ident = first_of(*node_, K::Ident)) return Ident(*ident);
  return std::nullopt;
}
std::optional<Expr> Spread::sink_expr() const { return nth_expr(*node_, 0); }

UnaryOp Unary::op() const {
  for (const SyntaxNode& child : node_->children()) {
    if (auto op = unary_op_from_token(child.kind())) return *op;
  }
  return UnaryOp::Pos;
}
Expr Unary::expr() const { return last_expr_child(*node_); }

// `not in` arrives as two tokens: Not is only remembered, and the In after it decides between
// NotIn and In. Every other operator is settled by its single token.
BinaryOp Binary::op() const {
  bool seen_not = false;
  for (const SyntaxNode& child : node_->children()) {
    if (child.kind() == K::Not) {
      seen_not = true;
    } else if (child.kind() == K::In) {
      return seen_not ? BinaryOp::NotIn : BinaryOp::In;
    } else if (auto op = binary_op_from_token(child.kind())) {
      return *op;
    }
  }
  // Reached only if no operator token was found; callers get Add and cannot tell it from a real
  // `+`.
  return BinaryOp::Add;
}
Expr Binary::lhs() const { return first_expr_child(*node_); }
Expr Binary::rhs() const { return last_expr_child(*node_); }

Expr FieldAccess::target() const { return first_expr_child(*node_); }
// Taken from the back, because in `a.b` the target is an identifier child as well.
Ident FieldAccess::field() const { return view_of<Ident>(last_of(*node_, K::Ident)); }

Expr FuncCall::callee() const { return first_expr_child(*node_); }
Args FuncCall::args() const { return view_of<Args>(last_of(*node_, K::Args)); }

bool Args::trailing_comma() const {
  auto children = node_->children();
  if (children.size() < 2) return false;
  // The last child is passed over unread, then trivia is skipped backwards. In `(a, )` the closing
  // parenthesis and the space are passed and the comma gives true.
  for (std::size_t i = children.size() - 1; i-- > 0;) {
    if (is_trivia(children[i].kind())) continue;
    return children[i].kind() == K::Comma;
  }
  return false;
}

std::optional<Ident> Closure::name() const {
  auto children = node_->children();
  // Only the very first child can be the name; an identifier further back, such as a body, is not
  // mistaken for one.
  if (!children.empty() && children[0].kind() == K::Ident) return Ident(children[0]);
  return std::nullopt;
}
Params Closure::params() const { return view_of<Params>(first_of(*node_, K::Params)); }
Expr Closure::body() const { return last_expr_child(*node_); }

std::vector<Ident> LetBindingKind::bindings() const {
  if (kind_ == Kind::Closure) return {name_};
  return pattern_.bindings();
}

LetBindingKind LetBinding::kind() const {
  LetBindingKind result;
  result.pattern_ = first_pattern(*node_).value_or(BindingPattern());
  // A closure is an expression, so first_pattern returns it as a Normal pattern. It has to be
  // recognised here, or `let f(x) = x` would look like a plain pattern without names.
  if (result.pattern_.kind() == BindingPattern::Kind::Normal && result.pattern_.node().kind() == K::Closure) {
    result.kind_ = LetBindingKind::Kind::Closure;
    result.name_ = ast::Closure(result.pattern_.node()).name().value_or(Ident());
  }
  return result;
}

// The position of the value depends on whether the pattern is an expression too. In `let x = 1`, x
// is expression 0 and the value is 1, while a placeholder or destructuring pattern is not counted
// and the value is 0. For a closure the closure itself is the value. `let x` alone has no
// expression 1 and gives nullopt.
std::optional<Expr> LetBinding::init() const {
  LetBindingKind k = kind();
  if (k.kind() == LetBindingKind::Kind::Closure) return nth_expr(*node_, 0);
  switch (k.pattern().kind()) {
    case BindingPattern::Kind::Normal:
    case BindingPattern::Kind::Parenthesized: return nth_expr(*node_, 1);
    case BindingPattern::Kind::Placeholder:
    case BindingPattern::Kind::Destructuring: return nth_expr(*node_, 0);
  }
  return std::nullopt;
}

BindingPattern DestructAssignment::pattern() const { return first_pattern(*node_).value_or(BindingPattern()); }
Expr DestructAssignment::value() const { return last_expr_child(*node_); }

Expr SetRule::target() const { return first_expr_child(*node_); }
Args SetRule::args() const { return view_of<Args>(last_of(*node_, K::Args)); }
std::optional<Expr> SetRule::condition() const { return expr_after(*node_, K::If); }

std::optional<Expr> ShowRule::selector() const {
  auto children = node_->children();
  std::size_t colon = children.size();
  // Finds the last colon among the direct children; the size of the list stands for none found.
  for (std::size_t i = children.size(); i-- > 0;) {
    if (children[i].kind() == K::Colon) {
      colon = i;
      break;
    }
  }
  if (colon == children.size()) return std::nullopt;
  // The nearest expression before the colon is the selector. `show: f` has a colon but nothing in
  // front of it, so it gives nullopt.
  for (std::size_t i = colon; i-- > 0;) {
    if (auto e = Expr::from(children[i])) return e;
  }
  return std::nullopt;
}
Expr ShowRule::transform() const { return last_expr_child(*node_); }

Expr Contextual::body() const { return first_expr_child(*node_); }

Expr Conditional::condition() const { return nth_expr(*node_, 0).value_or(Expr()); }
Expr Conditional::if_body() const { return nth_expr(*node_, 1).value_or(Expr()); }
// In an `else if` chain, expression 2 is the nested conditional itself.
std::optional<Expr> Conditional::else_body() const { return nth_expr(*node_, 2); }

Expr WhileLoop::condition() const { return first_expr_child(*node_); }
Expr WhileLoop::body() const { return last_expr_child(*node_); }

BindingPattern ForLoop::pattern() const { return first_pattern(*node_).value_or(BindingPattern()); }
// Read from behind `in`, since a pattern like x in `for x in y` is an expression too and would be
// taken first.
Expr ForLoop::iterable() const { return expr_after(*node_, K::In).value_or(Expr()); }
Expr ForLoop::body() const { return last_expr_child(*node_); }

Ident RenamedImportItem::imported_name() const { return view_of<Ident>(first_of(*node_, K::Ident)); }
// Returns the second identifier, so `a as b` gives b; with only one identifier the result is a
// default view, not the old name.
Ident RenamedImportItem::new_name() const {
  bool seen = false;
  for (const SyntaxNode& child : node_->children()) {
    if (child.kind() != K::Ident) continue;
    if (seen) return Ident(child);
    seen = true;
  }
  return Ident();
}

Ident ImportItem::imported_name() const {
  if (kind_ == Kind::Simple) return Ident(*node_);
  return RenamedImportItem(*node_).imported_name();
}
Ident ImportItem::bound_name() const {
  if (kind_ == Kind::Simple) return Ident(*node_);
  return RenamedImportItem(*node_).new_name();
}

Expr ModuleImport::source() const { return first_expr_child(*node_); }

std::optional<Imports> ModuleImport::imports() const {
  for (const SyntaxNode& child : node_->children()) {
    if (child.kind() == K::Star) return Imports(Imports::Kind::Wildcard, child);
    if (child.kind() == K::ImportItems) return Imports(Imports::Kind::Items, child);
  }
  return std::nullopt;
}

// Identifiers before `as` are passed over, so in `import m as n` the source m is not taken for the
// new name.
std::optional<Ident> ModuleImport::new_name() const {
  bool seen = false;
  for (const SyntaxNode& child : node_->children()) {
    if (seen && child.kind() == K::Ident) return Ident(child);
    if (child.kind() == K::As) seen = true;
  }
  return std::nullopt;
}

Expr ModuleInclude::source() const { return last_expr_child(*node_); }
// A bare `return` has no expression child and gives nullopt rather than a default expression.
std::optional<Expr> FuncReturn::body() const { return last_expr(*node_); }

}  // namespace ast
}  // namespace zarvo::syntax
