/*
 * Parses short code, markup and math texts and checks what the typed views over the resulting
 * trees answer. In most of the Views tests the root node stays in a named local, code_expr or a
 * child index picks one expression, and a view over it is asked for its parts. The last test hands
 * token texts straight to the literal readers, with no parser in between.
 */
#include <gtest/gtest.h>

#include "zarvo/syntax/ast.h"
#include "zarvo/syntax/parser.h"

namespace zarvo::syntax {
namespace {

using namespace ast;

// The first expression of a code text.
Expr code_expr(const SyntaxNode& root) {
  // Returns in the first pass, so later expressions of the text are ignored; a text with no
  // expression falls through to a default Expr.
  for (Expr e : Code(root).exprs()) return e;
  return Expr();
}

std::vector<std::string_view> names(const std::vector<Ident>& idents) {
  std::vector<std::string_view> out;
  for (const Ident& i : idents) out.push_back(i.get());
  return out;
}

TEST(Views, BinaryAndUnaryOperators) {
  struct Case {
    std::string_view text;
    BinaryOp op;
  };
  for (const Case& c : {Case{"a not in b", BinaryOp::NotIn}, Case{"a in b", BinaryOp::In},
                        Case{"x += 1", BinaryOp::AddAssign}, Case{"a == b", BinaryOp::Eq},
                        Case{"a = b", BinaryOp::Assign}, Case{"a / b", BinaryOp::Div}}) {
    SyntaxNode root = parse_code(c.text);
    auto binary = code_expr(root).as<Binary>();
    // Ends the test here if the expression is no Binary, since the next line dereferences the
    // optional.
    ASSERT_TRUE(binary) << c.text;
    EXPECT_EQ(binary->op(), c.op) << c.text;
  }
  SyntaxNode root = parse_code("x += 1");
  Binary b = *code_expr(root).as<Binary>();
  EXPECT_EQ(b.lhs().to<Ident>().get(), "x");
  EXPECT_EQ(b.rhs().to<Int>().get(), 1);
  EXPECT_EQ(binary_op_info(BinaryOp::NotIn).written, "not in");
  EXPECT_EQ(binary_op_info(BinaryOp::Mul).precedence, 6);

  SyntaxNode neg = parse_code("-x");
  EXPECT_EQ(code_expr(neg).to<Unary>().op(), UnaryOp::Neg);
  SyntaxNode inv = parse_code("not x");
  EXPECT_EQ(code_expr(inv).to<Unary>().op(), UnaryOp::Not);
}

TEST(Views, LetBindings) {
  SyntaxNode paren = parse_code("let (x) = 1");
  LetBinding let = code_expr(paren).to<LetBinding>();
  EXPECT_EQ(let.kind().kind(), LetBindingKind::Kind::Normal);
  EXPECT_EQ(let.kind().pattern().kind(), BindingPattern::Kind::Parenthesized);
  EXPECT_EQ(names(let.kind().bindings()), std::vector<std::string_view>{"x"});
  ASSERT_TRUE(let.init());
  EXPECT_EQ(let.init()->to<Int>().get(), 1);

  // The short function form binds the function's own name: bindings gives f and leaves out the
  // parameter x. The init is the closure as a whole, not its body x + 1.
  SyntaxNode closure = parse_code("let f(x) = x + 1");
  LetBinding f = code_expr(closure).to<LetBinding>();
  EXPECT_EQ(f.kind().kind(), LetBindingKind::Kind::Closure);
  EXPECT_EQ(f.kind().closure_name().get(), "f");
  EXPECT_EQ(names(f.kind().bindings()), std::vector<std::string_view>{"f"});
  ASSERT_TRUE(f.init());
  EXPECT_EQ(f.init()->kind(), ExprKind::Closure);

  // In b: c the name before the colon is a key to look up, so c is bound and b is not; the sink
  // ..d binds d. The names come back in source order.
  SyntaxNode destructure = parse_code("let (a, b: c, ..d) = v");
  EXPECT_EQ(names(code_expr(destructure).to<LetBinding>().kind().bindings()),
            (std::vector<std::string_view>{"a", "c", "d"}));
  SyntaxNode placeholder = parse_code("let (_, x) = v");
  EXPECT_EQ(names(code_expr(placeholder).to<LetBinding>().kind().bindings()), std::vector<std::string_view>{"x"});
  SyntaxNode bare = parse_code("let x");
  EXPECT_FALSE(code_expr(bare).to<LetBinding>().init());
}

TEST(Views, ControlFlowRulesAndImports) {
  SyntaxNode cond = parse_code("if a {b}");
  EXPECT_FALSE(code_expr(cond).to<Conditional>().else_body());
  SyntaxNode cond2 = parse_code("if a {b} else {c}");
  EXPECT_EQ(code_expr(cond2).to<Conditional>().else_body()->kind(), ExprKind::CodeBlock);

  SyntaxNode show = parse_code("show: it => it");
  EXPECT_FALSE(code_expr(show).to<ShowRule>().selector());
  SyntaxNode show2 = parse_code("show heading: set text(red)");
  ShowRule rule = code_expr(show2).to<ShowRule>();
  EXPECT_EQ(rule.selector()->to<Ident>().get(), "heading");
  EXPECT_EQ(rule.transform().kind(), ExprKind::SetRule);

  // The trailing if belongs to the set rule as its condition and does not turn the whole into a
  // Conditional. The args hold one item, red.
  SyntaxNode set = parse_code("set text(red) if cond");
  SetRule s = code_expr(set).to<SetRule>();
  EXPECT_EQ(s.target().to<Ident>().get(), "text");
  EXPECT_EQ(s.condition()->to<Ident>().get(), "cond");
  EXPECT_EQ(s.args().items().collect().size(), 1u);

  SyntaxNode star = parse_code("import \"a.zvo\": *");
  EXPECT_EQ(code_expr(star).to<ModuleImport>().imports()->kind(), Imports::Kind::Wildcard);
  SyntaxNode renamed = parse_code("import \"a.zvo\" as m");
  ModuleImport m = code_expr(renamed).to<ModuleImport>();
  EXPECT_EQ(m.new_name()->get(), "m");
  EXPECT_FALSE(m.imports());
  SyntaxNode items = parse_code("import \"a.zvo\": a, x as y");
  auto list = code_expr(items).to<ModuleImport>().imports()->items().iter().collect();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].kind(), ImportItem::Kind::Simple);
  EXPECT_EQ(list[1].kind(), ImportItem::Kind::Renamed);
  EXPECT_EQ(list[1].imported_name().get(), "x");
  EXPECT_EQ(list[1].bound_name().get(), "y");

  SyntaxNode loop = parse_code("for (k, v) in d { k }");
  ForLoop fl = code_expr(loop).to<ForLoop>();
  EXPECT_EQ(names(fl.pattern().bindings()), (std::vector<std::string_view>{"k", "v"}));
  EXPECT_EQ(fl.iterable().to<Ident>().get(), "d");
}

TEST(Views, CallsArgumentsAndCollections) {
  SyntaxNode call = parse_code("f(a, b,)");
  EXPECT_TRUE(code_expr(call).to<FuncCall>().args().trailing_comma());
  SyntaxNode call2 = parse_code("f(a, b)");
  EXPECT_FALSE(code_expr(call2).to<FuncCall>().args().trailing_comma());
  SyntaxNode call3 = parse_code("f()");
  EXPECT_FALSE(code_expr(call3).to<FuncCall>().args().trailing_comma());

  // The content block after the round brackets counts as one more positional argument: 1, k: 2,
  // ..r and [c] make four.
  SyntaxNode mixed = parse_code("f(1, k: 2, ..r)[c]");
  auto args = code_expr(mixed).to<FuncCall>().args().items().collect();
  ASSERT_EQ(args.size(), 4u);
  EXPECT_EQ(args[0].kind(), CallArg::Kind::Pos);
  EXPECT_EQ(args[1].kind(), CallArg::Kind::Named);
  EXPECT_EQ(args[1].named().name().get(), "k");
  EXPECT_EQ(args[2].kind(), CallArg::Kind::Spread);
  EXPECT_EQ(args[3].pos().kind(), ExprKind::ContentBlock);

  SyntaxNode dict = parse_code("(a: 1, \"b\": 2, ..c)");
  auto items = code_expr(dict).to<Dict>().items().collect();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1].kind(), DictItem::Kind::Keyed);
  EXPECT_EQ(items[1].keyed().key().to<Str>().get(), "b");

  SyntaxNode closure = parse_code("(x, y: 1, ..z) => x");
  Closure c = code_expr(closure).to<Closure>();
  EXPECT_FALSE(c.name());
  auto params = c.params().children().collect();
  ASSERT_EQ(params.size(), 3u);
  EXPECT_EQ(params[0].kind(), Param::Kind::Pos);
  EXPECT_EQ(params[1].kind(), Param::Kind::Named);
  EXPECT_EQ(params[2].spread().sink_ident()->get(), "z");
}

// The line breaks that end the let and the set statement are left out of exprs, but the space
// between b and the hash stays. The last Text is "c d" in one piece, as a single space between
// words does not split text.
TEST(Views, MarkupSkipsTheSpaceAfterAStatement) {
  SyntaxNode root = parse_markup("#let x = 1\nb #set text(red)\nc d");
  std::vector<ExprKind> kinds;
  for (Expr e : Markup(root).exprs()) kinds.push_back(e.kind());
  std::vector<ExprKind> expected = {ExprKind::LetBinding, ExprKind::Text, ExprKind::Space,
                                    ExprKind::SetRule, ExprKind::Text};
  EXPECT_EQ(kinds, expected);
}

TEST(Views, MarkupAndMath) {
  SyntaxNode heading = parse_markup("=== Deep");
  Heading h = *Expr::from(heading.children()[0])->as<Heading>();
  EXPECT_EQ(h.depth(), 3u);
  EXPECT_EQ(h.body().exprs().collect().size(), 1u);

  SyntaxNode enums = parse_markup("12. twelve\n+ plus");
  // The items sit at 0 and 2, with the line break between them at 1. A written 12. gives its
  // number, while a plus leaves the number open.
  EXPECT_EQ(EnumItem(enums.children()[0]).number(), 12u);
  EXPECT_EQ(EnumItem(enums.children()[2]).number(), std::nullopt);

  SyntaxNode block = parse_markup("$ x $ $x$ $x $");
  // A block equation needs space inside both dollar signs. The second equation has none and the
  // third has it just before the closing sign, so both are inline.
  EXPECT_TRUE(Equation(block.children()[0]).block());
  EXPECT_FALSE(Equation(block.children()[2]).block());
  EXPECT_FALSE(Equation(block.children()[4]).block());

  SyntaxNode raws = parse_markup("`a` ```py x``` ```py\nx\n```");
  Raw inline_raw(raws.children()[0]);
  EXPECT_FALSE(inline_raw.lang());
  EXPECT_FALSE(inline_raw.block());
  // Three backticks allow a language tag, but a raw text also needs a line break to be a block.
  // The third one has it, and its one line is x.
  Raw one_line(raws.children()[2]);
  EXPECT_EQ(one_line.lang()->get(), "py");
  EXPECT_FALSE(one_line.block());
  Raw multi(raws.children()[4]);
  EXPECT_TRUE(multi.block());
  EXPECT_EQ(multi.lines().collect().size(), 1u);

  SyntaxNode ref = parse_markup("@intro[see] <intro>");
  Ref r(ref.children()[0]);
  EXPECT_EQ(r.target(), "intro");
  EXPECT_TRUE(r.supplement());
  EXPECT_EQ(Label(ref.children()[2]).get(), "intro");

  SyntaxNode math = parse_math("x_1^2 f'' \u221Bx a/b");
  // Spaces count as expressions here too, so the four terms stand at 0, 2, 4 and 6. The cube root
  // sign U+221B gives the index 3 without any written digit.
  auto exprs = Math(math).exprs().collect();
  MathAttach attach = exprs[0].to<MathAttach>();
  EXPECT_EQ(attach.base().to<Text>().get(), "x");
  EXPECT_EQ(attach.bottom()->to<Text>().get(), "1");
  EXPECT_EQ(attach.top()->to<Text>().get(), "2");
  EXPECT_EQ(exprs[2].to<MathAttach>().primes()->count(), 2u);
  EXPECT_EQ(exprs[4].to<MathRoot>().index(), 3);
  EXPECT_EQ(exprs[6].to<MathFrac>().denom().to<Text>().get(), "b");
}

TEST(Views, MissingPartsGiveTheDefault) {
  SyntaxNode broken = parse_code("f(");
  FuncCall call = code_expr(broken).to<FuncCall>();
  EXPECT_EQ(call.callee().to<Ident>().get(), "f");
  SyntaxNode none = parse_code("1");
  Binary not_binary(none.children()[0]);  // a view over the wrong kind answers defaults
  EXPECT_EQ(not_binary.op(), BinaryOp::Add);
  // Compares addresses: a missing part must give the one shared default node, not a fresh node
  // that looks alike.
  EXPECT_EQ(&not_binary.lhs().node(), &default_node());
  EXPECT_EQ(Closure().body().kind(), ExprKind::Space);
  EXPECT_EQ(&Closure().params().node(), &default_node());
  EXPECT_FALSE(Expr::from(SyntaxNode::error("e", "x")));
  // A space is content in markup, so from_markup accepts the same leaf that from turns down. An
  // error node gives no expression either.
  EXPECT_FALSE(Expr::from(SyntaxNode::leaf(SyntaxKind::Space, " ")));
  EXPECT_TRUE(Expr::from_markup(SyntaxNode::leaf(SyntaxKind::Space, " ")));
}

TEST(Literals, Readers) {
  // The prefix picks the base: 15 * 16 + 15 = 255, 4 + 1 = 5 and 8 + 7 = 15. Leading zeros leave a
  // number decimal, so 007 is 7.
  EXPECT_EQ(int_literal_value("0xff"), 255);
  EXPECT_EQ(int_literal_value("0b101"), 5);
  EXPECT_EQ(int_literal_value("0o17"), 15);
  EXPECT_EQ(int_literal_value("007"), 7);

  struct Num {
    std::string_view text;
    double value;
    NumericUnit unit;
  };
  // The exponent is applied before the unit is attached, so 1e2% is 100. Base prefixes do not work
  // together with a unit: 0xff% and 0b101% give the value 0 but still report Percent.
  for (const Num& n : {Num{"12pt", 12, NumericUnit::Pt}, Num{"1.5em", 1.5, NumericUnit::Em},
                       Num{"50%", 50, NumericUnit::Percent}, Num{"90deg", 90, NumericUnit::Deg},
                       Num{"2fr", 2, NumericUnit::Fr}, Num{"1e2%", 100, NumericUnit::Percent},
                       Num{"0xff%", 0, NumericUnit::Percent}, Num{"0b101%", 0, NumericUnit::Percent}}) {
    auto [value, unit] = numeric_literal_value(n.text);
    EXPECT_EQ(value, n.value) << n.text;
    EXPECT_EQ(unit, n.unit) << n.text;
  }

  EXPECT_EQ(str_literal_value(R"("a\nb")"), "a\nb");
  EXPECT_EQ(str_literal_value(R"("a\qb")"), "a\\qb");
  EXPECT_EQ(str_literal_value(R"("\u{41}")"), "A");
  EXPECT_EQ(str_literal_value(R"("\u{41")"), "A");
  // Escapes that name no character stay as written: 110000 lies past the last code point 10FFFF,
  // D800 is a surrogate, and the next two lack digits or braces.
  EXPECT_EQ(str_literal_value(R"("\u{110000}")"), "\\u{110000}");
  EXPECT_EQ(str_literal_value(R"("\u{D800}")"), "\\u{D800}");
  EXPECT_EQ(str_literal_value(R"("\u{}")"), "\\u{}");
  EXPECT_EQ(str_literal_value(R"("\u41")"), "\\u41");
  EXPECT_EQ(str_literal_value(R"("\"\\\t")"), "\"\\\t");

  EXPECT_EQ(escape_char("\\u{1F600}"), U'\U0001F600');
  EXPECT_EQ(escape_char("\\#"), U'#');
  EXPECT_EQ(shorthand_char("~"), U'\u00A0');
  EXPECT_EQ(shorthand_char("---"), U'\u2014');
  EXPECT_EQ(shorthand_char("<==>"), U'\u27FA');
  EXPECT_EQ(shorthand_char("'"), U'\u2032');
  EXPECT_EQ(shorthand_char("-"), U'\u2212');
  // An unknown shorthand answers U+0000 instead of failing, so a caller that may pass other text
  // has to check for it.
  EXPECT_EQ(shorthand_char("??"), U'\0');
  EXPECT_EQ(label_text("<intro>"), "intro");
}

}  // namespace
}  // namespace zarvo::syntax
