// Formulas: their bodies, identifiers, attachments, fractions, roots and delimited groups.
// Every operand is displayed, so numbers, strings and symbols written in math become content.

#include "markup.h"
#include "stack.h"

#include "zarvo/foundations/args_typed.h"
#include "zarvo/math/math_base.h"
#include "zarvo/math/math_elems.h"
#include "zarvo/foundations/elements/space.h"
#include "zarvo/foundations/elements/text.h"
#include "zarvo/foundations/errors.h"
#include "zarvo/foundations/repr.h"

namespace zarvo::eval_detail {

namespace {

using syntax::ExprKind;

// A formula is mostly made of the kinds below, and each is built here as content directly,
// without the trip through a value and back that `eval_expr` and the display would take. What
// `eval_expr` does around every expression still happens, in its order: the deadline, a fresh
// stack for deep nesting, the expression's span on what was built, the size bound and the
// inspection.
enum class Nested : bool { No, Yes };

template <Nested nested, class Build>
SourceResult<Content> display_built(Evaluator& ev, ast::Expr expr, Build&& build) {
  if (expression_past_deadline(ev)) return std::unexpected(eval_deadline_error(expr.span()));
  SourceResult<Content> built = nested == Nested::Yes ? with_stack(build) : build();
  if (!built) return built;
  Content& c = *built;
  if (c.span().is_detached()) c.set_span(expr.span());
  // Also for a single element: the size it caches spares its parent the walk.
  ZARVO_TRY_VOID(check_content_size(expr.span(), c));
  if (ev.inspected && *ev.inspected == expr.span()) evaluator_trace(ev, Value::content(c));
  return built;
}

// A value that an expression gave, finished as `eval_expr` finishes it, then displayed.
SourceResult<Content> display_value(Evaluator& ev, ast::Expr expr, Value v) {
  ZARVO_TRY_VOID(finish_expr_value(ev, expr, v));
  Content content = v.is(Tag::Content) ? v.take_content() : value_display(v);
  if (content.span().is_detached()) content.set_span(expr.span());
  return content;
}

SourceResult<Content> display_symbol(Evaluator& ev, ast::Expr expr, char32_t c) {
  if (expression_past_deadline(ev)) return std::unexpected(eval_deadline_error(expr.span()));
  return display_value(ev, expr, Value::symbol(Symbol::single(c)));
}

}  // namespace

SourceResult<Content> eval_display(Evaluator& ev, ast::Expr expr) {
  using enum Nested;
  switch (expr.kind()) {
    case ExprKind::Text:
      return display_built<No>(ev, expr, [&]() -> SourceResult<Content> { return pack_text(Str(expr.to<ast::Text>().get())); });
    case ExprKind::Space: return display_built<No>(ev, expr, []() -> SourceResult<Content> { return pack_space(); });
    case ExprKind::Linebreak: return display_built<No>(ev, expr, []() -> SourceResult<Content> { return eval_linebreak(); });
    case ExprKind::MathAlignPoint:
      return display_built<No>(ev, expr, []() -> SourceResult<Content> { return eval_math_align_point(); });
    case ExprKind::Escape: return display_symbol(ev, expr, expr.to<ast::Escape>().get());
    case ExprKind::Shorthand: return display_symbol(ev, expr, expr.to<ast::Shorthand>().get());
    case ExprKind::MathIdent: {
      if (expression_past_deadline(ev)) return std::unexpected(eval_deadline_error(expr.span()));
      ZARVO_TRY(v, eval_math_ident(ev, expr.to<ast::MathIdent>()));
      return display_value(ev, expr, std::move(v));
    }
    case ExprKind::Math: return display_built<Yes>(ev, expr, [&] { return eval_math(ev, expr.to<ast::Math>()); });
    case ExprKind::MathDelimited:
      return display_built<Yes>(ev, expr, [&] { return eval_math_delimited(ev, expr.to<ast::MathDelimited>()); });
    case ExprKind::MathAttach:
      return display_built<Yes>(ev, expr, [&] { return eval_math_attach(ev, expr.to<ast::MathAttach>()); });
    case ExprKind::MathPrimes: return display_built<No>(ev, expr, [&] { return eval_math_primes(expr.to<ast::MathPrimes>()); });
    case ExprKind::MathFrac:
      return display_built<Yes>(ev, expr, [&] { return eval_math_frac(ev, expr.to<ast::MathFrac>()); });
    case ExprKind::MathRoot:
      return display_built<Yes>(ev, expr, [&] { return eval_math_root(ev, expr.to<ast::MathRoot>()); });
    default: break;
  }
  ZARVO_TRY(value, eval_expr(ev, expr));
  Content content = value_display(value);
  if (content.span().is_detached()) content.set_span(expr.span());
  return content;
}

SourceResult<Content> eval_math(Evaluator& ev, ast::Math math) {
  // Unlike markup, a formula drops no space after a statement.
  CowVec<Content> children;
  children.reserve(math.node().children().size());
  for (ast::Expr e : math.exprs()) {
    ZARVO_TRY(c, eval_display(ev, e));
    children.push_back(std::move(c));
  }
  return content_sequence(std::move(children));
}

SourceResult<Value> eval_math_ident(Evaluator& ev, ast::MathIdent ident) {
  const std::string_view name = ident.get();
  ZARVO_TRY(v, hinted_result_at_span(ev.scopes.get_in_math(name), ident.span()));
  return *v;
}

Content eval_math_align_point() { return pack(AlignPointElem{}); }

SourceResult<Content> eval_math_primes(ast::MathPrimes primes) {
  // A run of apostrophes is bounded like the `primes` argument, so that no document lays out
  // primes without end.
  if (primes.count() > kMaxPrimes) return error_at(primes.span(), primes_count_error());
  return pack(PrimesElem{NonNegInt{static_cast<std::int64_t>(primes.count())}});
}

SourceResult<Content> eval_math_attach(Evaluator& ev, ast::MathAttach attach) {
  ZARVO_TRY(base, eval_display(ev, attach.base()));
  AttachElem e;
  e.base = std::move(base);
  if (auto top = attach.top()) {
    ZARVO_TRY(t, eval_display(ev, *top));
    e.t.set(std::optional<Content>(std::move(t)));
  } else if (auto primes = attach.primes()) {
    // Primes right after the base stand for the superscript; they keep the detached span.
    ZARVO_TRY(t, eval_math_primes(*primes));
    e.t.set(std::optional<Content>(std::move(t)));
  }
  if (auto bottom = attach.bottom()) {
    ZARVO_TRY(b, eval_display(ev, *bottom));
    e.b.set(std::optional<Content>(std::move(b)));
  }
  return pack(std::move(e));
}

SourceResult<Content> eval_math_frac(Evaluator& ev, ast::MathFrac frac) {
  ZARVO_TRY(num, eval_display(ev, frac.num()));
  ZARVO_TRY(denom, eval_display(ev, frac.denom()));
  return pack(FracElem{std::move(num), std::move(denom)});
}

SourceResult<Content> eval_math_root(Evaluator& ev, ast::MathRoot root) {
  RootElem e;
  // Set even for the square root sign, so that a set rule on `root` never gives it an index.
  std::optional<Content> index;
  if (auto n = root.index()) index = pack_text(Str(std::to_string(*n)));
  e.index.set(std::move(index));
  ZARVO_TRY(radicand, eval_display(ev, root.radicand()));
  e.radicand = std::move(radicand);
  return pack(std::move(e));
}

SourceResult<Content> eval_math_delimited(Evaluator& ev, ast::MathDelimited delimited) {
  ZARVO_TRY(open, eval_display(ev, delimited.open()));
  ZARVO_TRY(body, eval_math(ev, delimited.body()));
  ZARVO_TRY(close, eval_display(ev, delimited.close()));
  return pack_lr(content_add(content_add(std::move(open), std::move(body)), std::move(close)));
}

SourceResult<Content> eval_math_call(Value callee, Span callee_span, Arguments args, bool trailing_comma) {
  if (callee.is(Tag::Symbol)) {
    if (auto mark = accent_combining_form(callee.as_symbol().get())) {
      ZARVO_TRY(base, args_eat<Content>(args));
      if (!base) return std::unexpected(args_missing_argument(args, "base"));
      ZARVO_TRY(size, args_named<AutoOr<Rel>>(args, "size"));
      ZARVO_TRY_VOID(args_finish(args));
      return pack_accent(std::move(*base), *mark, std::move(size));
    }
  }
  // Every cast failure among the arguments is reported, not only the first.
  ZARVO_TRY(items, args_all<Content>(args));
  Content body = pack_text(Str("("));
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) body = content_add(std::move(body), pack_text(Str(",")));
    body = content_add(std::move(body), std::move(items[i].v));
  }
  if (trailing_comma) body = content_add(std::move(body), pack_text(Str(",")));
  body = content_add(std::move(body), pack_text(Str(")")));
  Content shown = value_display(callee);
  if (shown.span().is_detached()) shown.set_span(callee_span);
  return content_add(std::move(shown), pack_lr(std::move(body)));
}

SourceResult<Content> eval_math_text(Evaluator& ev, ast::Math math) {
  ZARVO_TRY(body, eval_math(ev, math));
  return pack(EquationElem{Settable<bool>(false), std::move(body), {}, {}, {}});
}

}  // namespace zarvo::eval_detail
