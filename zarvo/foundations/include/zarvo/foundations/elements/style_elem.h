#pragma once

// The content that `style` returns: a function called, wherever the content is shown, with the
// styles active there; its result stands in the content's place.

#include "zarvo/foundations/element_fields.h"

namespace zarvo {

struct StyleElem {
  static constexpr ElementKey kKey = element_key("style");
  static const ElementDescriptor kElem;
  // Reads the function; the caller rejects what is left.
  static SourceResult<Content> construct(Engine* engine, Arguments& args);
  Function func;
};
namespace style_elem {
inline constexpr RequiredField<&StyleElem::func> func{0};
}  // namespace style_elem

// The `style` function.
extern const FuncDescriptor kStyleFunc;

}  // namespace zarvo
