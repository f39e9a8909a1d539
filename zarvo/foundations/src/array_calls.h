#pragma once

// The wrappers of the array functions, for the records of the array type.

#include "zarvo/foundations/descriptors.h"

namespace zarvo::array_calls {

#define ZARVO_ARRAY_CALLS(X)                                                                         \
  X(len) X(first) X(last) X(at) X(push) X(pop) X(insert) X(remove) X(slice) X(contains) X(find)    \
  X(position) X(range) X(filter) X(map) X(enumerate) X(zip) X(fold) X(sum) X(product) X(any) X(all) \
  X(flatten) X(rev) X(split) X(join) X(intersperse) X(chunks) X(sorted) X(dedup) X(construct)

#define ZARVO_ARRAY_CALL_DECL(name) SourceResult<Value> name(Engine* engine, Context* context, Arguments& args);
ZARVO_ARRAY_CALLS(ZARVO_ARRAY_CALL_DECL)
#undef ZARVO_ARRAY_CALL_DECL

}  // namespace zarvo::array_calls
