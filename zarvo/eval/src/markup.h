#pragma once

// The markup and math expressions that become elements: strong and plain emphasis, raw text,
// links, references, headings, list items, equations, and the kinds of formulas (identifiers,
// attachments, fractions, roots, delimited groups). Each builds its element with the settable
// fields unset except those the syntax gives, with the detached span; `eval_expr` then stamps
// the expression's span on the result.

#include "evaluator.h"

namespace zarvo::eval_detail {

// ---- markup --------------------------------------------------------------------------------

Content eval_linebreak();
Content eval_parbreak();
Content eval_smart_quote(ast::SmartQuote quote);
SourceResult<Content> eval_strong(Evaluator& ev, ast::Strong strong);
SourceResult<Content> eval_emph(Evaluator& ev, ast::Emph emph);
Content eval_raw(ast::Raw raw);
Content eval_link(ast::Link link);
SourceResult<Content> eval_ref(Evaluator& ev, ast::Ref ref);
SourceResult<Content> eval_heading(Evaluator& ev, ast::Heading heading);
SourceResult<Content> eval_list_item(Evaluator& ev, ast::ListItem item);
SourceResult<Content> eval_enum_item(Evaluator& ev, ast::EnumItem item);
SourceResult<Content> eval_term_item(Evaluator& ev, ast::TermItem item);
SourceResult<Content> eval_equation(Evaluator& ev, ast::Equation equation);

// ---- math ----------------------------------------------------------------------------------

// The expression's value as typesettable content (numbers and strings become text).
SourceResult<Content> eval_display(Evaluator& ev, ast::Expr expr);
// The body of a formula: each expression displayed, joined.
SourceResult<Content> eval_math(Evaluator& ev, ast::Math math);
// Looked up in the user's scopes, then in the library's math scope (not its global one).
SourceResult<Value> eval_math_ident(Evaluator& ev, ast::MathIdent ident);
Content eval_math_align_point();
SourceResult<Content> eval_math_primes(ast::MathPrimes primes);
SourceResult<Content> eval_math_attach(Evaluator& ev, ast::MathAttach attach);
SourceResult<Content> eval_math_frac(Evaluator& ev, ast::MathFrac frac);
SourceResult<Content> eval_math_root(Evaluator& ev, ast::MathRoot root);
SourceResult<Content> eval_math_delimited(Evaluator& ev, ast::MathDelimited delimited);
// A formula's call of a callee that is no function (types included). A symbol whose character
// is an accent puts that accent over its first positional argument (named `size` only); any
// other callee is shown followed by its positional arguments between scaled parentheses,
// joined by commas, with named arguments ignored.
SourceResult<Content> eval_math_call(Value callee, Span callee_span, Arguments args, bool trailing_comma);
// A text evaluated in math mode: an inline equation of its content.
SourceResult<Content> eval_math_text(Evaluator& ev, ast::Math math);

// A content result as a value, for the dispatch.
inline SourceResult<Value> content_value(SourceResult<Content> r) {
  if (!r) return std::unexpected(std::move(r.error()));
  return Value::content(std::move(*r));
}

}  // namespace zarvo::eval_detail
