#pragma once

// The page runs of a realized document. Realization leaves a page run, bare or in one styled
// wrapper, as each child of the document; the wrapper's styles apply to that run alone.

#include <memory>
#include <vector>

#include "zarvo/foundations/content.h"
#include "zarvo/foundations/styles.h"

namespace zarvo {

struct PageRun {
  const Content* page;  // a `page` element
  StyleChain styles;
};

// Adds the run that a document child holds. Exactly one level of styles is taken off (a
// wrapper's chain is kept in `chains`); anything else, a wrapper in a wrapper or a sequence
// included, is refused with "unexpected document child" at its span, not unwrapped.
SourceResult<void> collect_page_run(const Content& child, const StyleChain& styles, std::vector<PageRun>& runs,
                                    std::vector<std::unique_ptr<StyleChain>>& chains);

}  // namespace zarvo
