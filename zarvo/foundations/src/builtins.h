#pragma once

// Initialisers of the members of the type records that this library fills in.

#include "zarvo/foundations/descriptors.h"

namespace zarvo {

const FuncDescriptor* int_constructor_init();
Scope int_scope_init();
// The methods of `content`: func, has, at, fields, location.
Scope content_scope_init();
const FuncDescriptor* str_constructor_init();
Scope str_scope_init();
const FuncDescriptor* symbol_constructor_init();

const FuncDescriptor* array_constructor_init();
Scope array_scope_init();

const FuncDescriptor* type_constructor_init();

const FuncDescriptor* float_constructor_init();
Scope float_scope_init();

const FuncDescriptor* dict_constructor_init();
Scope dict_scope_init();

// Lengths and angles: their conversion methods.
Scope length_scope_init();
Scope angle_scope_init();

const FuncDescriptor* version_constructor_init();
Scope version_scope_init();

// Functions: `with` and `where`; arguments: the constructor, `pos` and `named`.
Scope func_scope_init();
const FuncDescriptor* arguments_constructor_init();
Scope arguments_scope_init();

// The member scope of `raw`: its line element.
Scope raw_scope_init();

}  // namespace zarvo
