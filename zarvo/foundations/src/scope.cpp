/*
 * Stores bindings in a vector, in the order they were first defined, next to a hash index that
 * finds a name's position in it. Every lookup goes through find, and define either overwrites the
 * entry it finds or appends one and then indexes it. The second half wraps a scope and a content
 * in a record held by a Module. Readers of a module without a record get empty defaults, while
 * writing content creates the record first.
 */
#include "zarvo/foundations/scope.h"

#include <cstdio>
#include <cstdlib>

#include "zarvo/foundations/content.h"
#include "zarvo/foundations/descriptors.h"
#include "src/ordered_index.h"
#include "src/records.h"

namespace zarvo {

namespace {

// Gives the index a way to read the name at a position. The lambda refers to the vector instead of
// copying it, so it must not outlive the vector; it is built anew for each index call.
auto key_of(const std::vector<Binding>& bindings) {
  return [&bindings](std::size_t i) -> std::string_view { return bindings[i].name.view(); };
}

}  // namespace

// Yields a position, not a pointer, so the result stays usable when the vector grows.
std::optional<std::size_t> Scope::find(std::string_view name) const noexcept {
  return detail::index_find(index_, key0_, key1_, bindings_.size(), name, key_of(bindings_));
}

// Redefining a name keeps its place: after a, b and a again, a is still at position 0 with the new
// value, category and kind. The index needs no update then, since neither name nor position
// changed.
void Scope::define(Str name, Value value, BindingKind kind) {
  if (const auto pos = find(name)) {
    Binding& b = bindings_[*pos];
    b.value = std::move(value);
    b.category = category_;
    b.kind = kind;
    return;
  }
  // The check comes before the append, so a scope holds at most 4294967294 bindings. It aborts
  // because define has no way to return an error.
  if (bindings_.size() >= UINT32_MAX - 1) {
    std::fputs("zarvo: scope too large\n", stderr);
    std::abort();
  }
  // The hash keys are drawn just before the first entry is indexed. Changing them later would make
  // entries already in the index impossible to find.
  if (bindings_.empty()) {
    const auto [a, b] = fresh_map_keys();
    key0_ = a;
    key1_ = b;
  }
  bindings_.push_back({std::move(name), std::move(value), category_, kind});
  // Must run after push_back, because the index is given the new size and reads the new name
  // through key_of.
  detail::index_add(index_, key0_, key1_, bindings_.size(), key_of(bindings_));
}

void Scope::define_func(const FuncDescriptor& func) { define(Str(func.name), Value::func(Function::native(func))); }

// The pointer leads into the bindings vector, so a later define that appends may leave it
// dangling.
const Value* Scope::get(std::string_view name) const noexcept {
  const auto pos = find(name);
  return pos ? &bindings_[*pos].value : nullptr;
}

// Ignores the kind of the binding; scope_get_mut is the lookup that refuses captured variables.
Value* Scope::get_mut(std::string_view name) noexcept {
  const auto pos = find(name);
  return pos ? &bindings_[*pos].value : nullptr;
}

// Has three outcomes: a null pointer without an error means the name is not in this scope and the
// caller may search further out, an error means it is there but captured, and a non-null pointer
// may be written through.
HintedResult<Value*> scope_get_mut(Scope& scope, std::string_view name) {
  const auto pos = scope.find(name);
  if (!pos) return nullptr;
  Binding& b = scope.bindings_[*pos];
  switch (b.kind) {
    case BindingKind::Normal: return &b.value;
    case BindingKind::CapturedByFunction:
      return std::unexpected(
          HintedError{Str("variables from outside the function are read-only and cannot be modified"), {}});
    case BindingKind::CapturedByContext:
      return std::unexpected(
          HintedError{Str("variables from outside the context expression are read-only and cannot be modified"), {}});
  }
  return nullptr;
}

Scope scope_new() { return Scope(); }
Scope scope_new_marked() { return Scope::marked_new(); }

const RecordOps ModuleRecord::kOps{.kind = "module", .destroy = &destroy_record<ModuleRecord>};

ModuleRecord::ModuleRecord(Scope scope, Content content)
    : Record(&kOps), scope(std::move(scope)), content(std::move(content)) {}
// The base is built afresh from kOps instead of being copied, so the new record does not take over
// base state from o.
ModuleRecord::ModuleRecord(const ModuleRecord& o) : Record(&kOps), scope(o.scope), content(o.content) {}

const ModuleRecord* Module::record() const noexcept { return rec_.get(); }

Module module_new(Str name, Scope scope) {
  return Module(std::move(name), Rc<ModuleRecord>::make(std::move(scope), content_empty()));
}

// The fallback is static so that a reference to it can outlive the call.
const Scope& module_scope(const Module& module) noexcept {
  static const Scope kEmpty;
  return module.record() ? module.record()->scope : kEmpty;
}

const Content& module_content(const Module& module) noexcept {
  static const Content kEmpty = content_empty();
  return module.record() ? module.record()->content : kEmpty;
}

Module module_with_content(Module module, Content content) {
  Rc<ModuleRecord>& rec = module.record_handle();
  // A module without a record gets an empty one first, as make_mut needs a record to work on.
  if (!rec) rec = Rc<ModuleRecord>::make(Scope(), content_empty());
  rec.make_mut().content = std::move(content);
  return module;
}

Content module_into_content(Module module) {
  Rc<ModuleRecord>& rec = module.record_handle();
  if (!rec) return content_empty();
  // The content is moved out only if get_mut grants exclusive access. Otherwise it is copied,
  // which leaves the record intact for its other holders.
  if (ModuleRecord* unique = rec.get_mut()) return std::move(unique->content);
  return rec->content;
}

StrResult<Value> module_field(const Module& module, std::string_view name) {
  if (const Value* v = module_scope(module).get(name)) return *v;
  return fail("module `" + module.name().str() + "` does not contain `" + std::string(name) + "`");
}

}  // namespace zarvo
