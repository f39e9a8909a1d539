#include "zarvo/layout/document_layout.h"

#include <memory>
#include <optional>

#include "cached_layout.h"
#include "page_layout.h"
#include "runs_ahead.h"
#include "zarvo/eval/compile_budget.h"
#include "zarvo/foundations/elements/document.h"
#include "zarvo/foundations/elements/flow.h"
#include "zarvo/foundations/elements/sequence.h"
#include "zarvo/layout/layout_content.h"
#include "zarvo/realize/realize.h"
#include "zarvo/text/engine/par_pool.h"
#include "zarvo/utils/reclaim.h"

namespace zarvo {

namespace {

struct RunItem {
  const Content* page;
  StyleChain styles;
};

// The page runs of the document in order, each with its styles (styled children unwrapped).
// Realization leaves nothing else in a document: anything else is refused, not dropped.
SourceResult<void> collect_runs(const Content& child, const StyleChain& styles, std::vector<RunItem>& runs,
                                std::vector<std::unique_ptr<StyleChain>>& chains) {
  if (const auto* styled = content_to<StyledElem>(child)) {
    chains.push_back(std::make_unique<StyleChain>(styles.chain(styled->styles)));
    return collect_runs(styled->child, *chains.back(), runs, chains);
  }
  if (const auto* seq = content_to<SequenceElem>(child)) {
    for (const Content& c : seq->children) ZARVO_TRY_VOID(collect_runs(c, styles, runs, chains));
    return {};
  }
  if (!content_is<PageElem>(child)) return error_at(child.span(), "unexpected document child");
  runs.push_back(RunItem{&child, styles});
  return {};
}

// The pages of a run and the page numbers after it.
struct RunPages {
  std::vector<Page> pages;
  layout_engine::PageCounter after;
};

std::size_t run_pages_bytes(const SourceResult<RunPages>& result) {
  return result ? result->pages.size() * sizeof(Page) : sizeof(DiagList);
}

// A run of pages, marginals included, cached as a whole like any content layout: after an edit,
// an unchanged chapter's pages (a header and a footer on each) come back in one lookup.
SourceResult<RunPages> page_run(Engine& engine, const Content& page, const StyleChain& styles,
                                layout_engine::PageCounter counter, std::optional<Parity> extend_to) {
  auto fresh = [&](Engine& e) -> SourceResult<RunPages> {
    layout_engine::PageCounter c = counter;
    ZARVO_TRY(pages, layout_engine::page_layout(e, page, styles, c, extend_to));
    return RunPages{std::move(pages), c};
  };
  if (!engine.world) return fresh(engine);
  static layout_engine::LayoutMemo<SourceResult<RunPages>> cache("layout_pages", std::size_t{64} << 20,
                                                                 &run_pages_bytes);
  Hasher h;
  hash_fields(h, content_hash128(page), style_chain_hash128(styles), counter.physical, counter.logical);
  hash_fields(h, extend_to.has_value(), extend_to ? static_cast<int>(*extend_to) : 0, engine.sketch);
  layout_engine::hash_nesting(h, engine);
  return layout_engine::cached_layout(cache, h.finish(), engine, fresh, [](const RunPages& run, Locator& locator) {
    for (const Page& p : run.pages) locator.visit_frame(p.frame);
  });
}

}  // namespace

SourceResult<PagedDocument> layout_document(Engine& engine, const Content& content, const StyleChain& styles) {
  install_layout_engine();
  // The realized document and its arenas are taken apart on the helper thread once the pages
  // are made: the pages hold what they need by reference counts.
  struct Realization {
    RealizeArenas arenas;
    std::optional<Realized> realized;
  };
  auto owned = std::make_unique<Realization>();
  struct DropOnExit {
    std::unique_ptr<Realization>& owned;
    ~DropOnExit() { drop_later(std::move(owned)); }
  } drop_on_exit{owned};
  RealizeArenas& arenas = owned->arenas;
  ZARVO_TRY(root, realize_root(engine, arenas, content, styles));
  const Realized& realized = owned->realized.emplace(std::move(root));
  std::vector<RunItem> runs;
  std::vector<std::unique_ptr<StyleChain>> chains;
  for (const Content& child : content_to<DocumentElem>(realized.content)->children) {
    ZARVO_TRY_VOID(collect_runs(child, realized.styles, runs, chains));
  }
  // Each run's layout key hashes its whole realized body, fresh records of this realization
  // for the most part; the digests are made ahead on the paragraph pool, so that the runs, laid
  // out in order, find them cached.
  par_pool_run(runs.size(), [&runs](std::size_t i) noexcept {
    try {
      (void)content_hash128(page::body.get(*content_to<PageElem>(*runs[i].page)));
    } catch (...) {
      // The run's layout hashes what is left, and meets the fault itself.
    }
  });
  // A first layout: the workers realize the later runs and lay out their paragraphs meanwhile.
  std::vector<layout_engine::RunAhead> later;
  later.reserve(runs.size());
  for (const RunItem& run : runs) later.push_back({run.page, &run.styles});
  const layout_engine::RunsAhead ahead(engine, later);
  PagedDocument doc;
  layout_engine::PageCounter counter;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    // The run after this one may ask for a parity; this run then ends with a blank page.
    std::optional<Parity> extend_to;
    if (i + 1 < runs.size()) {
      const auto& clear_to = page::clear_to.get(*content_to<PageElem>(*runs[i + 1].page));
      if (clear_to.is_set()) extend_to = *clear_to.get();
    }
    ZARVO_TRY(run, page_run(engine, *runs[i].page, runs[i].styles, counter, extend_to));
    counter = run.after;
    for (Page& p : run.pages) {
      doc.sketched = doc.sketched || p.sketched;
      doc.pages.push_back(std::move(p));
    }
    ZARVO_TRY_VOID(check_document_pages(engine, doc.pages.size(), runs[i].page->span()));
  }
  if (const std::optional<Content> title = document::title.get(realized.styles)) {
    doc.info.title = content_plain_text(*title);
  }
  for (const Str& name : document::author.get(realized.styles).names) doc.info.author.push_back(name);
  for (const Str& word : document::keywords.get(realized.styles).words) doc.info.keywords.push_back(word);
  doc.info.date = document::date.get(realized.styles);
  return doc;
}

std::vector<Frame> document_frames(const PagedDocument& document) {
  std::vector<Frame> frames;
  frames.reserve(document.pages.size());
  for (const Page& p : document.pages) frames.push_back(p.frame);
  return frames;
}

}  // namespace zarvo
