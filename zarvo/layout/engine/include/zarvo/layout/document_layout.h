#pragma once

// A whole document into pages: the evaluated root is realized into a document of page runs,
// and every run is laid out into pages that carry their numbering and logical page number.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "zarvo/eval/eval.h"
#include "zarvo/foundations/content.h"
#include "zarvo/foundations/numbering.h"
#include "zarvo/foundations/styles.h"
#include "zarvo/layout/frame.h"
#include "zarvo/visualize/paint.h"

namespace zarvo {

class Introspector;

// One laid-out page.
struct Page {
  // The whole page, margins included (the fill is painted into it already).
  Frame frame;
  // The page's fill, for writers that paint it apart (a page background colour).
  std::optional<Paint> fill;
  // The run's numbering, when it has one.
  std::optional<Numbering> numbering;
  // The word put before a reference to this page ("page"), empty when none is set.
  Content supplement;
  // The logical page number (after the page counter updates found on the page).
  std::uint64_t number = 1;
  // Marginals only placed, not laid out (a sketch layout's page).
  bool sketched = false;
};

// The document's metadata as set rules gave it.
struct DocumentInfo {
  std::optional<Str> title;
  std::vector<Str> author;
  std::vector<Str> keywords;
  // auto: the export's timestamp; none: no date.
  AutoOr<std::optional<Datetime>> date;
};

struct PagedDocument {
  std::vector<Page> pages;
  DocumentInfo info;
  // Some page is sketched: the layout must be done again, whatever its index answers.
  bool sketched = false;
};

// Realizes the root content and lays out its page runs in order.
SourceResult<PagedDocument> layout_document(Engine& engine, const Content& content, const StyleChain& styles);
// The index a first layout reads, foreseen from the realization alone (which that layout then
// takes from the cache): the elements it located, in its order (Introspector::rebuild_foreseen).
// None when the realization fails (the layout meets the error) or locates nothing.
std::unique_ptr<Introspector> foreseen_index(Engine& engine, const Content& content, const StyleChain& styles);

// Drops the cached realizations that no layout used since the last call. Called as a
// compilation ends, before the caches age: the realization the compilation used stays, for a
// later compilation of the same content; those of contents before an edit go (each holds its
// document's paragraphs and pages, and is seldom asked for again).
void forget_unused_realizations();

// Whether the page runs of a document are laid out side by side on the paragraph pool's
// workers (joined in order, each found right or laid out again). On by default; off, the runs
// are laid out one after the other (for checking that both give the same document).
void lay_out_runs_side_by_side(bool on) noexcept;

// The page frames alone, for dumps and checks.
std::vector<Frame> document_frames(const PagedDocument& document);

}  // namespace zarvo
