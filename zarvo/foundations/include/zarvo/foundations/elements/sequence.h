#pragma once

// The two elements that give content its tree shape: a sequence of pieces, and one piece with
// the styles that apply to it. Neither is bound to a name; scripts reach their element
// functions through the `func` method of such content.

#include "zarvo/foundations/content.h"
#include "zarvo/foundations/element_fields.h"
#include "zarvo/foundations/styles.h"

namespace zarvo {

struct SequenceElem {
  static constexpr ElementKey kKey = element_key("sequence");
  static const ElementDescriptor kElem;
  // "[]", or "[(a, b)]": the children's reprs as a parenthesised list.
  static Str repr(const SequenceElem& e);

  CowVec<Content> children;
};

struct StyledElem {
  static constexpr ElementKey kKey = element_key("styled");
  static const ElementDescriptor kElem;
  // "styled(child: ..., ..)": the styles are not written.
  static Str repr(const StyledElem& e);

  Content child;
  // Outermost first. Equality and the hash take the styles in: red text is not the same content
  // as blue text, and content that compares equal is taken for the other wherever content is
  // compared (a cached layout, an unchanged show rule's result).
  Styles styles;
};

namespace sequence {
inline constexpr RequiredField<&SequenceElem::children> children{0};
}  // namespace sequence

namespace styled {
inline constexpr RequiredField<&StyledElem::child> child{0};
inline constexpr RequiredField<&StyledElem::styles> styles{1};
}  // namespace styled

}  // namespace zarvo
