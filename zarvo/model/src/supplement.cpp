/*
 * Turns a supplement into content and compares optional supplements. Content is returned as it
 * stands, while a function is called with the element and its result is converted for display.
 */
#include "zarvo/model/supplement.h"

#include <utility>

#include "zarvo/foundations/context.h"
#include "zarvo/foundations/func_call.h"
#include "zarvo/foundations/repr.h"

namespace zarvo {

namespace {

SourceResult<Content> call_supplement(const Function& func, Engine* engine, const StyleChain& styles,
                                      std::optional<Content> element) {
  CowVec<ArgItem> items;
  const Span span = func.span();
  // Without an element the function is called with no arguments at all, rather than with a none
  // value.
  if (element) items.push_back(ArgItem{span, std::nullopt, Value::content(std::move(*element)), span});
  // The function may read the styles but not ask where it is.
  const TrackedContext known{std::nullopt, &styles};
  Context context(known);
  ZARVO_TRY(result, func_call(engine, &context, func, Arguments(span, std::move(items))));
  return value_display(result);
}

}  // namespace

SourceResult<Content> resolve_supplement(const Supplement& supplement, Engine* engine, const StyleChain& styles,
                                         Content element) {
  return resolve_supplement_optional(supplement, engine, styles, std::move(element));
}

SourceResult<Content> resolve_supplement_optional(const Supplement& supplement, Engine* engine,
                                                  const StyleChain& styles, std::optional<Content> element) {
  if (const Content* c = std::get_if<Content>(&supplement.v)) return *c;
  return call_supplement(std::get<Function>(supplement.v), engine, styles, std::move(element));
}

// Two absent supplements are equal, and an absent one never equals a present one. A true result
// from `equals` is not final: the content pairs it put aside in `deferred` must match as well.
bool supplement_eq(const std::optional<Supplement>& a, const std::optional<Supplement>& b) {
  if (!a || !b) return !a && !b;
  ContentPairs deferred;
  if (!a->equals(*b, deferred)) return false;
  for (const auto& [x, y] : deferred) {
    if (!content_eq(*x, *y)) return false;
  }
  return true;
}

}  // namespace zarvo
