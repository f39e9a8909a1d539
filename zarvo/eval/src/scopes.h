#pragma once

// The evaluator's stack of scopes. Lookup runs from the innermost scope outwards and ends in
// the standard library.
// TODO(library): switch to the shared scope stack of the library assembly once it is in.

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "zarvo/foundations/scope.h"

namespace zarvo::eval_detail {

struct BindingRef {
  Value* value = nullptr;
  BindingKind kind = BindingKind::Normal;
};

class ScopeStack {
 public:
  Scope top;
  std::vector<Scope> scopes;
  const Scope* base = nullptr;

  void enter() {
    scopes.push_back(std::move(top));
    top = Scope();
  }
  void exit() {
    if (scopes.empty()) {
      std::fputs("zarvo: no pushed scope\n", stderr);
      std::abort();
    }
    top = std::move(scopes.back());
    scopes.pop_back();
  }
  // Whether the library holds the name (and no user scope does).
  const Value* get(std::string_view name) const {
    if (const Value* v = top.get(name)) return v;
    for (auto it = scopes.rbegin(); it != scopes.rend(); ++it)
      if (const Value* v = it->get(name)) return v;
    return base ? base->get(name) : nullptr;
  }
  // A binding in the user's scopes, for writing.
  BindingRef get_mut(std::string_view name) {
    if (auto ref = find_in(top, name); ref.value) return ref;
    for (auto it = scopes.rbegin(); it != scopes.rend(); ++it)
      if (auto ref = find_in(*it, name); ref.value) return ref;
    return {};
  }
  // A value of the user's scopes only (not the library), for capturing.
  const Value* get_user(std::string_view name) const {
    if (const Value* v = top.get(name)) return v;
    for (auto it = scopes.rbegin(); it != scopes.rend(); ++it)
      if (const Value* v = it->get(name)) return v;
    return nullptr;
  }
  bool in_library(std::string_view name) const { return base && base->get(name); }

 private:
  static BindingRef find_in(Scope& scope, std::string_view name) {
    Value* v = scope.get_mut(name);
    if (!v) return {};
    BindingKind kind = BindingKind::Normal;
    for (const Binding& b : scope.bindings())
      if (b.name.view() == name) kind = b.kind;
    return {v, kind};
  }
};

}  // namespace zarvo::eval_detail
