/*
 * Prints to stderr which field of which element was read as the wrong type, with the stored
 * value's debug text if it has any, then aborts the process.
 */
#include "zarvo/foundations/style_values.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace zarvo {

void style_value_type_fault(const Property& property) {
  const ElementDescriptor& element = *property.element;
  std::string field = property.field == kLabelField ? "label" : std::to_string(property.field);
  // The field's number stays in the message when the element cannot name it.
  if (property.field != kLabelField && element.routines.field_name) {
    if (auto name = element.routines.field_name(property.field)) field = std::string(*name);
  }
  const Str value = property.value.ops().debug ? property.value.ops().debug(property.value.box()) : Str("..");
  std::fprintf(stderr, "zarvo: attempted to read a value of a different type than was written %.*s.%s: %s\n",
               static_cast<int>(element.name.size()), element.name.data(), field.c_str(), value.str().c_str());
  std::abort();
}

}  // namespace zarvo
