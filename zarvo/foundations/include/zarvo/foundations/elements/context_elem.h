#pragma once

// The element a `context` expression produces: its function runs when the element is shown,
// with the element's location and the styles in force there.

#include "zarvo/foundations/context.h"
#include "zarvo/foundations/element_fields.h"

namespace zarvo {

struct ContextElem {
  static constexpr ElementKey kKey = element_key("context");
  static const ElementDescriptor kElem;

  Value func;  // a function value
};

// Engine-held: documents see no field of a context element (its repr is "context()").
namespace context_elem {
inline constexpr InternalField<&ContextElem::func> func{0};
}  // namespace context_elem

// The construct of the elements only the engine makes (`context` and the counter and state
// updates and displays): "cannot be constructed manually" at the arguments; nothing is read.
SourceResult<Content> refuse_manual_construct(Engine* engine, Arguments& args);

// Shows a `context` element: calls its function with the element's location and the styles,
// without arguments, and displays the result; the function's errors pass unchanged.
SourceResult<Content> context_show(Engine* engine, const Content& element, const StyleChain& styles);

}  // namespace zarvo
