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

// What `locate` with a function that is no element function gives: content that, once shown,
// calls the function with its own location and shows the result.
struct LocateElem {
  static constexpr ElementKey kKey = element_key("locate");
  static const ElementDescriptor kElem;
  Value func;  // a function value
};

// The scope of the `location` type: `page`, `position` and `page-numbering`.
Scope location_methods_scope();

}  // namespace zarvo
