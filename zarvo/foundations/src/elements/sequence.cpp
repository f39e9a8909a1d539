/*
 * Describes the two elements that give content its structure, a list of children and a child
 * paired with styles, and supplies a textual form for each. Both forms call content_repr on what
 * they contain, so nested content is printed recursively.
 */
#include "zarvo/foundations/elements/sequence.h"

#include <string>
#include <vector>

#include "zarvo/foundations/element_decl.h"

namespace zarvo {

namespace {

constexpr auto kSequenceDecl =
    element_decl<SequenceElem>(field(sequence::children, "children", "The elements."));
constexpr auto kStyledDecl = element_decl<StyledElem>(field(styled::child, "child", "The content."),
                                                      field(styled::styles, "styles", "The styles."));

}  // namespace

constinit const ElementDescriptor SequenceElem::kElem{
    .name = "sequence",
    .qualified_name = SequenceElem::kKey.key,
    .title = "Sequence",
    .docs = "A sequence of content.",
    .scope = Lazy(&scope_new),
    .routines = ElementGlue<kSequenceDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kSequenceDecl>::params),
};

constinit const ElementDescriptor StyledElem::kElem{
    .name = "styled",
    .qualified_name = StyledElem::kKey.key,
    .title = "Styled",
    .docs = "Content alongside styles.",
    .scope = Lazy(&scope_new),
    .routines = ElementGlue<kStyledDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kStyledDecl>::params),
};

// An empty sequence returns early as [] and never reaches the list formatter. Otherwise each child
// is rendered first and the pieces are then joined in order.
Str SequenceElem::repr(const SequenceElem& e) {
  if (e.children.empty()) return Str("[]");
  std::vector<std::string> pieces;
  pieces.reserve(e.children.size());
  for (const Content& child : e.children) pieces.push_back(content_repr(child).str());
  return Str("[" + format_paren_list(pieces, false) + "]");
}

// The styles are shortened to two dots, so a child that prints as [a] gives "styled(child: [a],
// ..)" whatever styles it has.
Str StyledElem::repr(const StyledElem& e) { return Str("styled(child: " + content_repr(e.child).str() + ", ..)"); }

}  // namespace zarvo
