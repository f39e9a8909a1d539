#pragma once

// The groups realization makes of consecutive items: bullet, numbered and term lists, and the
// group of adjacent citations.

#include "zarvo/foundations/element_fields.h"

namespace zarvo {

// One record shape for the three list kinds: their items in order and whether they are tight.
struct ListElem {
  static constexpr ElementKey kKey = element_key("list");
  static const ElementDescriptor kElem;
  Settable<bool> tight;
  CowVec<Content> children;
};
struct EnumElem {
  static constexpr ElementKey kKey = element_key("enum");
  static const ElementDescriptor kElem;
  Settable<bool> tight;
  CowVec<Content> children;
};
struct TermsElem {
  static constexpr ElementKey kKey = element_key("terms");
  static const ElementDescriptor kElem;
  Settable<bool> tight;
  CowVec<Content> children;
};
namespace list {
inline constexpr SettableField<&ListElem::tight> tight{&ListElem::kElem, 0, [] { return true; }};
inline constexpr RequiredField<&ListElem::children> children{1};
}  // namespace list
namespace enum_list {
inline constexpr SettableField<&EnumElem::tight> tight{&EnumElem::kElem, 0, [] { return true; }};
inline constexpr RequiredField<&EnumElem::children> children{1};
}  // namespace enum_list
namespace terms {
inline constexpr SettableField<&TermsElem::tight> tight{&TermsElem::kElem, 0, [] { return true; }};
inline constexpr RequiredField<&TermsElem::children> children{1};
}  // namespace terms

struct CiteElem {
  static constexpr ElementKey kKey = element_key("cite");
  static const ElementDescriptor kElem;
  Label key;
};
namespace cite {
inline constexpr RequiredField<&CiteElem::key> key{0};
}  // namespace cite

struct CiteGroupElem {
  static constexpr ElementKey kKey = element_key("cite-group");
  static const ElementDescriptor kElem;
  CowVec<Content> children;
};
namespace cite_group {
inline constexpr InternalField<&CiteGroupElem::children> children{0};
}  // namespace cite_group

}  // namespace zarvo
