#pragma once

// The standard library: everything a document can name without an import. A new library is
// built for every compilation request and only read afterwards.

#include <optional>

#include "zarvo/foundations/value.h"
#include "zarvo/utils/hash.h"

namespace zarvo {

struct Library {
  Module global;  // "global": every global definition, in definition order
  Module math;    // "math": also bound in the global scope as `math`
  // The default style list every compilation starts from; always empty (null).
  Rc<Record> styles;
};

// Without inputs, `sys.inputs` is an empty dictionary.
Library build_standard_library(std::optional<Dict> inputs = std::nullopt);
// The scope of identifiers in formulas: elements, functions, text operators, differentials,
// spacings, then the general symbols.
Module math_module();

// A digest of the library's names and values (never of addresses), for cache keys.
Hash128 library_hash(const Library& library);

}  // namespace zarvo
