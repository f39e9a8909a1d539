#pragma once

// One run of pages: the body laid out into equal regions, one per page, each grown by the
// margins and given its marginals (header, footer, background, foreground) and fill.

#include <optional>
#include <vector>

#include "zarvo/foundations/enum_cast.h"
#include "zarvo/layout/document_layout.h"

namespace zarvo::layout_engine {

// Numbers of the page about to be laid out, shared by the runs of a document.
struct PageCounter {
  std::uint64_t physical = 1;
  std::uint64_t logical = 1;
};

// The pages of one run; `extend_to`: the parity the page after the run must have (a blank
// page is added when it would not).
SourceResult<std::vector<Page>> page_layout(Engine& engine, const Content& page, const StyleChain& styles,
                                            PageCounter& counter, std::optional<Parity> extend_to);

// The run's body alone, laid out as `page_layout` lays it out first (into the content cache):
// what no page number changes.
SourceResult<Fragment> page_body(Engine& engine, const Content& page, const StyleChain& styles);

}  // namespace zarvo::layout_engine
