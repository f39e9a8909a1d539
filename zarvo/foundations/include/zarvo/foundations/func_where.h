#pragma once

// `func.where(..)`: the named arguments of the call become field filters on the elements of an
// element function. The selector module makes its element selector from the result.

#include <cstdint>
#include <optional>
#include <string_view>

#include "zarvo/foundations/diag.h"
#include "zarvo/foundations/value.h"

namespace zarvo {

// The id of the label on every element.
inline constexpr std::uint8_t kLabelFieldId = 255;

struct FieldFilter {
  std::uint8_t field = 0;
  Value value;
};

struct ElementFilter {
  const ElementDescriptor* element = nullptr;
  CowVec<FieldFilter> fields;
};

// The field id of an element's field by its user-facing name (the content model's table).
using FieldIdLookup = std::optional<std::uint8_t> (*)(const ElementDescriptor& element, std::string_view name);

// One filter per named entry, in order: "label" is the label field on every element; another
// key must be a field of the element, else "element `{name}` does not have field `{key}`".
// The values stay unconverted.
StrResult<CowVec<FieldFilter>> element_where_fields(const ElementDescriptor& element, const Dict& named,
                                                    FieldIdLookup lookup);

// Takes every named argument out of the list (a later one of the same name wins; positional
// ones stay, unread and unreported) and gives the filters of the element. A function that is
// not itself an element function (a partial application of one neither) fails with
// "`where()` can only be called on element functions".
StrResult<ElementFilter> func_where(const Function& func, Arguments& args, FieldIdLookup lookup);

}  // namespace zarvo
