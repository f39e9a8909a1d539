#pragma once

// The items of bullet, numbered and term lists. The lists themselves belong to the document
// structure; the items are here because the value casts that make list children need them.

#include "zarvo/foundations/element_fields.h"

namespace zarvo {

struct ListItemElem {
  static constexpr ElementKey kKey = element_key("list.item");
  static const ElementDescriptor kElem;
  Content body;
};

struct EnumItemElem {
  static constexpr ElementKey kKey = element_key("enum.item");
  static const ElementDescriptor kElem;
  // Unset, none or a number; only a number takes part in numbering.
  Settable<std::optional<NonNegInt>> number;
  Content body;
};

struct TermItemElem {
  static constexpr ElementKey kKey = element_key("terms.item");
  static const ElementDescriptor kElem;
  Content term;
  Content description;
};

namespace list_item {
inline constexpr RequiredField<&ListItemElem::body> body{0};
}  // namespace list_item

namespace enum_item {
inline constexpr SettableField<&EnumItemElem::number> number{&EnumItemElem::kElem, 0,
                                                             [] { return std::optional<NonNegInt>(); }};
inline constexpr RequiredField<&EnumItemElem::body> body{1};
}  // namespace enum_item

namespace term_item {
inline constexpr RequiredField<&TermItemElem::term> term{0};
inline constexpr RequiredField<&TermItemElem::description> description{1};
}  // namespace term_item

}  // namespace zarvo
