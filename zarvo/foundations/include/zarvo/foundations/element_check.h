#pragma once

// The invariants every element kind's tables keep, for the tests of the modules that declare
// kinds: identity from the kind's key, field numbering both ways, the parameter list against
// the fields, settable fields against the style reads.

#include <span>
#include <string>
#include <vector>

#include "zarvo/foundations/descriptors.h"

namespace zarvo {

// One line per broken invariant; empty when the kind is sound.
std::vector<std::string> element_table_faults(const ElementDescriptor& element);

// The kinds this library declares.
std::span<const ElementDescriptor* const> foundations_element_kinds() noexcept;

}  // namespace zarvo
