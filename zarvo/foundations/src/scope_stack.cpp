/*
 * Resolves variable names through nested scopes, from the current one outwards, and then through a
 * module of the optional base. Reads may end in that base, while writes to a name found there are
 * refused. Each exit needs an earlier enter, or the program aborts.
 */
#include "zarvo/foundations/scope_stack.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "zarvo/foundations/errors.h"

namespace zarvo {

void ScopeStack::enter() {
  enclosing_.push_back(std::move(current_));
  // The old current scope was moved from, so it must be replaced before anything is defined in it.
  current_ = scope_new();
}

void ScopeStack::exit() {
  if (enclosing_.empty()) {
    std::fputs("zarvo: no pushed scope\n", stderr);
    std::abort();
  }
  // Drops the bindings of the inner scope; pointers obtained from it must not be used afterwards.
  current_ = std::move(enclosing_.back());
  enclosing_.pop_back();
}

const Value* ScopeStack::find_local(std::string_view name) const noexcept {
  if (const Value* v = current_.get(name)) return v;
  // The most recently entered scope sits at the back, so walking in reverse lets an inner x hide
  // an outer x.
  for (auto it = enclosing_.rbegin(); it != enclosing_.rend(); ++it) {
    if (const Value* v = it->get(name)) return v;
  }
  return nullptr;
}

HintedResult<const Value*> ScopeStack::get(std::string_view name) const {
  if (const Value* v = find_local(name)) return v;
  if (base_) {
    if (const Value* v = module_scope(base_->global).get(name)) return v;
  }
  return std::unexpected(unknown_variable_error(name));
}

HintedResult<const Value*> ScopeStack::get_in_math(std::string_view name) const {
  if (const Value* v = find_local(name)) return v;
  if (base_) {
    if (const Value* v = module_scope(base_->math).get(name)) return v;
  }
  return std::unexpected(unknown_variable_error(name));
}

HintedResult<Value*> ScopeStack::get_mut(std::string_view name) {
  auto decide = [&](Scope& scope) { return scope_get_mut(scope, name); };
  auto found = decide(current_);
  // Only an empty success lets the search go on. An error stops it, so a captured x in an inner
  // scope is reported even if an outer scope has a writable x.
  if (!found || *found) return found;
  for (auto it = enclosing_.rbegin(); it != enclosing_.rend(); ++it) {
    found = decide(*it);
    if (!found || *found) return found;
  }
  if (base_ && module_scope(base_->global).get(name)) {
    return std::unexpected(HintedError{Str("cannot mutate a constant: " + std::string(name)), {}});
  }
  return std::unexpected(unknown_variable_error(name));
}

}  // namespace zarvo
