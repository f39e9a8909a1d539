#pragma once
// Typed views of the syntax tree. A view is a node reference known to be of one kind, with
// accessors that pick its parts by the kinds of its children. Views own nothing and never
// fail: a missing child comes back as a view over the default node, an absent optional part
// as nothing, so a tree with syntax errors can be walked like any other.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zarvo/syntax/node.h"

namespace zarvo::syntax {

// The default node: an empty `Eof` leaf with the detached span.
const SyntaxNode& default_node();

// ---- literal readers, on token texts ------------------------------------------------------

enum class NumericUnit : std::uint8_t { Pt, Mm, Cm, In, Rad, Deg, Em, Fr, Percent };

std::int64_t int_literal_value(std::string_view text);
double float_literal_value(std::string_view text);
std::pair<double, NumericUnit> numeric_literal_value(std::string_view text);
// The body of a string literal (quotes included in `text`) with its escapes decoded.
std::string str_literal_value(std::string_view text);
char32_t escape_char(std::string_view text);
char32_t shorthand_char(std::string_view text);
std::string_view label_text(std::string_view text);

// ---- operators ----------------------------------------------------------------------------

enum class Assoc : std::uint8_t { Left, Right };

enum class BinaryOp : std::uint8_t {
  Add, Sub, Mul, Div, And, Or, Eq, Neq, Lt, Leq, Gt, Geq, Assign, In, NotIn,
  AddAssign, SubAssign, MulAssign, DivAssign,
};
struct BinaryOpInfo {
  BinaryOp op;
  SyntaxKind token;  // `Not` for "not in", whose second token is `In`
  std::string_view written;
  int precedence;
  Assoc assoc;
};
const BinaryOpInfo& binary_op_info(BinaryOp op);
// The operator a token starts, except "not in", which the parser builds from two tokens.
std::optional<BinaryOp> binary_op_from_token(SyntaxKind kind);

enum class UnaryOp : std::uint8_t { Pos, Neg, Not };
std::optional<UnaryOp> unary_op_from_token(SyntaxKind kind);
int unary_op_precedence(UnaryOp op);
std::string_view unary_op_written(UnaryOp op);

// ---- expressions --------------------------------------------------------------------------

#define ZARVO_EXPR_KINDS(X)                                                                    \
  X(Text) X(Space) X(Linebreak) X(Parbreak) X(Escape) X(Shorthand) X(SmartQuote) X(Strong)     \
  X(Emph) X(Raw) X(Link) X(Label) X(Ref) X(Heading) X(ListItem) X(EnumItem) X(TermItem)         \
  X(Equation) X(Math) X(MathIdent) X(MathAlignPoint) X(MathDelimited) X(MathAttach)             \
  X(MathPrimes) X(MathFrac) X(MathRoot) X(Ident) X(None) X(Auto) X(Bool) X(Int) X(Float)        \
  X(Numeric) X(Str) X(CodeBlock) X(ContentBlock) X(Parenthesized) X(Array) X(Dict) X(Unary)     \
  X(Binary) X(FieldAccess) X(FuncCall) X(Closure) X(LetBinding) X(DestructAssignment)           \
  X(SetRule) X(ShowRule) X(Contextual) X(Conditional) X(WhileLoop) X(ForLoop) X(ModuleImport)   \
  X(ModuleInclude) X(LoopBreak) X(LoopContinue) X(FuncReturn)

enum class ExprKind : std::uint8_t {
#define ZARVO_EXPR_ENUM(name) name,
  ZARVO_EXPR_KINDS(ZARVO_EXPR_ENUM)
#undef ZARVO_EXPR_ENUM
};

// Whether nodes of this kind are expressions (the plain cast, which never yields `Space`).
bool is_expr_kind(SyntaxKind kind);

namespace ast {

template <SyntaxKind K>
class View {
 public:
  static constexpr SyntaxKind kKind = K;
  View() : node_(&default_node()) {}
  // Unchecked: use cast<V> to test a node's kind.
  explicit View(const SyntaxNode& node) : node_(&node) {}
  const SyntaxNode& node() const { return *node_; }
  Span span() const { return node_->span(); }

 protected:
  const SyntaxNode* node_;
};

template <class V>
std::optional<V> cast(const SyntaxNode& node) {
  if (node.kind() == V::kKind) return V(node);
  return std::nullopt;
}

class Expr {
 public:
  // The default expression: `Space` over the default node.
  Expr() : kind_(ExprKind::Space), node_(&default_node()) {}
  static std::optional<Expr> from(const SyntaxNode& node);
  // The cast of markup and math sequences, which also accepts `Space`.
  static std::optional<Expr> from_markup(const SyntaxNode& node);

  ExprKind kind() const { return kind_; }
  const SyntaxNode& node() const { return *node_; }
  Span span() const { return node_->span(); }
  // The view of the variant's own kind (unchecked).
  template <class V>
  V to() const { return V(*node_); }
  template <class V>
  std::optional<V> as() const { return cast<V>(*node_); }
  // Whether evaluating the expression can yield a value that the markup around it shows,
  // i.e. it is not a statement (let, set, show, import, include).
  bool is_statement() const;

 private:
  Expr(ExprKind kind, const SyntaxNode& node) : kind_(kind), node_(&node) {}
  ExprKind kind_;
  const SyntaxNode* node_;
};

// A filtered walk over a node's children, yielding those that cast as T.
template <class T, std::optional<T> (*Cast)(const SyntaxNode&)>
class ChildRange {
 public:
  explicit ChildRange(std::span<const SyntaxNode> nodes) : nodes_(nodes) {}
  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = T;
    iterator(const SyntaxNode* cur, const SyntaxNode* end) : cur_(cur), end_(end) { settle(); }
    T operator*() const { return *Cast(*cur_); }
    iterator& operator++() {
      ++cur_;
      settle();
      return *this;
    }
    bool operator==(const iterator& other) const { return cur_ == other.cur_; }

   private:
    void settle() {
      while (cur_ != end_ && !Cast(*cur_)) ++cur_;
    }
    const SyntaxNode* cur_;
    const SyntaxNode* end_;
  };
  iterator begin() const { return {nodes_.data(), nodes_.data() + nodes_.size()}; }
  iterator end() const { return {nodes_.data() + nodes_.size(), nodes_.data() + nodes_.size()}; }
  std::vector<T> collect() const { return std::vector<T>(begin(), end()); }

 private:
  std::span<const SyntaxNode> nodes_;
};

// The expressions of a markup node: spaces included, except a space directly after a
// statement (let, set, show, import, include), which the statement swallows.
class MarkupExprs {
 public:
  explicit MarkupExprs(std::span<const SyntaxNode> nodes) : nodes_(nodes) {}
  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Expr;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Expr;
    iterator(const SyntaxNode* cur, const SyntaxNode* end, bool after_statement)
        : cur_(cur), end_(end), after_statement_(after_statement) { settle(); }
    Expr operator*() const { return *Expr::from_markup(*cur_); }
    iterator& operator++();
    bool operator==(const iterator& other) const { return cur_ == other.cur_; }

   private:
    void settle();
    const SyntaxNode* cur_;
    const SyntaxNode* end_;
    bool after_statement_;
  };
  iterator begin() const { return {nodes_.data(), nodes_.data() + nodes_.size(), false}; }
  iterator end() const { return {nodes_.data() + nodes_.size(), nodes_.data() + nodes_.size(), false}; }
  std::vector<Expr> collect() const { return std::vector<Expr>(begin(), end()); }

 private:
  std::span<const SyntaxNode> nodes_;
};

#define ZARVO_VIEW(Name)                         \
  class Name : public View<SyntaxKind::Name> {   \
   public:                                       \
    using View::View;

ZARVO_VIEW(Markup) MarkupExprs exprs() const; };
ZARVO_VIEW(Text) std::string_view get() const { return node_->text(); } };
ZARVO_VIEW(Space) };
ZARVO_VIEW(Linebreak) };
ZARVO_VIEW(Parbreak) };
ZARVO_VIEW(Escape) char32_t get() const { return escape_char(node_->text()); } };
ZARVO_VIEW(Shorthand) char32_t get() const { return shorthand_char(node_->text()); } };
ZARVO_VIEW(SmartQuote) bool double_quote() const { return node_->text() == "\""; } };
ZARVO_VIEW(Link) std::string_view get() const { return node_->text(); } };
ZARVO_VIEW(Label) std::string_view get() const { return label_text(node_->text()); } };
ZARVO_VIEW(RawLang) std::string_view get() const { return node_->text(); } };
ZARVO_VIEW(Strong) Markup body() const; };
ZARVO_VIEW(Emph) Markup body() const; };
ZARVO_VIEW(Raw)
  ChildRange<Text, &cast<Text>> lines() const { return ChildRange<Text, &cast<Text>>(node_->children()); }
  std::optional<RawLang> lang() const;
  bool block() const;
};
ZARVO_VIEW(ContentBlock) Markup body() const; };
ZARVO_VIEW(Ref)
  std::string_view target() const;
  std::optional<ContentBlock> supplement() const;
};
ZARVO_VIEW(Heading)
  Markup body() const;
  std::size_t depth() const;
};
ZARVO_VIEW(ListItem) Markup body() const; };
ZARVO_VIEW(EnumItem)
  Markup body() const;
  std::optional<std::uint64_t> number() const;
};
ZARVO_VIEW(TermItem)
  Markup term() const;
  Markup description() const;
};
ZARVO_VIEW(Math)
  ChildRange<Expr, &Expr::from_markup> exprs() const { return ChildRange<Expr, &Expr::from_markup>(node_->children()); }
};
ZARVO_VIEW(Equation)
  Math body() const;
  bool block() const;
};
ZARVO_VIEW(MathIdent) std::string_view get() const { return node_->text(); } };
ZARVO_VIEW(MathAlignPoint) };
ZARVO_VIEW(MathDelimited)
  Expr open() const;
  Math body() const;
  Expr close() const;
};
ZARVO_VIEW(MathPrimes) std::size_t count() const; };
ZARVO_VIEW(MathAttach)
  Expr base() const;
  std::optional<Expr> bottom() const;
  std::optional<Expr> top() const;
  std::optional<MathPrimes> primes() const;
};
ZARVO_VIEW(MathFrac)
  Expr num() const;
  Expr denom() const;
};
ZARVO_VIEW(MathRoot)
  std::optional<std::uint8_t> index() const;
  Expr radicand() const;
};
ZARVO_VIEW(Ident) std::string_view get() const { return node_->text(); } };
ZARVO_VIEW(None) };
ZARVO_VIEW(Auto) };
ZARVO_VIEW(Bool) bool get() const { return node_->text() == "true"; } };
ZARVO_VIEW(Int) std::int64_t get() const { return int_literal_value(node_->text()); } };
ZARVO_VIEW(Float) double get() const { return float_literal_value(node_->text()); } };
ZARVO_VIEW(Numeric) std::pair<double, NumericUnit> get() const { return numeric_literal_value(node_->text()); } };
ZARVO_VIEW(Str) std::string get() const { return str_literal_value(node_->text()); } };
ZARVO_VIEW(Code)
  ChildRange<Expr, &Expr::from> exprs() const { return ChildRange<Expr, &Expr::from>(node_->children()); }
};
ZARVO_VIEW(CodeBlock) Code body() const; };

class BindingPattern;
ZARVO_VIEW(Underscore) };
ZARVO_VIEW(Parenthesized)
  Expr expr() const;
  BindingPattern pattern() const;
};
ZARVO_VIEW(Destructuring)
  class Items;
  Items items() const;
  std::vector<Ident> bindings() const;
};

class BindingPattern {
 public:
  enum class Kind : std::uint8_t { Normal, Placeholder, Parenthesized, Destructuring };
  BindingPattern() : kind_(Kind::Normal), node_(&default_node()) {}
  static std::optional<BindingPattern> from(const SyntaxNode& node);
  Kind kind() const { return kind_; }
  const SyntaxNode& node() const { return *node_; }
  Span span() const { return node_->span(); }
  Expr normal() const { return Expr::from(*node_).value_or(Expr()); }
  ast::Parenthesized parenthesized() const { return ast::Parenthesized(*node_); }
  ast::Destructuring destructuring() const { return ast::Destructuring(*node_); }
  // The identifiers the pattern binds, in order.
  std::vector<Ident> bindings() const;

 private:
  BindingPattern(Kind kind, const SyntaxNode& node) : kind_(kind), node_(&node) {}
  Kind kind_;
  const SyntaxNode* node_;
};

ZARVO_VIEW(Named)
  Ident name() const;
  Expr expr() const;
  BindingPattern pattern() const;
};
ZARVO_VIEW(Keyed)
  Expr key() const;
  Expr expr() const;
};
ZARVO_VIEW(Spread)
  Expr expr() const;
  std::optional<Ident> sink_ident() const;
  std::optional<Expr> sink_expr() const;
};

// Sum types over a few view kinds.
class Param {
 public:
  enum class Kind : std::uint8_t { Pos, Named, Spread };
  static std::optional<Param> from(const SyntaxNode& node);
  Kind kind() const { return kind_; }
  const SyntaxNode& node() const { return *node_; }
  BindingPattern pos() const { return BindingPattern::from(*node_).value_or(BindingPattern()); }
  ast::Named named() const { return ast::Named(*node_); }
  ast::Spread spread() const { return ast::Spread(*node_); }

 private:
  Param(Kind kind, const SyntaxNode& node) : kind_(kind), node_(&node) {}
  Kind kind_;
  const SyntaxNode* node_;
};

class Destructuring::Items : public ChildRange<Param, &Param::from> {
 public:
  using ChildRange::ChildRange;
};

class CallArg {
 public:
  enum class Kind : std::uint8_t { Pos, Named, Spread };
  static std::optional<CallArg> from(const SyntaxNode& node);
  Kind kind() const { return kind_; }
  const SyntaxNode& node() const { return *node_; }
  Expr pos() const { return Expr::from(*node_).value_or(Expr()); }
  ast::Named named() const { return ast::Named(*node_); }
  ast::Spread spread() const { return ast::Spread(*node_); }

 private:
  CallArg(Kind kind, const SyntaxNode& node) : kind_(kind), node_(&node) {}
  Kind kind_;
  const SyntaxNode* node_;
};

class ArrayItem {
 public:
  enum class Kind : std::uint8_t { Pos, Spread };
  static std::optional<ArrayItem> from(const SyntaxNode& node);
  Kind kind() const { return kind_; }
  const SyntaxNode& node() const { return *node_; }
  Expr pos() const { return Expr::from(*node_).value_or(Expr()); }
  ast::Spread spread() const { return ast::Spread(*node_); }

 private:
  ArrayItem(Kind kind, const SyntaxNode& node) : kind_(kind), node_(&node) {}
  Kind kind_;
  const SyntaxNode* node_;
};

class DictItem {
 public:
  enum class Kind : std::uint8_t { Named, Keyed, Spread };
  static std::optional<DictItem> from(const SyntaxNode& node);
  Kind kind() const { return kind_; }
  const SyntaxNode& node() const { return *node_; }
  ast::Named named() const { return ast::Named(*node_); }
  ast::Keyed keyed() const { return ast::Keyed(*node_); }
  ast::Spread spread() const { return ast::Spread(*node_); }

 private:
  DictItem(Kind kind, const SyntaxNode& node) : kind_(kind), node_(&node) {}
  Kind kind_;
  const SyntaxNode* node_;
};

ZARVO_VIEW(Array)
  ChildRange<ArrayItem, &ArrayItem::from> items() const { return ChildRange<ArrayItem, &ArrayItem::from>(node_->children()); }
};
ZARVO_VIEW(Dict)
  ChildRange<DictItem, &DictItem::from> items() const { return ChildRange<DictItem, &DictItem::from>(node_->children()); }
};
ZARVO_VIEW(Unary)
  UnaryOp op() const;
  Expr expr() const;
};
ZARVO_VIEW(Binary)
  BinaryOp op() const;
  Expr lhs() const;
  Expr rhs() const;
};
ZARVO_VIEW(FieldAccess)
  Expr target() const;
  Ident field() const;
};
ZARVO_VIEW(Args)
  ChildRange<CallArg, &CallArg::from> items() const { return ChildRange<CallArg, &CallArg::from>(node_->children()); }
  bool trailing_comma() const;
};
ZARVO_VIEW(FuncCall)
  Expr callee() const;
  Args args() const;
};
ZARVO_VIEW(Params)
  ChildRange<Param, &Param::from> children() const { return ChildRange<Param, &Param::from>(node_->children()); }
};
ZARVO_VIEW(Closure)
  std::optional<Ident> name() const;
  Params params() const;
  Expr body() const;
};

class LetBindingKind {
 public:
  enum class Kind : std::uint8_t { Normal, Closure };
  Kind kind() const { return kind_; }
  BindingPattern pattern() const { return pattern_; }
  Ident closure_name() const { return name_; }
  std::vector<Ident> bindings() const;

 private:
  friend class LetBinding;
  Kind kind_ = Kind::Normal;
  BindingPattern pattern_;
  Ident name_;
};

ZARVO_VIEW(LetBinding)
  LetBindingKind kind() const;
  std::optional<Expr> init() const;
};
ZARVO_VIEW(DestructAssignment)
  BindingPattern pattern() const;
  Expr value() const;
};
ZARVO_VIEW(SetRule)
  Expr target() const;
  Args args() const;
  std::optional<Expr> condition() const;
};
ZARVO_VIEW(ShowRule)
  std::optional<Expr> selector() const;
  Expr transform() const;
};
ZARVO_VIEW(Contextual) Expr body() const; };
ZARVO_VIEW(Conditional)
  Expr condition() const;
  Expr if_body() const;
  std::optional<Expr> else_body() const;
};
ZARVO_VIEW(WhileLoop)
  Expr condition() const;
  Expr body() const;
};
ZARVO_VIEW(ForLoop)
  BindingPattern pattern() const;
  Expr iterable() const;
  Expr body() const;
};
ZARVO_VIEW(RenamedImportItem)
  Ident imported_name() const;
  Ident new_name() const;
};

class ImportItem {
 public:
  enum class Kind : std::uint8_t { Simple, Renamed };
  static std::optional<ImportItem> from(const SyntaxNode& node);
  Kind kind() const { return kind_; }
  const SyntaxNode& node() const { return *node_; }
  Ident imported_name() const;
  Ident bound_name() const;

 private:
  ImportItem(Kind kind, const SyntaxNode& node) : kind_(kind), node_(&node) {}
  Kind kind_;
  const SyntaxNode* node_;
};

ZARVO_VIEW(ImportItems)
  ChildRange<ImportItem, &ImportItem::from> iter() const { return ChildRange<ImportItem, &ImportItem::from>(node_->children()); }
};

class Imports {
 public:
  enum class Kind : std::uint8_t { Wildcard, Items };
  Kind kind() const { return kind_; }
  ImportItems items() const { return ImportItems(*node_); }

 private:
  friend class ModuleImport;
  Imports(Kind kind, const SyntaxNode& node) : kind_(kind), node_(&node) {}
  Kind kind_;
  const SyntaxNode* node_;
};

ZARVO_VIEW(ModuleImport)
  Expr source() const;
  std::optional<Imports> imports() const;
  std::optional<Ident> new_name() const;
};
ZARVO_VIEW(ModuleInclude) Expr source() const; };
ZARVO_VIEW(LoopBreak) };
ZARVO_VIEW(LoopContinue) };
ZARVO_VIEW(FuncReturn) std::optional<Expr> body() const; };

#undef ZARVO_VIEW

}  // namespace ast

// Child pickers the views are built from, usable on any node.
ast::Expr first_expr_child(const SyntaxNode& node);
ast::Expr last_expr_child(const SyntaxNode& node);
const SyntaxNode& first_ident_child(const SyntaxNode& node);
const SyntaxNode& last_ident_child(const SyntaxNode& node);
inline std::optional<ast::Expr> expr_from_node(const SyntaxNode& node) { return ast::Expr::from(node); }
inline std::optional<ast::Expr> expr_or_space_from_node(const SyntaxNode& node) {
  return ast::Expr::from_markup(node);
}

}  // namespace zarvo::syntax
