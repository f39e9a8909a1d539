#pragma once

// The documentation groups of the standard library. A binding refers to one of these records;
// they are compared by identity and hashed by name.

#include <span>

#include "zarvo/foundations/scope.h"

namespace zarvo {

extern const Category kFoundationsCategory;
extern const Category kModelCategory;
extern const Category kTextCategory;
extern const Category kMathCategory;
extern const Category kLayoutCategory;
extern const Category kVisualizeCategory;
extern const Category kIntrospectionCategory;
extern const Category kDataLoadingCategory;
extern const Category kSymbolsCategory;

// The nine, in the order above.
std::span<const Category* const> library_categories() noexcept;

}  // namespace zarvo
