// The stroke type, and the member scope of raw text, which the text module fills.

#include "zarvo/foundations/library_slots.h"

#include "zarvo/foundations/native_frame.h"
#include "src/builtins.h"

namespace zarvo {

namespace {
const FuncDescriptor* no_constructor() { return nullptr; }
}  // namespace

const TypeDescriptor kStrokeType{.name = "stroke",
                                 .long_name = "stroke",
                                 .title = "Stroke",
                                 .docs = "Defines how to draw a line.",
                                 .constructor = Lazy(&no_constructor),
                                 .scope = Lazy(&scope_new_marked)};

// `raw.line` once the text module has supplied it.
Scope raw_scope_init() {
  Scope scope = scope_new_marked();
  if (const ElementDescriptor* line = provided_element(kRawLineElem)) {
    scope.define(Str(line->name), Value::func(Function::element(*line)));
  }
  return scope;
}

}  // namespace zarvo
