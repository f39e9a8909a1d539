/*
 * Declares the document element with its metadata fields and the casts for authors and keywords.
 * Metadata is meant to arrive through set rules, so calling the element directly is an error.
 */
#include "zarvo/foundations/elements/document.h"

#include "zarvo/foundations/element_decl.h"

namespace zarvo {

namespace {

constexpr auto kDocumentDecl = element_decl<DocumentElem>(
    field(document::title, "title", "The document's title."),
    field(document::author, "author", "The document's authors."),
    field(document::keywords, "keywords", "The document's keywords."),
    field(document::date, "date", "The document's creation date; `auto` takes the time of compilation."),
    field(document::children, "children"));

}  // namespace

constinit const ElementDescriptor DocumentElem::kElem{
    .name = "document",
    .qualified_name = DocumentElem::kKey.key,
    .title = "Document",
    .docs = "The root element of a document and its metadata.",
    .scope = Lazy(&scope_new),
    .routines = ElementGlue<kDocumentDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kDocumentDecl>::params),
};

// The field declarations and params above still matter although construct refuses, since the
// descriptor takes its other routines from them.
SourceResult<Content> DocumentElem::construct(Engine*, Arguments& args) {
  return error_at(args.span, "can only be used in set rules");
}

// Author and keywords share str_list_from_value but keep separate types, so each field has its own
// cast. A failure in the list conversion is passed on unchanged.
StrResult<DocumentAuthor> CastTraits<DocumentAuthor>::convert(Value v) {
  auto list = str_list_from_value(std::move(v));
  if (!list) return std::unexpected(std::move(list.error()));
  return DocumentAuthor{std::move(*list)};
}

StrResult<DocumentKeywords> CastTraits<DocumentKeywords>::convert(Value v) {
  auto list = str_list_from_value(std::move(v));
  if (!list) return std::unexpected(std::move(list.error()));
  return DocumentKeywords{std::move(*list)};
}

}  // namespace zarvo
