#pragma once

// References: `@label` and `ref`. A reference to a numbered heading, figure or equation shows
// its supplement, a no-break space and its number as one link to it; a reference to a footnote
// is another mark of that footnote; a bibliography key becomes a citation.

#include "zarvo/foundations/elements/model.h"
#include "zarvo/foundations/show.h"

namespace zarvo {

SourceResult<Content> show_ref(Engine* engine, const Content& element, const StyleChain& styles);
// The citation a reference to a bibliography key stands for (its content supplement, the
// reference's location, the text language and region).
Content ref_to_citation(const RefElem& ref, const Location* location, const StyleChain& styles);
// Records the citation and, for a label of exactly one element, that element.
SourceResult<void> synthesize_ref(Engine* engine, Content& element, const StyleChain& styles);

// Installs the show and synthesis of `ref`.
void install_ref_element() noexcept;

}  // namespace zarvo
