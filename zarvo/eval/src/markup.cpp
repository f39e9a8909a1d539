// Markup that becomes elements: quotes, breaks, emphasis, raw text, links, references,
// headings, list items and equations.

#include "markup.h"

#include "math_ahead.h"

#include "zarvo/foundations/elements/list_items.h"
#include "zarvo/math/math_base.h"
#include "zarvo/foundations/elements/model.h"
#include "zarvo/foundations/elements/text.h"
#include "zarvo/text/text_marks.h"

namespace zarvo::eval_detail {

namespace {

// Emphasis markers with nothing between them give an empty element and a warning; a space or
// a statement counts as something.
void warn_if_empty(Evaluator& ev, ast::Markup body, Span span, std::string_view message, std::string_view hint) {
  const ast::MarkupExprs exprs = body.exprs();
  if (exprs.begin() == exprs.end()) evaluator_warn(ev, warning_at(span, message, {hint}));
}

// Bodies of emphasis, headings and list items open no scope: a binding in them stays bound.
SourceResult<Content> eval_body(Evaluator& ev, ast::Markup body) { return eval_markup(ev, body); }

}  // namespace

Content eval_linebreak() { return pack(LinebreakElem{}); }

Content eval_parbreak() { return pack(ParbreakElem{}); }

Content eval_smart_quote(ast::SmartQuote quote) {
  SmartquoteElem e;
  e.double_quote.set(quote.double_quote());
  return pack(std::move(e));
}

SourceResult<Content> eval_strong(Evaluator& ev, ast::Strong strong) {
  warn_if_empty(ev, strong.body(), strong.span(), "no text within stars",
                "using multiple consecutive stars (e.g. **) has no additional effect");
  ZARVO_TRY(body, eval_body(ev, strong.body()));
  return pack(StrongElem{Settable<std::int64_t>(), std::move(body)});
}

SourceResult<Content> eval_emph(Evaluator& ev, ast::Emph emph) {
  warn_if_empty(ev, emph.body(), emph.span(), "no text within underscores",
                "using multiple consecutive underscores (e.g. __) has no additional effect");
  ZARVO_TRY(body, eval_body(ev, emph.body()));
  return pack(EmphElem{std::move(body)});
}

Content eval_raw(ast::Raw raw) {
  // Each line keeps its own span, so that highlighting can point into the source.
  CowVec<RawLine> lines;
  for (ast::Text line : raw.lines()) lines.push_back(RawLine{Str(line.get()), line.span()});
  RawElem e{RawContent{std::move(lines)}, Settable<bool>(raw.block()), {}};
  if (auto lang = raw.lang()) e.lang.set(std::optional<Str>(Str(lang->get())));
  return pack(std::move(e));
}

Content eval_link(ast::Link link) {
  const std::string_view url = link.get();
  return pack(LinkElem{LinkTarget{Destination(Str(url))}, link_body_from_url(url)});
}

SourceResult<Content> eval_ref(Evaluator& ev, ast::Ref ref) {
  RefElem e{Label{pico_str_intern(ref.target())}, {}, {}, {}};
  if (auto block = ref.supplement()) {
    // Unlike the bodies above, a supplement is a content block with a scope of its own.
    ev.scopes.enter();
    auto supplement = eval_markup(ev, block->body());
    ev.scopes.exit();
    if (!supplement) return std::unexpected(std::move(supplement.error()));
    e.supplement.set(SupplementSetting::custom(Supplement{std::move(*supplement)}));
  }
  return pack(std::move(e));
}

SourceResult<Content> eval_heading(Evaluator& ev, ast::Heading heading) {
  ZARVO_TRY(body, eval_body(ev, heading.body()));
  HeadingElem e;
  e.depth.set(PositiveInt{static_cast<std::int64_t>(heading.depth())});
  e.body = std::move(body);
  return pack(std::move(e));
}

SourceResult<Content> eval_list_item(Evaluator& ev, ast::ListItem item) {
  ZARVO_TRY(body, eval_body(ev, item.body()));
  return pack(ListItemElem{std::move(body)});
}

SourceResult<Content> eval_enum_item(Evaluator& ev, ast::EnumItem item) {
  ZARVO_TRY(body, eval_body(ev, item.body()));
  EnumItemElem e;
  e.body = std::move(body);
  // A marker without a number ("+"), or one beyond the integer range, leaves it unset.
  if (auto number = item.number(); number && *number <= static_cast<std::uint64_t>(INT64_MAX)) {
    e.number.set(std::optional<NonNegInt>(NonNegInt{static_cast<std::int64_t>(*number)}));
  }
  return pack(std::move(e));
}

SourceResult<Content> eval_term_item(Evaluator& ev, ast::TermItem item) {
  ZARVO_TRY(term, eval_body(ev, item.term()));
  ZARVO_TRY(description, eval_body(ev, item.description()));
  return pack(TermItemElem{std::move(term), std::move(description)});
}

SourceResult<Content> eval_equation(Evaluator& ev, ast::Equation equation) {
  if (ev.math_ahead) {
    if (std::optional<Content> made = ev.math_ahead->take(ev, equation.node())) return std::move(*made);
  }
  ZARVO_TRY(body, eval_math(ev, equation.body()));
  return pack(EquationElem{Settable<bool>(equation.block()), std::move(body), {}, {}, {}});
}

}  // namespace zarvo::eval_detail
