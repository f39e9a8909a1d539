#pragma once

// Resolving a supplement (content, or a function of the element it belongs to) into the
// content shown before a number. The `Supplement` type itself is the library's
// (zarvo/foundations/elements/model.h).

#include <optional>

#include "zarvo/foundations/elements/model.h"
#include "zarvo/foundations/styles.h"

namespace zarvo {

// Content as it is; a function called with the element as its one argument, in a context that
// knows the styles but no location, its result displayed as content.
SourceResult<Content> resolve_supplement(const Supplement& supplement, Engine* engine, const StyleChain& styles,
                                         Content element);
// The same; without an element a function is called with no arguments.
SourceResult<Content> resolve_supplement_optional(const Supplement& supplement, Engine* engine,
                                                  const StyleChain& styles, std::optional<Content> element);

bool supplement_eq(const std::optional<Supplement>& a, const std::optional<Supplement>& b);

}  // namespace zarvo
