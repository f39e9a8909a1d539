#pragma once
// The space between words of markup: one element however much white space was written, so
// that line breaking decides its width. A label written after a space passes over it.
#include "zarvo/foundations/element_fields.h"
namespace zarvo {
struct SpaceElem {
  static constexpr ElementKey kKey = element_key("space");
  static const ElementDescriptor kElem;
  static Str repr(const SpaceElem&) { return Str("[ ]"); }
};
Content pack_space();
}  // namespace zarvo
