#pragma once

// Citations: a `cite` records the text language and region in force, and a `cite-group` (the
// citations realization gathered) shows the text works generation made for its location.

#include "zarvo/foundations/field_value.h"
#include "zarvo/foundations/show.h"

namespace zarvo {

// Stores the text language and region in force (`lang`, `region` of `text`), as citations and
// the bibliography record them for the citation processor's locale.
void store_text_locale(Settable<Str>& lang, Settable<std::optional<Str>>& region, const StyleChain& styles);

SourceResult<void> synthesize_cite(Engine* engine, Content& element, const StyleChain& styles);
SourceResult<Content> show_cite_group(Engine* engine, const Content& element, const StyleChain& styles);

void install_cite_elements() noexcept;

}  // namespace zarvo
