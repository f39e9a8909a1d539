#pragma once

// The document's metadata: title, authors, keywords and date, written by set rules only and
// read from the style chain by the document layout. The element itself holds the children it
// is realized with.

#include "zarvo/foundations/element_fields.h"

namespace zarvo {

// The authors and the keywords: two property types, so a lookup of one never sees the other.
struct DocumentAuthor {
  CowVec<Str> names;
  Value into_value() const { return FieldOps<CowVec<Str>>::into(names); }
  void hash_into(HashSink& sink) const { FieldOps<CowVec<Str>>::hash(sink, names); }
  bool equals(const DocumentAuthor& o, ContentPairs&) const { return names == o.names; }
};
struct DocumentKeywords {
  CowVec<Str> words;
  Value into_value() const { return FieldOps<CowVec<Str>>::into(words); }
  void hash_into(HashSink& sink) const { FieldOps<CowVec<Str>>::hash(sink, words); }
  bool equals(const DocumentKeywords& o, ContentPairs&) const { return words == o.words; }
};

// A string or an array of strings (each item cast as a string).
struct StrListCast {
  static bool castable(const Value& v) noexcept { return CastTraits<Str>::castable(v) || v.is(Tag::Array); }
  static InputSpec input() { return CastTraits<Str>::input() | InputSpec::of(kArrayType); }
};
template <>
struct CastTraits<DocumentAuthor> : StrListCast {
  static StrResult<DocumentAuthor> convert(Value v);
};
template <>
struct CastTraits<DocumentKeywords> : StrListCast {
  static StrResult<DocumentKeywords> convert(Value v);
};

struct DocumentElem {
  static constexpr ElementKey kKey = element_key("document");
  static const ElementDescriptor kElem;
  // Documents are configured by set rules only: "can only be used in set rules".
  static SourceResult<Content> construct(Engine* engine, Arguments& args);

  CowVec<Content> children;
};

namespace document {
inline constexpr StyleField<std::optional<Content>> title{&DocumentElem::kElem, 0,
                                                          [] { return std::optional<Content>(); }};
inline constexpr StyleField<DocumentAuthor> author{&DocumentElem::kElem, 1, [] { return DocumentAuthor(); }};
inline constexpr StyleField<DocumentKeywords> keywords{&DocumentElem::kElem, 2, [] { return DocumentKeywords(); }};
inline constexpr StyleField<AutoOr<std::optional<Datetime>>> date{
    &DocumentElem::kElem, 3, [] { return AutoOr<std::optional<Datetime>>(); }};
inline constexpr InternalField<&DocumentElem::children> children{4};
}  // namespace document

}  // namespace zarvo
