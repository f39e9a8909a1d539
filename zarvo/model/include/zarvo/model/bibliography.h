#pragma once

// A minimal `bibliography`: it loads its files and knows the keys of their entries (BibLaTeX
// `@type{key,` entries and the top-level keys of YAML files), shows a title heading and one
// line per entry key, and records the language in force where it stands. Formatting entries
// in a citation style is left to the bibliography subsystem.

#include "zarvo/foundations/element_fields.h"
#include "zarvo/foundations/show.h"

namespace zarvo {

struct Engine;

struct BibliographyElem {
  static constexpr ElementKey kKey = element_key("bibliography");
  static const ElementDescriptor kElem;
  // Reads the paths and loads the files (relative to the call's file).
  static SourceResult<Content> construct(Engine* engine, Arguments& args);

  CowVec<Str> path;
  Settable<AutoOr<std::optional<Content>>> title;
  Settable<bool> full;
  Settable<Str> style;
  // The entry keys of the loaded files, in file order.
  CowVec<Str> bibliography;
  Settable<Str> lang;
  Settable<std::optional<Str>> region;
};

namespace bibliography {
inline constexpr RequiredField<&BibliographyElem::path> path{0};
inline constexpr SettableField<&BibliographyElem::title> title{&BibliographyElem::kElem, 1,
                                                               [] { return AutoOr<std::optional<Content>>(); }};
inline constexpr SettableField<&BibliographyElem::full> full{&BibliographyElem::kElem, 2, [] { return false; }};
inline constexpr SettableField<&BibliographyElem::style> style{&BibliographyElem::kElem, 3, [] { return Str("ieee"); }};
inline constexpr InternalField<&BibliographyElem::bibliography> entries{4};
inline constexpr SynthesizedField<&BibliographyElem::lang> lang{5};
inline constexpr SynthesizedField<&BibliographyElem::region> region{6};
}  // namespace bibliography

// The entry keys of one file's text: BibLaTeX entries for `.bib`, top-level keys otherwise.
std::vector<Str> bibliography_keys(std::string_view path, std::string_view text);

// The bibliography's title in a language ("Bibliography" for codes not listed).
std::string_view bibliography_local_name(std::string_view lang, std::optional<std::string_view> region) noexcept;

// Whether a bibliography of the document (the previous layout's index) has the key.
bool bibliography_has(Engine* engine, Label key);

SourceResult<Content> show_bibliography(Engine* engine, const Content& element, const StyleChain& styles);
// Inside the bibliography headings are unnumbered and `pad` insets by 1em on the left.
Styles bibliography_show_styles(const Content& element, const StyleChain& styles);
// Records the text language and region in force.
SourceResult<void> synthesize_bibliography(Engine* engine, Content& element, const StyleChain& styles);

void install_bibliography_element() noexcept;

}  // namespace zarvo
