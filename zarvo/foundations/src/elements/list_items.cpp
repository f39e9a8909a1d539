/*
 * Declares the items of bullet, numbered and term lists, each as a field table with a descriptor
 * built on generated routines. There is no handwritten construction here; the list elements
 * themselves place these items in their scopes.
 */
#include "zarvo/foundations/elements/list_items.h"

#include "zarvo/foundations/element_decl.h"

namespace zarvo {

namespace {

constexpr auto kListItemDecl = element_decl<ListItemElem>(field(list_item::body, "body", "The item's body."));
// number is marked positional, so it can be given without its name ahead of the body.
constexpr auto kEnumItemDecl = element_decl<EnumItemElem>(
    field(enum_item::number, "number", "The item's number.").positional(),
    field(enum_item::body, "body", "The item's body."));
constexpr auto kTermItemDecl = element_decl<TermItemElem>(field(term_item::term, "term", "The term described by the list item."),
                                                          field(term_item::description, "description", "The description of the term."));

}  // namespace

// All three descriptors carry the name item, so the name alone does not identify an element. The
// qualified name, taken from each type's key, and the title keep them apart.
constinit const ElementDescriptor ListItemElem::kElem{
    .name = "item", .qualified_name = ListItemElem::kKey.key, .title = "Bullet List Item",
    .docs = "A bullet list item.", .scope = Lazy(&scope_new), .routines = ElementGlue<kListItemDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kListItemDecl>::params)};

constinit const ElementDescriptor EnumItemElem::kElem{
    .name = "item", .qualified_name = EnumItemElem::kKey.key, .title = "Numbered List Item",
    .docs = "An item in a numbered list.", .scope = Lazy(&scope_new), .routines = ElementGlue<kEnumItemDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kEnumItemDecl>::params)};

constinit const ElementDescriptor TermItemElem::kElem{
    .name = "item", .qualified_name = TermItemElem::kKey.key, .title = "Term List Item",
    .docs = "A term list item.", .scope = Lazy(&scope_new), .routines = ElementGlue<kTermItemDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kTermItemDecl>::params)};

}  // namespace zarvo
