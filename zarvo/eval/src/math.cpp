// Formulas: their bodies, identifiers, attachments, fractions, roots and delimited groups.
// Every operand is displayed, so numbers, strings and symbols written in math become content.

#include "markup.h"

#include "zarvo/foundations/args_typed.h"
#include "zarvo/foundations/elements/math_base.h"
#include "zarvo/foundations/elements/math_elems.h"
#include "zarvo/foundations/elements/text.h"
#include "zarvo/foundations/errors.h"
#include "zarvo/foundations/repr.h"

namespace zarvo::eval_detail {

SourceResult<Content> eval_display(Evaluator& ev, ast::Expr expr) {
  ZARVO_TRY(value, eval_expr(ev, expr));
  Content content = value_display(value);
  if (content.span().is_detached()) content.set_span(expr.span());
  return content;
}

SourceResult<Content> eval_math(Evaluator& ev, ast::Math math) {
  // Unlike markup, a formula drops no space after a statement.
  CowVec<Content> children;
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
