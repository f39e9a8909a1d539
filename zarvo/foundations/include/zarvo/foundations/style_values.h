#pragma once

// The values of one field of one element kind in the order folded lookups combine them: the
// element's own value first, then the matching properties of the chain, innermost list first
// and, within a list, its last entry first. The walk is lazy: it stops where the caller stops.

#include <optional>

#include "zarvo/foundations/styles.h"

namespace zarvo {

// A property read with another type than its field's: a fault of the engine (set rules box
// every value with its field's type), never of a document. "attempted to read a value of a
// different type than was written {element}.{field}: {value}".
[[noreturn]] void style_value_type_fault(const Property& property);

template <class T>
class StyleChainValues {
 public:
  StyleChainValues(const T* own, const StyleChain& chain, const ElementDescriptor& element, FieldId field) noexcept
      : own_(own), walk_(chain, element, field) {}

  // An owned copy of the next value; nothing at the end (and on every call after it).
  std::optional<T> next() {
    if (own_) return *std::exchange(own_, nullptr);
    const Property* p = walk_.next();
    if (!p) return std::nullopt;
    const T* v = p->value.get_if<T>();
    if (!v) style_value_type_fault(*p);
    return *v;
  }

 private:
  const T* own_;
  StyleWalk walk_;
};

}  // namespace zarvo
