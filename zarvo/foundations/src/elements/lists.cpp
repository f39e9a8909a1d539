/*
 * Declares the bullet, numbered and term lists along with citations and citation groups. Each list
 * publishes its matching item element through its own scope, built from the item's descriptor,
 * while the citation elements have plain scopes. The descriptors are constant, so scopes and
 * parameter lists are handed over as functions inside Lazy rather than built up front.
 */
#include "zarvo/foundations/elements/lists.h"

#include "zarvo/foundations/element_decl.h"
#include "zarvo/foundations/elements/list_items.h"

namespace zarvo {

namespace {

// children is variadic in the three lists, so items are passed as separate arguments rather than
// as one array.
constexpr auto kListDecl = element_decl<ListElem>(
    field(list::tight, "tight", "Whether the items are spaced like a paragraph's lines."),
    field(list::children, "children", "The bullet list's children.").variadic());
constexpr auto kEnumDecl = element_decl<EnumElem>(
    field(enum_list::tight, "tight", "Whether the items are spaced like a paragraph's lines."),
    field(enum_list::children, "children", "The numbered list's children.").variadic());
constexpr auto kTermsDecl = element_decl<TermsElem>(
    field(terms::tight, "tight", "Whether the items are spaced like a paragraph's lines."),
    field(terms::children, "children", "The term list's children.").variadic());
constexpr auto kCiteDecl = element_decl<CiteElem>(field(cite::key, "key", "The citation key that identifies the entry."));
constexpr auto kCiteGroupDecl = element_decl<CiteGroupElem>(field(cite_group::children, "children"));

// Citations are located so that the bibliography can find them.
constexpr LocatableCapability kLocatable{};
// The entry marks a citation as locatable through an object without settings. The citation group
// does not get it.
constexpr Capability kCiteCapabilities[] = {{LocatableCapability::kId, &kLocatable}};

// Defines the item under its own descriptor name. As the three items are all called item, each
// list needs a separate scope; in a shared one their definitions would collide.
Scope scope_of_item(const ElementDescriptor& item) {
  Scope scope = scope_new_marked();
  scope.define(Str(item.name), Value::func(Function::element(item)));
  return scope;
}
// These wrappers exist because Lazy is given a function without parameters, while scope_of_item
// needs to be told which item to define.
Scope list_scope() { return scope_of_item(ListItemElem::kElem); }
Scope enum_scope() { return scope_of_item(EnumItemElem::kElem); }
Scope terms_scope() { return scope_of_item(TermItemElem::kElem); }

}  // namespace

constinit const ElementDescriptor ListElem::kElem{
    .name = "list", .qualified_name = ListElem::kKey.key, .title = "Bullet List", .docs = "A bullet list.",
    .scope = Lazy(&list_scope), .routines = ElementGlue<kListDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kListDecl>::params)};
constinit const ElementDescriptor EnumElem::kElem{
    .name = "enum", .qualified_name = EnumElem::kKey.key, .title = "Numbered List", .docs = "A numbered list.",
    .scope = Lazy(&enum_scope), .routines = ElementGlue<kEnumDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kEnumDecl>::params)};
constinit const ElementDescriptor TermsElem::kElem{
    .name = "terms", .qualified_name = TermsElem::kKey.key, .title = "Term List",
    .docs = "A list of terms and their descriptions.", .scope = Lazy(&terms_scope),
    .routines = ElementGlue<kTermsDecl>::kRoutines, .params = Lazy(&ElementGlue<kTermsDecl>::params)};
constinit const ElementDescriptor CiteElem::kElem{
    .name = "cite", .qualified_name = CiteElem::kKey.key, .title = "Cite", .docs = "Cite a work from the bibliography.",
    .capabilities = kCiteCapabilities, .scope = Lazy(&scope_new), .routines = ElementGlue<kCiteDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kCiteDecl>::params)};
// The group's single field carries no docs text, unlike the key of a citation.
constinit const ElementDescriptor CiteGroupElem::kElem{
    .name = "cite-group", .qualified_name = CiteGroupElem::kKey.key, .title = "Cite Group",
    .docs = "A group of adjacent citations.", .scope = Lazy(&scope_new),
    .routines = ElementGlue<kCiteGroupDecl>::kRoutines, .params = Lazy(&ElementGlue<kCiteGroupDecl>::params)};

}  // namespace zarvo
