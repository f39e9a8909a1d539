#pragma once

// The named colours and the seam to the colour module above this one. The colour module
// installs its bindings before the first library is built: the operations every colour value
// carries (source text, hashing, equality) and the colour constructors that the global scope
// binds. Colour values made here, or made without operations, use the installed ones.

#include <span>
#include <string_view>

#include "zarvo/foundations/descriptors.h"

namespace zarvo {

// Luma colours keep their alpha in the second component, RGB colours in the fourth.
struct NamedColor {
  std::string_view name;
  Color color;
};
// The eighteen named colours, in the order of the global scope.
std::span<const NamedColor> named_colors() noexcept;

struct ColorBindings {
  const ColorOps* ops = nullptr;
  // `luma`, `oklab`, `oklch`, `rgb` and `cmyk`, in that order.
  std::span<const FuncDescriptor* const> global_funcs{};
};
// The bindings must live for the process.
void install_color_bindings(const ColorBindings* bindings) noexcept;
const ColorBindings* installed_color_bindings() noexcept;
// The operations of a colour value: its own, else the installed ones (null without either).
const ColorOps* color_ops_of(const Value& color) noexcept;

}  // namespace zarvo
