/*
 * Builds the module `sys` from a marked scope holding the engine version and the caller's inputs,
 * or an empty dictionary without them.
 */
#include "zarvo/foundations/library.h"
#include "zarvo/foundations/scope.h"

namespace zarvo {

Version engine_version() { return Version{0, 11, 1}; }

Module sys_module(std::optional<Dict> inputs) {
  Scope scope = scope_new_marked();
  scope.define(Str("version"), Value::version(engine_version()));
  scope.define(Str("inputs"), Value::dict(inputs ? std::move(*inputs) : Dict()));
  return module_new(Str("sys"), std::move(scope));
}

}  // namespace zarvo
