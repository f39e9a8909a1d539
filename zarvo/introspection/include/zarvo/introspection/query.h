#pragma once

// Finding elements of the laid-out document from a document: `query`, `locate`, the `metadata`
// element that carries a value for them, and the methods of locations.

#include "zarvo/foundations/element_fields.h"
#include "zarvo/foundations/scope.h"

namespace zarvo {

extern const FuncDescriptor kRealQueryFunc, kRealLocateFunc;

struct MetadataElem {
  static constexpr ElementKey kKey = element_key("metadata");
  static const ElementDescriptor kElem;
  Value value;
};

// The scope of the `location` type: `page`, `position` and `page-numbering`.
Scope location_methods_scope();

}  // namespace zarvo
