#pragma once

// The define operations that fill the standard library, the member scopes of built-ins and
// the scopes of running code. Each turns its input into a value and adds it by the insertion
// rule: a new name is appended with the scope's current category; a bound name keeps its
// position and stored key and gets the new slot (the old value is released).

#include <string_view>

#include "zarvo/foundations/alignment.h"
#include "zarvo/foundations/descriptors.h"
#include "zarvo/foundations/direction.h"
#include "zarvo/foundations/scope.h"

namespace zarvo {

// Element functions, types and modules under their own names.
void scope_define_elem(Scope& scope, const ElementDescriptor& element);
void scope_define_type(Scope& scope, const TypeDescriptor& type);  // the short name
void scope_define_module(Scope& scope, Module module);
// A native function under the given name, and under its descriptor's name.
void scope_define_func(Scope& scope, std::string_view name, Function func);
void scope_define_func(Scope& scope, const FuncDescriptor& func);
void scope_define_symbol(Scope& scope, std::string_view name, Symbol symbol);
void scope_define_alignment(Scope& scope, std::string_view name, Alignment alignment);
void scope_define_direction(Scope& scope, std::string_view name, Direction direction);
void scope_define_value(Scope& scope, std::string_view name, Value value);
// A free variable of a closure or context expression, with the capturer's kind.
void scope_define_captured(Scope& scope, std::string_view name, Value value, BindingKind kind);

// The eight alignment constants and the four direction constants, in their fixed orders.
void scope_define_alignment_constants(Scope& scope);
void scope_define_direction_constants(Scope& scope);

}  // namespace zarvo
