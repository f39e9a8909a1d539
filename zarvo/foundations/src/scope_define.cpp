/*
 * Wraps elements, types, modules, functions, symbols, alignments and directions as values and
 * binds them in a scope. Every helper ends in Scope::define, directly or through define_func, so a
 * name that is already bound is overwritten without an error. The name comes from the descriptor
 * or module itself, or else from the caller. Two loops at the end bind the fixed alignment and
 * direction names.
 */
#include "zarvo/foundations/scope_define.h"

namespace zarvo {

void scope_define_elem(Scope& scope, const ElementDescriptor& element) {
  scope.define(Str(element.name), Value::func(Function::element(element)));
}

void scope_define_type(Scope& scope, const TypeDescriptor& type) { scope.define(Str(type.name), Value::type(type)); }

void scope_define_module(Scope& scope, Module module) {
  // The name is taken out before the module is moved. Within a single call the order of argument
  // evaluation is not fixed, so the name could be read from a module already moved from.
  Str name = module.name();
  scope.define(std::move(name), Value::module(std::move(module)));
}

void scope_define_func(Scope& scope, std::string_view name, Function func) {
  scope.define(Str(name), Value::func(std::move(func)));
}

void scope_define_func(Scope& scope, const FuncDescriptor& func) { scope.define_func(func); }

void scope_define_symbol(Scope& scope, std::string_view name, Symbol symbol) {
  scope.define(Str(name), Value::symbol(std::move(symbol)));
}

void scope_define_alignment(Scope& scope, std::string_view name, Alignment alignment) {
  scope.define(Str(name), alignment_into_value(alignment));
}

void scope_define_direction(Scope& scope, std::string_view name, Direction direction) {
  scope.define(Str(name), direction_into_value(direction));
}

void scope_define_value(Scope& scope, std::string_view name, Value value) {
  scope.define(Str(name), std::move(value));
}

// The kind decides what scope_get_mut does later: with a captured kind it refuses to hand out the
// value for writing. The other helpers leave define's default in place.
void scope_define_captured(Scope& scope, std::string_view name, Value value, BindingKind kind) {
  scope.define(Str(name), std::move(value), kind);
}

namespace {

struct AlignmentConstant {
  std::string_view name;
  Alignment value;
};
// In a fresh scope this is also the order of the bindings, horizontal names before vertical ones.
constexpr AlignmentConstant kAlignmentConstants[] = {
    {"start", align_h(HAlign::Start)}, {"left", align_h(HAlign::Left)},     {"center", align_h(HAlign::Center)},
    {"right", align_h(HAlign::Right)}, {"end", align_h(HAlign::End)},       {"top", align_v(VAlign::Top)},
    {"horizon", align_v(VAlign::Horizon)}, {"bottom", align_v(VAlign::Bottom)},
};

constexpr Direction kDirections[] = {Direction::Ltr, Direction::Rtl, Direction::Ttb, Direction::Btt};

}  // namespace

void scope_define_alignment_constants(Scope& scope) {
  for (const auto& c : kAlignmentConstants) scope_define_alignment(scope, c.name, c.value);
}

void scope_define_direction_constants(Scope& scope) {
  for (Direction d : kDirections) scope_define_direction(scope, direction_name(d), d);
}

}  // namespace zarvo
