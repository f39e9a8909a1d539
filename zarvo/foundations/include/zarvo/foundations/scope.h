#pragma once

// Scopes (insertion-ordered name-to-binding maps) and modules.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "zarvo/foundations/diag.h"
#include "zarvo/foundations/value.h"

namespace zarvo {

// A documentation group of definitions; compared by identity, hashed by name.
struct Category {
  std::string_view name{};
  std::string_view title{};
  std::string_view docs{};
};

enum class BindingKind : std::uint8_t { CapturedByFunction = 0, CapturedByContext = 1, Normal = 2 };

struct Binding {
  Str name{};
  Value value{};
  const Category* category = nullptr;
  BindingKind kind = BindingKind::Normal;
};

class Scope {
 public:
  Scope() = default;
  // `scope_new_marked`: the flag that changes nothing but the scope's hash.
  static Scope marked_new() {
    Scope s;
    s.marked_ = true;
    return s;
  }

  // Adds a binding at the end, or replaces an existing one in place (keeping its position
  // and stored name).
  void define(Str name, Value value, BindingKind kind = BindingKind::Normal);
  void define_func(const FuncDescriptor& func);
  const Value* get(std::string_view name) const noexcept;
  Value* get_mut(std::string_view name) noexcept;

  std::size_t size() const noexcept { return bindings_.size(); }
  const std::vector<Binding>& bindings() const noexcept { return bindings_; }
  bool marked() const noexcept { return marked_; }
  const Category* category() const noexcept { return category_; }
  void set_category(const Category* category) noexcept { category_ = category; }

 private:
  friend HintedResult<Value*> scope_get_mut(Scope& scope, std::string_view name);
  std::optional<std::size_t> find(std::string_view name) const noexcept;

  std::vector<Binding> bindings_;
  // Positions by name, built once the scope outgrows a linear scan.
  std::vector<std::uint32_t> index_;
  std::uint64_t key0_ = 0, key1_ = 0;
  const Category* category_ = nullptr;
  bool marked_ = false;
};

Scope scope_new();
Scope scope_new_marked();

// The category of the definitions made from now on; existing bindings keep theirs.
inline void scope_set_category(Scope& scope, const Category& category) noexcept { scope.set_category(&category); }
inline void scope_reset_category(Scope& scope) noexcept { scope.set_category(nullptr); }

// A writable binding of the scope: null when the name is not bound here; a captured binding
// gives "variables from outside the {function|context expression} are read-only and cannot be
// modified".
HintedResult<Value*> scope_get_mut(Scope& scope, std::string_view name);

struct ModuleRecord : Record {
  ModuleRecord(Scope scope, Content content);
  ModuleRecord(const ModuleRecord& o);
  static const RecordOps kOps;

  Scope scope;
  Content content;
};

// A module with the given scope and empty content.
Module module_new(Str name, Scope scope);
const Scope& module_scope(const Module& module) noexcept;
const Content& module_content(const Module& module) noexcept;
// The module with its content replaced; a record other holders share is copied first, so they
// keep seeing the old content.
Module module_with_content(Module module, Content content);
// The module's content; the only holder of the record gives the stored content itself.
Content module_into_content(Module module);
// A member of a module, or "module `{name}` does not contain `{field}`".
StrResult<Value> module_field(const Module& module, std::string_view name);

}  // namespace zarvo
