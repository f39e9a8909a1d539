#pragma once

// The name environment of one evaluation: the current scope, the scopes enclosing it, and the
// standard library underneath. It belongs to one evaluation on one thread.

#include <string_view>
#include <vector>

#include "zarvo/foundations/diag.h"
#include "zarvo/foundations/scope.h"
#include "zarvo/foundations/standard_library.h"

namespace zarvo {

class ScopeStack {
 public:
  // A stack over the library (a file or string evaluation), or without a base (a closure
  // call, with its captured scope as the current scope). The library must outlive the stack.
  explicit ScopeStack(const Library* base = nullptr, Scope current = Scope()) noexcept
      : current_(std::move(current)), base_(base) {}

  Scope& current() noexcept { return current_; }
  const Scope& current() const noexcept { return current_; }
  const Library* base() const noexcept { return base_; }
  std::size_t depth() const noexcept { return enclosing_.size(); }

  // A fresh current scope; the old one moves to the enclosing scopes (no binding is copied).
  void enter();
  // Drops the current scope's bindings and restores the last entered one. Exiting without an
  // entered scope is a fault of the caller and stops the process.
  void exit();

  // The innermost binding of the name, else the library's global scope (in math: its math
  // scope), else "unknown variable: {name}" with its hints.
  HintedResult<const Value*> get(std::string_view name) const;
  HintedResult<const Value*> get_in_math(std::string_view name) const;
  // The innermost scope that binds the name decides (a captured binding is read-only); a name
  // only the library binds is "cannot mutate a constant: {name}".
  HintedResult<Value*> get_mut(std::string_view name);
  // The innermost binding of the name in the evaluation's own scopes (not the library).
  const Value* find_local(std::string_view name) const noexcept;

 private:

  Scope current_;
  std::vector<Scope> enclosing_;  // outermost first
  const Library* base_ = nullptr;
};

}  // namespace zarvo
