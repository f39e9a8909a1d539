#pragma once

// The `bibliography` element: it names bibliography files (BibLaTeX `.bib`, YAML `.yml`/`.yaml`),
// loads and decodes them when it is constructed, and carries the settings of the document's
// reference list (title, whether every loaded work is listed, the citation style). The one
// bibliography of a document is found through the index of the previous layout.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zarvo/foundations/csl_style.h"
#include "zarvo/foundations/element_fields.h"
#include "zarvo/foundations/show.h"
#include "zarvo/introspection/introspector.h"

namespace zarvo {

struct Engine;
struct BibliographyEntries;

// The decoded entries of one element's files, shared and immutable, with the hash of the files
// (each file's path, length and bytes, in order).
struct Bibliography {
  Hash128 hash;
  std::shared_ptr<const BibliographyEntries> entries;

  bool has(InternedStr key) const;
  std::size_t size() const;

  // Never shown to the author: the field is internal.
  Value into_value() const { return Value::none(); }
  void hash_into(HashSink& sink) const { sink.write_u128(hash); }
  bool equals(const Bibliography& other, ContentPairs&) const {
    return entries == other.entries || hash == other.hash;
  }
};

struct BibliographyElem {
  static constexpr ElementKey kKey = element_key("bibliography");
  static const ElementDescriptor kElem;
  // Reads the paths, loads and decodes the files (relative to the file holding the paths), then
  // the named settings.
  static SourceResult<Content> construct(Engine* engine, Arguments& args);
  static SourceResult<Styles> set(Engine* engine, Arguments& args);

  CowVec<Str> path;
  Settable<AutoOr<std::optional<Content>>> title;
  Settable<bool> full;
  Settable<CslStyle> style;
  Bibliography bibliography;
  Settable<Str> lang;
  Settable<std::optional<Str>> region;
};

// The paths of a bibliography as an error names them: a", "b.
std::string bibliography_files_text(std::span<const Str> paths);

namespace bibliography {
// The built-in style `ieee`.
CslStyle default_style();
inline constexpr RequiredField<&BibliographyElem::path> path{0};
inline constexpr SettableField<&BibliographyElem::title> title{&BibliographyElem::kElem, 1,
                                                               [] { return AutoOr<std::optional<Content>>(); }};
inline constexpr SettableField<&BibliographyElem::full> full{&BibliographyElem::kElem, 2, [] { return false; }};
inline constexpr SettableField<&BibliographyElem::style> style{&BibliographyElem::kElem, 3, &default_style};
inline constexpr InternalField<&BibliographyElem::bibliography> entries{4};
inline constexpr InternalField<&BibliographyElem::lang> lang{5};
inline constexpr InternalField<&BibliographyElem::region> region{6};
}  // namespace bibliography

// Decodes the files (paths and contents pairwise, in order) into one bibliography, or the first
// failure's message. Memoised on the paths and bytes; failures are cached too.
StrResult<Bibliography> decode_bibliography(std::span<const Str> paths, std::span<const Bytes> contents);

// The document's one bibliography, or "the document does not contain a bibliography" /
// "multiple bibliographies are not yet supported".
StrResult<Content> find_bibliography(const Tracked<Introspector>& introspector);
// Whether a bibliography of the document (the previous layout's index) has the key.
bool bibliography_has(Engine* engine, Label key);

// The bibliography's title in a language ("Bibliography" for codes not listed). Greek and
// Ukrainian answer for both their ISO codes (`el`, `uk`) and the older `gr`, `ua`.
std::string_view bibliography_local_name(std::string_view lang, std::optional<std::string_view> region) noexcept;

SourceResult<Content> show_bibliography(Engine* engine, const Content& element, const StyleChain& styles);
// Inside the bibliography headings are unnumbered and `pad` insets by 1em on the left.
Styles bibliography_show_styles(const Content& element, const StyleChain& styles);
// Records the text language and region in force.
SourceResult<void> synthesize_bibliography(Engine* engine, Content& element, const StyleChain& styles);

void install_bibliography_element() noexcept;

}  // namespace zarvo
