// The expression walk: dispatch, literals, operators, loops, and markup and code sequences.

#include <string>
#include <vector>

#include "arith.h"
#include "evaluator.h"
#include "zarvo/eval/deadline.h"
#include "markup.h"
#include "stack.h"
#include "zarvo/foundations/args.h"
#include "zarvo/foundations/array.h"
#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/content.h"
#include "zarvo/foundations/descriptors.h"
#include "zarvo/foundations/errors.h"
#include "zarvo/foundations/field.h"
#include "zarvo/foundations/invariant.h"
#include "zarvo/foundations/ops.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/foundations/context.h"
#include "zarvo/foundations/elements/space.h"
#include "zarvo/foundations/selector_type.h"
#include "zarvo/foundations/styles.h"
#include "zarvo/foundations/native_frame.h"
#include "zarvo/foundations/str.h"
#include "zarvo/syntax/file_id.h"

namespace zarvo::eval_detail {

using syntax::BinaryOp;
using syntax::ExprKind;
using syntax::UnaryOp;

namespace {

// Content and collections that share their parts can stand for far more elements than it
// took to build them; beyond the bound, walking them (to show, compare, hash or lay them out)
// would not end in reasonable time. `elements` counts what a result of that kind stands for.
// (The fuzz build's bound is lower, as its other size bounds are: under the sanitizers,
// showing a value of a million elements takes longer than the fuzzer waits for one input.)
#ifdef ZARVO_FUZZ_BOUNDS
constexpr std::uint64_t kMaxElements = std::uint64_t{1} << 17;
#else
// The regular build takes the shared bound unchanged. Whichever branch is compiled, the value must
// not exceed kMaxValueElements, which the assertion in check_size enforces.
constexpr std::uint64_t kMaxElements = kMaxValueElements;
#endif
// The bound is inclusive: exactly kMaxElements passes and one more fails. The `content` flag
// changes only the wording of the error, not the limit.
SourceResult<void> check_size(Span span, bool content, std::uint64_t elements) {
  // add_elements clamps its totals at kMaxValueElements + 1. If kMaxElements could be larger than
  // kMaxValueElements, a clamped total might pass the test below, so the order of the two bounds
  // is checked at compile time.
  static_assert(kMaxContentElements == kMaxValueElements && kMaxElements <= kMaxValueElements);
  if (elements <= kMaxElements) return {};
  return error_at(span, content ? "the resulting content is too large" : "the resulting value is too large");
}
// Adds a part's size to a running total that cannot wrap around.
std::uint64_t add_elements(std::uint64_t total, std::uint64_t part) {
  // The part is clamped before the addition and the sum after it. With a bound of 100, a total of
  // 90 and a part of 5000 give min(90 + 101, 101) = 101: just over the bound, which is all
  // check_size needs to know. A total kept this way stays at most 101, so the next sum is at most
  // 202.
  return std::min(total + std::min(part, kMaxValueElements + 1), kMaxValueElements + 1);
}

// ---- literals ------------------------------------------------------------------------------

SourceResult<Value> eval_array(Evaluator& ev, ast::Array array) {
  Array out;
  for (ast::ArrayItem item : array.items()) {
    if (item.kind() == ast::ArrayItem::Kind::Pos) {
      ZARVO_TRY(v, eval_expr(ev, item.pos()));
      // Tested before the push, so an array already at kMaxArrayLen refuses the next item. The
      // error points at that item, not at the whole array.
      if (out.size() >= kMaxArrayLen) return error_at(item.node().span(), array_too_large_error().view());
      out.push_back(std::move(v));
      continue;
    }
    ast::Spread spread = item.spread();
    ZARVO_TRY(v, eval_expr(ev, spread.expr()));
    // Spreading none adds nothing and is no error, so a conditional without an else branch can be
    // spread as it is.
    if (v.is_none()) continue;
    if (!v.is(Tag::Array)) return error_at(spread.span(), "cannot spread " + long_name(v) + " into array");
    // `out` is handed over to array_concat and must be assigned again from the result before the
    // next item uses it. A failure there is reported at the spread.
    ZARVO_TRY(joined, at(spread.span(), array_concat(std::move(out), v.as_array())));
    out = std::move(joined);
  }
  return Value::array(std::move(out));
}

SourceResult<Value> eval_dict(Evaluator& ev, ast::Dict dict) {
  Dict out;
  // Keys that are no strings are reported together, once every item has been evaluated.
  DiagList key_errors;
  for (ast::DictItem item : dict.items()) {
    switch (item.kind()) {
      case ast::DictItem::Kind::Named: {
        // A named key is already an identifier, so it needs no conversion and cannot add to
        // key_errors.
        ZARVO_TRY(v, eval_expr(ev, item.named().expr()));
        out.insert(Str(item.named().name().get()), std::move(v));
        break;
      }
      case ast::DictItem::Kind::Keyed: {
        ast::Keyed keyed = item.keyed();
        ZARVO_TRY(key_value, eval_expr(ev, keyed.key()));
        auto key = str_from_value(std::move(key_value));
        if (!key) {
          // The walk goes on after a bad key, so one run can report several of them. An error
          // while evaluating a later item still returns at once and takes the place of the
          // collected ones.
          key_errors.push_back(diagnostic_error_from_string(keyed.key().span(), key.error().view()));
        }
        ZARVO_TRY(v, eval_expr(ev, keyed.expr()));
        // After a bad key the value goes in under a default-constructed Str. That entry never
        // reaches the caller, because key_errors is then not empty and the function ends with an
        // error.
        out.insert(key ? std::move(*key) : Str(), std::move(v));
        break;
      }
      case ast::DictItem::Kind::Spread: {
        ast::Spread spread = item.spread();
        ZARVO_TRY(v, eval_expr(ev, spread.expr()));
        if (v.is_none()) break;
        if (!v.is(Tag::Dict)) return error_at(spread.span(), "cannot spread " + long_name(v) + " into dictionary");
        const Dict& d = v.as_dict();
        // Entries are copied one by one in index order, so spread keys go through the same insert
        // as written ones.
        for (std::size_t i = 0; i < d.size(); ++i) out.insert(d.key_at(i), d.value_at(i));
        break;
      }
    }
  }
  if (!key_errors.empty()) return std::unexpected(std::move(key_errors));
  return Value::dict(std::move(out));
}


// ---- operators -----------------------------------------------------------------------------

SourceResult<bool> expect_bool(const Value& v, Span span) {
  if (!v.is(Tag::Bool)) return error_at(span, "expected boolean, found " + long_name(v));
  return v.as_bool();
}

// Works on operands that are already evaluated and knows no spans: its errors are plain strings,
// which eval_binary places at the whole operation with at(). Operators that control evaluation or
// write to a place are handled there before this is called.
StrResult<Value> apply_binary(BinaryOp op, Value a, Value b) {
  switch (op) {
    case BinaryOp::Add: case BinaryOp::AddAssign: return op_add(std::move(a), std::move(b));
    case BinaryOp::Sub: case BinaryOp::SubAssign: return op_sub(std::move(a), std::move(b));
    case BinaryOp::Mul: case BinaryOp::MulAssign: return op_mul(std::move(a), std::move(b));
    case BinaryOp::Div: case BinaryOp::DivAssign: return op_div(std::move(a), std::move(b));
    case BinaryOp::Eq: return Value::boolean(value_equal(a, b));
    case BinaryOp::Neq: return Value::boolean(!value_equal(a, b));
    case BinaryOp::Lt: case BinaryOp::Leq: case BinaryOp::Gt: case BinaryOp::Geq: {
      auto ord = value_compare(a, b);
      if (!ord) return std::unexpected(std::move(ord.error()));
      const auto o = *ord;
      // One three-way comparison serves all four operators. For 2 and 3 the ordering is less than
      // zero, so `<` and `<=` give true while `>` and `>=` give false.
      bool r = op == BinaryOp::Lt ? o < 0 : op == BinaryOp::Leq ? o <= 0 : op == BinaryOp::Gt ? o > 0 : o >= 0;
      return Value::boolean(r);
    }
    case BinaryOp::In: case BinaryOp::NotIn: {
      auto r = value_contains(a, b);
      if (!r) {
        // value_contains is not told which operator was used, so the message for `not in` is built
        // here. For `in` its own error is passed on.
        if (op == BinaryOp::NotIn) return fail("cannot apply 'not in' to " + long_name(a) + " and " + long_name(b));
        return std::unexpected(std::move(r.error()));
      }
      return Value::boolean(op == BinaryOp::In ? *r : !*r);
    }
    default: return fail("unsupported operator");
  }
}

// Ignores the old value and returns the new one. This gives plain `=` the same form as the
// arithmetic operators, so write_place can take either.
StrResult<Value> op_assign(Value, Value value) { return value; }

// Picks the function that combines the old value of a place with the right side. Plain `=` lands
// in the default case and simply replaces the old value.
PlaceOp assign_op(BinaryOp op) {
  switch (op) {
    case BinaryOp::AddAssign: return &op_add;
    case BinaryOp::SubAssign: return &op_sub;
    case BinaryOp::MulAssign: return &op_mul;
    case BinaryOp::DivAssign: return &op_div;
    default: return &op_assign;
  }
}

SourceResult<Value> eval_binary(Evaluator& ev, ast::Binary binary) {
  const BinaryOp op = binary.op();
  if (op == BinaryOp::And || op == BinaryOp::Or) {
    const char* word = op == BinaryOp::And ? "and" : "or";
    ZARVO_TRY(lhs, eval_expr(ev, binary.lhs()));
    if (!lhs.is(Tag::Bool)) {
      // The left side is already known to be wrong. The right side is evaluated only so that the
      // message can name both types, and if it fails, its own error is reported instead.
      ZARVO_TRY(rhs, eval_expr(ev, binary.rhs()));
      return error_at(binary.span(), std::string("cannot apply '") + word + "' to " + long_name(lhs) + " and " + long_name(rhs));
    }
    // Short-circuit: the right side runs only when it decides.
    if (lhs.as_bool() == (op == BinaryOp::Or)) return lhs;
    // Reached only with true on the left of `and` or false on the left of `or`. The right operand
    // then is the result: `true and x` is x, and `false or x` is x.
    ZARVO_TRY(rhs, eval_expr(ev, binary.rhs()));
    if (!rhs.is(Tag::Bool))
      return error_at(binary.span(), std::string("cannot apply '") + word + "' to " + long_name(lhs) + " and " + long_name(rhs));
    return rhs;
  }
  if (op == BinaryOp::Assign || op == BinaryOp::AddAssign || op == BinaryOp::SubAssign ||
      op == BinaryOp::MulAssign || op == BinaryOp::DivAssign) {
    // The right side first: nothing of the left side runs when it fails.
    ZARVO_TRY(rhs, eval_expr(ev, binary.rhs()));
    ast::Expr lhs = binary.lhs();
    if (op == BinaryOp::Assign) {
      // `d.key = v` is the one assignment that may add a key.
      if (auto field = lhs.as<ast::FieldAccess>()) {
        // Only plain `=` comes this way. `d.key += v` goes through write_place below, since it
        // needs an old value to combine with.
        ZARVO_TRY_VOID(write_field(ev, *field, binary.span(), std::move(rhs)));
        return Value::none();
      }
    }
    // The assignment itself evaluates to none, so it adds nothing to the output of the block it
    // stands in.
    ZARVO_TRY_VOID(write_place(ev, lhs, binary.span(), assign_op(op), std::move(rhs)));
    return Value::none();
  }
  // The left operand is evaluated first, so its side effects come first, and when it fails the
  // right one does not run.
  ZARVO_TRY(lhs, eval_expr(ev, binary.lhs()));
  ZARVO_TRY(rhs, eval_expr(ev, binary.rhs()));
  return at(binary.span(), apply_binary(op, std::move(lhs), std::move(rhs)));
}

SourceResult<Value> eval_unary(Evaluator& ev, ast::Unary unary) {
  ZARVO_TRY(v, eval_expr(ev, unary.expr()));
  switch (unary.op()) {
    case UnaryOp::Pos: return at(unary.span(), op_pos(std::move(v)));
    case UnaryOp::Neg: return at(unary.span(), op_neg(std::move(v)));
    case UnaryOp::Not:
      if (!v.is(Tag::Bool)) return error_at(unary.span(), "cannot apply 'not' to " + long_name(v));
      return Value::boolean(!v.as_bool());
  }
  return Value::none();
}

// ---- control flow --------------------------------------------------------------------------

SourceResult<Value> join_at(Span span, Value a, Value b) { return at(span, op_join(std::move(a), std::move(b))); }

// Whether a body holds a `break` or `return` (a way out of a loop).
bool can_diverge(const syntax::SyntaxNode& node) {
  // The search covers the whole subtree, including nested loops and closures. A `break` that
  // belongs to an inner loop therefore counts too; the check for an always true condition is then
  // skipped and the iteration limit is what ends such a loop.
  if (node.kind() == syntax::SyntaxKind::LoopBreak || node.kind() == syntax::SyntaxKind::FuncReturn) return true;
  for (const auto& child : node.children())
    if (can_diverge(child)) return true;
  return false;
}

inline constexpr std::size_t kMaxWhileIterations = 10000;

SourceResult<Value> eval_while(Evaluator& ev, ast::WhileLoop loop) {
  // A signal may already be pending on entry, since eval_array, for one, moves on to its next item
  // without looking at ev.flow. It is set aside so that the loop reacts only to signals raised
  // while it runs.
  const auto saved = std::move(ev.flow);
  // Moving from an optional leaves it engaged, so the reset is needed to make it empty. Without it
  // the first pass would take the old signal for its own.
  ev.flow.reset();
  Value output;
  std::size_t i = 0;
  ast::Expr condition = loop.condition();
  ast::Expr body = loop.body();
  while (true) {
    ZARVO_TRY(c, eval_expr(ev, condition));
    ZARVO_TRY(holds, expect_bool(c, condition.span()));
    if (!holds) break;
    // Tested once, after the condition has held for the first time and before the body runs. A
    // condition that nothing can change, over a body with no way out, is reported at once instead
    // of after thousands of passes.
    if (i == 0 && expression_is_invariant(condition.node()) && !can_diverge(body.node()))
      return error_at(condition.span(), "condition is always true");
    // The body may run 10000 times. When the condition is then evaluated again, a false result
    // still ends the loop normally, as that test comes first; a true one is reported as an error.
    if (i >= kMaxWhileIterations) return error_at(loop.span(), "loop seems to be infinite");
    ++i;
    ZARVO_TRY(v, eval_expr(ev, body));
    // Joined before the signal is looked at, so what the body produced ahead of a `break` or
    // `continue` stays in the output.
    ZARVO_TRY(joined, join_at(body.span(), std::move(output), std::move(v)));
    output = std::move(joined);
    if (ev.flow) {
      if (ev.flow->kind == FlowSignal::Kind::Break) { ev.flow.reset(); break; }
      if (ev.flow->kind == FlowSignal::Kind::Continue) { ev.flow.reset(); continue; }
      // Leaves without putting `saved` back, because that would overwrite the return that the
      // enclosing function has yet to see.
      return output;  // a return stays pending
    }
  }
  // Reached when the condition turned false or after a `break`. The loop's own signals have been
  // cleared by then, and the one from before the loop becomes pending again.
  if (saved) ev.flow = saved;
  return output;
}

SourceResult<Value> eval_for(Evaluator& ev, ast::ForLoop loop) {
  const auto saved = std::move(ev.flow);
  ev.flow.reset();
  ZARVO_TRY(iterable, eval_expr(ev, loop.iterable()));
  ast::BindingPattern pattern = loop.pattern();
  ast::Expr body = loop.body();
  // The items are collected before the body first runs, so the number of passes is fixed even if
  // the body assigns to the variable that was looped over.
  std::vector<Value> items;
  switch (iterable.tag()) {
    case Tag::Array: items.assign(iterable.as_array().begin(), iterable.as_array().end()); break;
    case Tag::Dict: {
      const Dict& d = iterable.as_dict();
      // Each entry becomes an array of key and value, so a pattern such as `(k, v)` can take it
      // apart while a single name receives the pair.
      for (std::size_t i = 0; i < d.size(); ++i) items.push_back(array_of_two_values(Value::str(d.key_at(i)), d.value_at(i)));
      break;
    }
    case Tag::Str: case Tag::Bytes: {
      // A character or a byte has no parts to bind, so patterns that take values apart are refused
      // up front, even when the string or byte sequence is empty.
      if (pattern.kind() == ast::BindingPattern::Kind::Destructuring)
        return error_at(pattern.span(), "cannot destructure values of " + long_name(iterable));
      if (pattern.kind() == ast::BindingPattern::Kind::Parenthesized)
        return error_at(loop.iterable().span(), "cannot loop over " + long_name(iterable));
      if (iterable.is(Tag::Bytes)) {
        // Reading through unsigned char gives integers from 0 to 255; a plain char could turn
        // bytes above 127 negative.
        for (unsigned char b : iterable.as_bytes().view()) items.push_back(Value::integer(b));
      } else {
        // One item per extended grapheme cluster, as a reader sees the characters.
        auto clusters = str_clusters(iterable.as_str().view());
        if (!clusters) return error_at(loop.iterable().span(), clusters.error().view());
        items.assign(clusters->begin(), clusters->end());
      }
      break;
    }
    default: return error_at(loop.iterable().span(), "cannot loop over " + long_name(iterable));
  }
  Value output;
  // One scope for the whole loop: each item binds the pattern's names anew.
  ev.scopes.enter();
  for (Value& item : items) {
    // The item is moved into the pattern, as `items` is not read again. A value that does not fit
    // the pattern ends the loop with the error from the binding.
    auto bound = destructure_bind(ev, pattern, std::move(item));
    if (!bound) return std::unexpected(std::move(bound.error()));
    ZARVO_TRY(v, eval_expr(ev, body));
    ZARVO_TRY(joined, join_at(body.span(), std::move(output), std::move(v)));
    output = std::move(joined);
    if (ev.flow) {
      if (ev.flow->kind == FlowSignal::Kind::Break) { ev.flow.reset(); break; }
      if (ev.flow->kind == FlowSignal::Kind::Continue) { ev.flow.reset(); continue; }
      break;  // a return: it stays pending for the closure call
    }
  }
  // The signal cases above leave with `break` and not with a return, so they pass through here and
  // the loop's scope is closed for them as well.
  ev.scopes.exit();
  if (saved) ev.flow = saved;
  return output;
}

SourceResult<Value> eval_conditional(Evaluator& ev, ast::Conditional cond) {
  ZARVO_TRY(c, eval_expr(ev, cond.condition()));
  ZARVO_TRY(holds, expect_bool(c, cond.condition().span()));
  if (holds) return eval_expr(ev, cond.if_body());
  // With no else branch a false condition gives none, which adds nothing when joined.
  if (auto e = cond.else_body()) return eval_expr(ev, *e);
  return Value::none();
}

DiagList forbidden_rule_error(Span span, std::string_view rule) {
  return message_at_span(span, std::string(rule) + " is only allowed directly in code and content blocks");
}

// Computes the bare value for one node. eval_expr wraps it with the deadline test, the stack
// switch and finish_expr_value, so subexpressions should be evaluated through eval_expr and not by
// calling this directly.
SourceResult<Value> eval_expr_inner(Evaluator& ev, ast::Expr expr) {
  switch (expr.kind()) {
    case ExprKind::Text: return Value::content(pack_text(Str(expr.to<ast::Text>().get())));
    case ExprKind::Space: return Value::content(pack_space());
    case ExprKind::Escape: return Value::symbol(Symbol::single(expr.to<ast::Escape>().get()));
    case ExprKind::Shorthand: return Value::symbol(Symbol::single(expr.to<ast::Shorthand>().get()));
    case ExprKind::Raw: return Value::content(eval_raw(expr.to<ast::Raw>()));
    case ExprKind::Linebreak: return Value::content(eval_linebreak());
    case ExprKind::Parbreak: return Value::content(eval_parbreak());
    case ExprKind::SmartQuote: return Value::content(eval_smart_quote(expr.to<ast::SmartQuote>()));
    case ExprKind::Strong: return content_value(eval_strong(ev, expr.to<ast::Strong>()));
    case ExprKind::Emph: return content_value(eval_emph(ev, expr.to<ast::Emph>()));
    case ExprKind::Link: return Value::content(eval_link(expr.to<ast::Link>()));
    case ExprKind::Label: return Value::label(Label{pico_str_intern(expr.to<ast::Label>().get())});
    case ExprKind::Ref: return content_value(eval_ref(ev, expr.to<ast::Ref>()));
    case ExprKind::Heading: return content_value(eval_heading(ev, expr.to<ast::Heading>()));
    case ExprKind::ListItem: return content_value(eval_list_item(ev, expr.to<ast::ListItem>()));
    case ExprKind::EnumItem: return content_value(eval_enum_item(ev, expr.to<ast::EnumItem>()));
    case ExprKind::TermItem: return content_value(eval_term_item(ev, expr.to<ast::TermItem>()));
    case ExprKind::Equation: return content_value(eval_equation(ev, expr.to<ast::Equation>()));
    case ExprKind::Math: return content_value(eval_math(ev, expr.to<ast::Math>()));
    case ExprKind::MathIdent: return eval_math_ident(ev, expr.to<ast::MathIdent>());
    case ExprKind::MathAlignPoint: return Value::content(eval_math_align_point());
    case ExprKind::MathDelimited: return content_value(eval_math_delimited(ev, expr.to<ast::MathDelimited>()));
    case ExprKind::MathAttach: return content_value(eval_math_attach(ev, expr.to<ast::MathAttach>()));
    case ExprKind::MathPrimes: return content_value(eval_math_primes(expr.to<ast::MathPrimes>()));
    case ExprKind::MathFrac: return content_value(eval_math_frac(ev, expr.to<ast::MathFrac>()));
    case ExprKind::MathRoot: return content_value(eval_math_root(ev, expr.to<ast::MathRoot>()));
    case ExprKind::Ident: {
      const std::string_view name = expr.to<ast::Ident>().get();
      // An unknown name fails here, and the error and its hints are placed at the identifier. On
      // success the lookup gives something to dereference, and the caller gets the value from it.
      ZARVO_TRY(v, hinted_result_at_span(ev.scopes.get(name), expr.span()));
      return *v;
    }
    case ExprKind::None: return Value::none();
    case ExprKind::Auto: return Value::auto_();
    case ExprKind::Bool: return Value::boolean(expr.to<ast::Bool>().get());
    case ExprKind::Int: return Value::integer(expr.to<ast::Int>().get());
    case ExprKind::Float: return Value::float_(expr.to<ast::Float>().get());
    case ExprKind::Numeric: {
      const auto [number, unit] = expr.to<ast::Numeric>().get();
      return numeric_value(number, unit);
    }
    case ExprKind::Str: return Value::str(Str(expr.to<ast::Str>().get()));
    case ExprKind::CodeBlock: {
      ev.scopes.enter();
      // The scope opened just before keeps the names bound in the block from outliving it. The
      // value is held in `v` so that the scope can be closed before returning.
      ZARVO_TRY(v, eval_code(ev, expr.to<ast::CodeBlock>().body()));
      ev.scopes.exit();
      return v;
    }
    case ExprKind::ContentBlock: {
      ev.scopes.enter();
      ZARVO_TRY(c, eval_markup(ev, expr.to<ast::ContentBlock>().body()));
      ev.scopes.exit();
      return Value::content(std::move(c));
    }
    case ExprKind::Parenthesized: return eval_expr(ev, expr.to<ast::Parenthesized>().expr());
    case ExprKind::Array: return eval_array(ev, expr.to<ast::Array>());
    case ExprKind::Dict: return eval_dict(ev, expr.to<ast::Dict>());
    case ExprKind::Unary: return eval_unary(ev, expr.to<ast::Unary>());
    case ExprKind::Binary: return eval_binary(ev, expr.to<ast::Binary>());
    case ExprKind::FieldAccess: return eval_field_access(ev, expr.to<ast::FieldAccess>());
    case ExprKind::FuncCall: return eval_func_call(ev, expr.to<ast::FuncCall>());
    case ExprKind::Closure: return eval_closure(ev, expr.to<ast::Closure>(), std::nullopt);
    case ExprKind::LetBinding: return eval_let(ev, expr.to<ast::LetBinding>());
    case ExprKind::DestructAssignment: return eval_destruct_assign(ev, expr.to<ast::DestructAssignment>());
    // markup_rest and code_rest pick out set and show rules before calling eval_expr, because a
    // rule needs the rest of its sequence to act on. A rule that arrives here stands elsewhere,
    // such as inside parentheses, and has nothing to style.
    case ExprKind::SetRule: return std::unexpected(forbidden_rule_error(expr.span(), "set"));
    case ExprKind::ShowRule: return std::unexpected(forbidden_rule_error(expr.span(), "show"));
    case ExprKind::Contextual: return eval_contextual(ev, expr.to<ast::Contextual>());
    case ExprKind::Conditional: return eval_conditional(ev, expr.to<ast::Conditional>());
    case ExprKind::WhileLoop: return eval_while(ev, expr.to<ast::WhileLoop>());
    case ExprKind::ForLoop: return eval_for(ev, expr.to<ast::ForLoop>());
    case ExprKind::ModuleImport: case ExprKind::ModuleInclude: return import_or_include(ev, expr);
    // Nothing unwinds here: the signal is stored in ev.flow and the expression itself yields none.
    // Sequences and loops look at ev.flow after each step and stop on it.
    case ExprKind::LoopBreak: ev.flow = FlowSignal{FlowSignal::Kind::Break, expr.span(), std::nullopt}; return Value::none();
    case ExprKind::LoopContinue: ev.flow = FlowSignal{FlowSignal::Kind::Continue, expr.span(), std::nullopt}; return Value::none();
    case ExprKind::FuncReturn: {
      // Stays empty for a bare `return`, which keeps it distinct from `return none`, where it
      // holds a none value.
      std::optional<Value> value;
      if (auto body = expr.to<ast::FuncReturn>().body()) {
        ZARVO_TRY(v, eval_expr(ev, *body));
        value = std::move(v);
      }
      // Set after the value has been evaluated, so a failing expression gives its error and leaves
      // no return pending.
      ev.flow = FlowSignal{FlowSignal::Kind::Return, expr.span(), std::move(value)};
      return Value::none();
    }
  }
  return Value::none();
}

}  // namespace

// Only the kinds that hold other values or content are measured; the rest pass without a walk.
SourceResult<void> check_value_size(Span span, const Value& v) {
  switch (v.tag()) {
    case Tag::Content: case Tag::Array: case Tag::Dict: case Tag::Args:
      return check_size(span, v.is(Tag::Content), value_expanded_size(v));
    default: return {};
  }
}

SourceResult<void> check_content_size(Span span, const Content& c) {
  return check_size(span, true, content_expanded_size(c));
}

// Gives the span to watch in the target's file, or nothing when the target belongs to no file or
// no tracer is attached.
std::optional<Span> inspect_for(const Engine& engine, Span target) {
  const auto file = target.id();
  if (!file || !engine.tracer) return std::nullopt;
  return tracer_inspected_tracked(*engine.tracer, *file);
}

void evaluator_trace(Evaluator& ev, const Value& value) {
  if (!ev.engine.tracer) return;
  // Stays empty when the context carries no style chain; the value is then traced without styles.
  std::optional<Styles> styles;
  if (auto chain = context_styles(ev.context); chain && *chain) styles = style_chain_to_map(**chain);
  tracer_value_tracked(*ev.engine.tracer, value, std::move(styles));
}

SourceResult<Value> eval_expr(Evaluator& ev, ast::Expr expr) {
  // Tested for each expression evaluated, so long loops and deep recursion meet the deadline too,
  // and the error points at the expression that was about to run.
  if (expression_past_deadline(ev)) return std::unexpected(eval_deadline_error(expr.span()));
  // The nesting of expressions is bounded by the parser; deep nesting moves to a new stack.
  auto r = with_stack([&] { return eval_expr_inner(ev, expr); });
  // A variable holds what an expression or a checked write put there: reads need no stamp and
  // no size check.
  if (r) ZARVO_TRY_VOID(finish_expr_value(ev, expr, *r, expr.kind() != ExprKind::Ident));
  return r;
}

// Changes `v` in place. `made_here` is false for values that were only read, which skips the stamp
// and the size check but not the tracing.
SourceResult<void> finish_expr_value(Evaluator& ev, ast::Expr expr, Value& v, bool made_here) {
  if (made_here) {
    // Built content and functions point at where they were made.
    if (v.is(Tag::Content) && v.as_content().span().is_detached()) {
      // Only content without a span gets here. Content that already has one keeps it when an outer
      // expression passes it on, so it still points at the innermost place that built it.
      Content c = v.take_content();
      c.set_span(expr.span());
      v = Value::content(std::move(c));
    }
    ZARVO_TRY_VOID(check_value_size(expr.span(), v));
  }
  // Stands outside the branch above so that reading a variable is traced too. The spans must match
  // exactly; an enclosing expression with another span is not reported.
  if (ev.inspected && *ev.inspected == expr.span()) evaluator_trace(ev, v);
  return {};
}

namespace {

// More set and show rules than this in one block would nest the content they style deeper
// than the engine walks safely.
constexpr std::size_t kMaxRulesPerSequence = 4096;

SourceResult<Styles> eval_set_rule(Evaluator& ev, ast::SetRule rule) {
  if (auto condition = rule.condition()) {
    ZARVO_TRY(c, eval_expr(ev, *condition));
    ZARVO_TRY(holds, at(condition->span(), bool_from_value(std::move(c))));
    // A false condition gives empty styles. The target and the arguments are not evaluated then,
    // so errors in them do not show.
    if (!holds) return Styles();
  }
  ast::Expr target = rule.target();
  ZARVO_TRY(callee, eval_expr(ev, target));
  ZARVO_TRY(func, at(target.span(), func_from_value(std::move(callee))));
  const ElementDescriptor* element = func.element_desc();
  // Any value that converts to a function gets this far, closures included, but only one with an
  // element descriptor has properties to set.
  if (!element) return error_at(target.span(), "only element functions can be used in set rules");
  ZARVO_TRY(args, eval_args(ev, rule.args()));
  // Gives the arguments a place in the source when they have none, so that errors raised from them
  // can point at the rule.
  if (args.span.is_detached()) args.span = rule.span();
  if (!element->routines.set) return not_yet_available(args, "`" + std::string(element->name) + "`");
  ZARVO_TRY(styles, element->routines.set(&ev.engine, args));
  ZARVO_TRY_VOID(args_finish(args));
  // The properties point at the rule that made them.
  if (!styles.empty()) {
    for (StyleEntry& entry : styles.entries_mut()) {
      // Dropped because the entry is changed on the next line; a hash computed earlier would no
      // longer match it.
      entry.hash.reset();
      if (auto* property = std::get_if<Property>(&entry.style)) property->span = rule.span();
    }
  }
  return styles;
}

SourceResult<Recipe> eval_show_rule(Evaluator& ev, ast::ShowRule rule) {
  // Stays empty for a show rule written without a selector, and the recipe is built with that
  // empty value.
  std::optional<Selector> selector;
  if (auto expr = rule.selector()) {
    ZARVO_TRY(v, eval_expr(ev, *expr));
    ZARVO_TRY(s, at(expr->span(), showable_selector_from_value(std::move(v))));
    selector = std::move(s);
  }
  ast::Expr transform = rule.transform();
  // The empty content only fills the field for now; both branches below replace it.
  Recipe recipe{transform.span(), std::move(selector), Content()};
  if (auto set = transform.as<ast::SetRule>()) {
    // Called directly, since eval_expr would refuse the set rule as standing in a forbidden place.
    ZARVO_TRY(styles, eval_set_rule(ev, *set));
    recipe.transform = std::move(styles);
  } else {
    ZARVO_TRY(v, eval_expr(ev, transform));
    ZARVO_TRY(t, at(transform.span(), transformation_from_value(std::move(v))));
    recipe.transform = std::move(t);
  }
  return recipe;
}

// A label attaches to the last item that is not a space, paragraph break or the like.
void attach_label(CowVec<Content>& items, Label label) {
  // Runs from the last index down to 0: with three items it visits 2, 1 and 0. The decrement is
  // part of the test, so an empty list is left at once without the unsigned index wrapping.
  for (std::size_t i = items.size(); i-- > 0;) {
    if (content_capability<NoLabelCapability>(items[i])) continue;
    content_set_label(items.at_mut(i), label);
    return;
  }
}

// A cursor over the expressions of one block, passed by reference through the recursive calls, so
// that an inner call uses up expressions for its callers as well. `exprs` does not own its data:
// the vector behind it must live until the walk ends.
struct Sequence {
  std::span<const ast::Expr> exprs;
  std::size_t next = 0;
  std::size_t rules = 0;
  bool done() const { return next >= exprs.size(); }
};

SourceResult<void> count_rule(Sequence& seq, Span span) {
  // The counter belongs to the block and is not reset by recursion. As each rule opens one more
  // nested call, it also bounds the depth: rule 4096 passes and rule 4097 fails.
  if (++seq.rules > kMaxRulesPerSequence)
    return error_at(span, "too many set and show rules in one block (at most " + std::to_string(kMaxRulesPerSequence) + ")");
  return {};
}

// A set or show rule styles what follows it, so the rest of the block is evaluated by a recursive
// call and wrapped as one item. For `a`, a set rule and `b`, the result is a sequence of `a` and a
// styled `b`. The inner call has moved the shared cursor on, so the outer loop finds nothing left
// to do.
SourceResult<Content> markup_rest(Evaluator& ev, Sequence& seq) {
  std::optional<FlowSignal> saved = std::exchange(ev.flow, std::nullopt);
  CowVec<Content> items;
  items.reserve(seq.exprs.size() - seq.next);
  std::uint64_t elements = 0;  // of the items so far, shared parts counted as often as they occur
  while (!seq.done()) {
    // The cursor moves before the expression is evaluated, so a recursive call made for a rule
    // starts just after that rule.
    ast::Expr e = seq.exprs[seq.next++];
    if (auto set = e.as<ast::SetRule>()) {
      ZARVO_TRY_VOID(count_rule(seq, e.span()));
      ZARVO_TRY(styles, eval_set_rule(ev, *set));
      // A signal raised while evaluating the rule ends the sequence here: the rule is dropped and
      // the expressions after it do not run.
      if (ev.flow) break;
      ZARVO_TRY(rest, with_stack([&] { return markup_rest(ev, seq); }));
      items.push_back(content_styled_with_list(std::move(rest), std::move(styles)));
    } else if (auto show = e.as<ast::ShowRule>()) {
      ZARVO_TRY_VOID(count_rule(seq, e.span()));
      ZARVO_TRY(recipe, eval_show_rule(ev, *show));
      if (ev.flow) break;
      ZARVO_TRY(rest, with_stack([&] { return markup_rest(ev, seq); }));
      ZARVO_TRY(styled, content_styled_with_recipe(&ev.engine, ev.context, std::move(rest), std::move(recipe)));
      items.push_back(std::move(styled));
    } else {
      ZARVO_TRY(v, eval_expr(ev, e));
      if (v.is(Tag::Label)) {
        // A label makes no item of its own; it marks one collected by this call. Items from before
        // a set or show rule are in the caller's list and cannot be reached from the nested call.
        attach_label(items, v.as_label());
      } else if (!v.is_none()) {  // none displays as nothing: no empty item for it
        Content c = v.is(Tag::Content) ? v.take_content() : value_display(std::move(v));
        if (c.span().is_detached()) c.set_span(e.span());
        // Adds up the running total so that many moderate items cannot together pass the bound;
        // each one alone was already checked by eval_expr.
        elements = add_elements(elements, content_expanded_size(c));
        ZARVO_TRY_VOID(check_size(e.span(), true, elements));
        items.push_back(std::move(c));
      }
    }
    // A signal raised inside a nested call is still pending when that call returns, so each outer
    // level stops here in turn. The content collected so far is kept.
    if (ev.flow) break;
  }
  // A signal that was pending on entry takes precedence over one raised in this sequence.
  if (saved) ev.flow = std::move(saved);
  return content_sequence(std::move(items));
}

// The counterpart of markup_rest for code: the values are joined into one instead of collected in
// a list, so a block that yields no content can still give a number, an array or another plain
// value.
SourceResult<Value> code_rest(Evaluator& ev, Sequence& seq) {
  std::optional<FlowSignal> saved = std::exchange(ev.flow, std::nullopt);
  Value output;
  // The joined output holds no more than its parts: their sizes (known once each part was made)
  // bound it without walking the output after every join.
  std::uint64_t elements = 0;
  while (!seq.done()) {
    ast::Expr e = seq.exprs[seq.next++];
    Value v;
    if (auto set = e.as<ast::SetRule>()) {
      ZARVO_TRY_VOID(count_rule(seq, e.span()));
      ZARVO_TRY(styles, eval_set_rule(ev, *set));
      if (ev.flow) break;
      ZARVO_TRY(rest, with_stack([&] { return code_rest(ev, seq); }));
      // Styles apply to content only, so the rest of the block is turned into content first. A
      // block that ends in `1` after a set rule therefore yields styled content and not an
      // integer.
      v = Value::content(content_styled_with_list(value_display(std::move(rest)), std::move(styles)));
    } else if (auto show = e.as<ast::ShowRule>()) {
      ZARVO_TRY_VOID(count_rule(seq, e.span()));
      ZARVO_TRY(recipe, eval_show_rule(ev, *show));
      if (ev.flow) break;
      ZARVO_TRY(rest, with_stack([&] { return code_rest(ev, seq); }));
      ZARVO_TRY(styled,
                content_styled_with_recipe(&ev.engine, ev.context, value_display(std::move(rest)), std::move(recipe)));
      v = Value::content(std::move(styled));
    } else {
      ZARVO_TRY(value, eval_expr(ev, e));
      v = std::move(value);
    }
    // Measured before the join, which takes `v` away. The total covers the parts joined so far,
    // including the result of a nested call.
    elements = add_elements(elements, value_expanded_size(v));
    ZARVO_TRY_VOID(check_size(e.span(), v.is(Tag::Content), elements));
    ZARVO_TRY(joined, join_at(e.span(), std::move(output), std::move(v)));
    output = std::move(joined);
    // Comes after the join, so a block stopped by a signal still hands back what it had produced
    // up to then.
    if (ev.flow) break;
  }
  if (saved) ev.flow = std::move(saved);
  return output;
}

}  // namespace

SourceResult<Content> eval_markup(Evaluator& ev, ast::Markup markup) {
  const std::vector<ast::Expr> exprs = markup.exprs().collect();
  // The sequence only refers to `exprs`, so the vector is kept as a local here until markup_rest
  // has returned.
  Sequence seq{exprs};
  return markup_rest(ev, seq);
}

SourceResult<Value> eval_code(Evaluator& ev, ast::Code code) {
  std::vector<ast::Expr> exprs;
  for (ast::Expr e : code.exprs()) exprs.push_back(e);
  Sequence seq{exprs};
  return code_rest(ev, seq);
}

// Turns a signal that no loop or function took up into an error at the `break`, `continue` or
// `return` itself. A value carried by a return is not used.
DiagList flow_signal_error(const FlowSignal& signal) {
  switch (signal.kind) {
    case FlowSignal::Kind::Break: return message_at_span(signal.span, "cannot break outside of loop");
    case FlowSignal::Kind::Continue: return message_at_span(signal.span, "cannot continue outside of loop");
    case FlowSignal::Kind::Return: return message_at_span(signal.span, "cannot return outside of function");
  }
  return {};
}

}  // namespace zarvo::eval_detail
