#include "zarvo/layout/document_layout.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "cached_layout.h"
#include "page_layout.h"
#include "runs_ahead.h"
#include "zarvo/eval/compile_budget.h"
#include "zarvo/foundations/elements/document.h"
#include "zarvo/foundations/elements/flow.h"
#include "zarvo/foundations/elements/sequence.h"
#include "zarvo/layout/layout_content.h"
#include "zarvo/layout/page_runs.h"
#include "zarvo/realize/realize.h"
#include "zarvo/text/engine/par_pool.h"
#include "zarvo/utils/reclaim.h"

namespace zarvo {

namespace {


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

// Digests of contents side by side on the paragraph pool, in a few hundred shares at most.
void digest_on_pool(const std::vector<const Content*>& contents) {
  constexpr std::size_t kShares = 256;  // many more than the pool's threads, for the balance
  const std::size_t shares = std::min(contents.size(), kShares);
  par_pool_run(shares, [&contents, shares](std::size_t i) noexcept {
    try {
      for (std::size_t k = contents.size() * i / shares; k < contents.size() * (i + 1) / shares; ++k)
        (void)content_element_digest(*contents[k]);
    } catch (...) {
      // The root's digest hashes what is left, and meets the fault itself.
    }
  });
}

// The digest of a document's content is made ahead on the paragraph pool: the content is cut
// into pieces breadth first from the root, until there are enough to share out or the pieces
// left have nothing below them to hash; the pieces are hashed side by side, then the contents
// that were cut, round by round from the innermost (each from its children's digests, its
// round side by side as well). A content hashed before (every attempt after the first) is left
// at once. Several roots are cut together, so that one large root is shared out as well as
// many small ones.
void hash_ahead(std::vector<const Content*> pieces) {
  constexpr std::size_t kPieces = 256;  // enough to share out
  constexpr std::size_t kMaxRounds = 32;
  std::erase_if(pieces, [](const Content* c) { return !*c || c->record()->element_hash.get(); });
  if (pieces.empty()) return;
  std::vector<const Content*> next;
  std::vector<std::vector<const Content*>> cut;  // by round
  for (std::size_t round = 0; round < kMaxRounds && pieces.size() < kPieces; ++round) {
    next.clear();
    std::vector<const Content*> parents;
    for (const Content* piece : pieces) {
      const std::size_t before = next.size();
      auto unhashed = [&](const Content& child) {
        if (child && !child.record()->element_hash.get()) next.push_back(&child);
      };
      element_ops_of(*piece->record()).visit_children(*piece->record(), unhashed);
      // A piece without children to hash is hashed whole.
      if (next.size() == before) {
        next.push_back(piece);
      } else {
        parents.push_back(piece);
      }
    }
    if (parents.empty()) break;
    pieces.swap(next);
    cut.push_back(std::move(parents));
  }
  digest_on_pool(pieces);
  for (auto round = cut.rbegin(); round != cut.rend(); ++round) digest_on_pool(*round);
}

// The realized document with the arenas it refers into, and the counts its realization left on
// the locator. The cache and the layouts that use it share it; the last to let go of it hands
// it to the helper thread, which takes it apart (pages hold what they need by reference counts).
class SharedRealization {
 public:
  struct Parts {
    RealizeArenas arenas;
    std::optional<Realized> realized;
    // The next disambiguator of each hash the realization asked its locator about.
    std::vector<std::pair<Hash128, std::uint64_t>> counts;
  };
  explicit SharedRealization(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
  SharedRealization(const SharedRealization&) = delete;
  SharedRealization& operator=(const SharedRealization&) = delete;
  ~SharedRealization() { drop_later(std::move(parts_)); }

  const Realized& realized() const noexcept { return *parts_->realized; }
  std::span<const Content> located() const noexcept { return parts_->arenas.located(); }
  std::span<const std::pair<Hash128, std::uint64_t>> counts() const noexcept { return parts_->counts; }
  // An estimate of what it holds beyond the records it shares with the evaluated content.
  std::size_t bytes() const noexcept {
    return sizeof(Parts) + parts_->arenas.size() * kBytesPerStored + parts_->counts.size() * sizeof(parts_->counts[0]);
  }

 private:
  // A stored content, chain or style list, with the new records and lists behind it (a novel's
  // realization holds about 180 bytes for each).
  static constexpr std::size_t kBytesPerStored = 192;
  std::unique_ptr<Parts> parts_;
};

using SharedRealized = SourceResult<Arc<SharedRealization>>;

std::size_t shared_realized_bytes(const SharedRealized& result) {
  return result ? (*result)->bytes() : sizeof(DiagList);
}

layout_engine::LayoutMemo<SharedRealized>& realization_cache() {
  // The helper thread that takes realizations apart is made before the cache, so that at the
  // end of the process it is still there when the cache lets go of its entries (statics end in
  // the reverse order of their making).
  [[maybe_unused]] static const bool reclaimer_first = (drain_dropped(), true);
  static layout_engine::LayoutMemo<SharedRealized> cache("realize_document", std::size_t{256} << 20,
                                                         &shared_realized_bytes);
  return cache;
}

// The document realized, cached like a layout: the attempts after the first, and a later
// compilation of the same content, take the same realization (the same records, whose hashes
// are known) while all it read answers alike: the index (`context` content and show rules that
// ask it), the world, the tracer and the locator's counts before it. Reused, it gives its
// delayed errors and warnings again and moves the caller's locator as if it had run.
// Realization never reads Engine::sketch (only page marginals do, and it lays out no page), so
// the sketch and the attempt after it share an entry.
SharedRealized realize_document(Engine& engine, const Content& content, const StyleChain& styles) {
  auto fresh = [&](Engine& e) -> SharedRealized {
    auto parts = std::make_unique<SharedRealization::Parts>();
    ZARVO_TRY(root, realize_root(e, parts->arenas, content, styles));
    parts->realized.emplace(std::move(root));
    if (e.locator) {
      for (const auto& [hash, next] : e.locator->copy().hashes) parts->counts.emplace_back(hash, next);
    }
    return Arc<SharedRealization>::make(std::move(parts));
  };
  if (!engine.world) return fresh(engine);
  Hasher h;
  hash_ahead({&content});
  hash_fields(h, content_hash128(content), style_chain_hash128(styles));
  layout_engine::hash_nesting(h, engine);
  return layout_engine::cached_layout(realization_cache(), h.finish(), engine, fresh,
                                      [](const Arc<SharedRealization>& done, Locator& locator) {
                                        for (const auto& [hash, next] : done->counts()) locator.advance(hash, next);
                                      });
}

}  // namespace

SourceResult<void> collect_page_run(const Content& child, const StyleChain& styles, std::vector<PageRun>& runs,
                                    std::vector<std::unique_ptr<StyleChain>>& chains) {
  const Content* run = &child;
  const StyleChain* chain = &styles;
  if (const auto* styled = content_to<StyledElem>(child)) {
    run = &styled->child;
    if (!styled->styles.empty()) {
      chains.push_back(std::make_unique<StyleChain>(styles.chain(styled->styles)));
      chain = chains.back().get();
    }
  }
  if (!content_is<PageElem>(*run)) return error_at(run->span(), "unexpected document child");
  runs.push_back(PageRun{run, *chain});
  return {};
}

std::unique_ptr<Introspector> foreseen_index(Engine& engine, const Content& content, const StyleChain& styles) {
  install_layout_engine();
  if (!engine.world) return nullptr;  // nothing cached: the layout would realize it all again
  const SharedRealized shared = realize_document(engine, content, styles);
  if (!shared || (*shared)->located().empty()) return nullptr;
  auto index = std::make_unique<Introspector>();
  index->rebuild_foreseen((*shared)->located());
  return index;
}

SourceResult<PagedDocument> layout_document(Engine& engine, const Content& content, const StyleChain& styles) {
  install_layout_engine();
  ZARVO_TRY(shared, realize_document(engine, content, styles));
  const Realized& realized = shared->realized();
  std::vector<PageRun> runs;
  std::vector<std::unique_ptr<StyleChain>> chains;
  for (const Content& child : content_to<DocumentElem>(realized.content)->children) {
    ZARVO_TRY_VOID(collect_page_run(child, realized.styles, runs, chains));
  }
  // Each run's layout key hashes its whole realized body, fresh records of a new realization
  // for the most part (a reused one knows its digests); the digests are made ahead on the
  // paragraph pool, so that the runs, laid out in order, find them cached.
  {
    std::vector<const Content*> bodies;
    bodies.reserve(runs.size());
    for (const PageRun& run : runs) bodies.push_back(&page::body.get(*content_to<PageElem>(*run.page)));
    hash_ahead(std::move(bodies));
  }
  // A first layout: the workers realize the later runs and lay out their paragraphs meanwhile.
  std::vector<layout_engine::RunAhead> later;
  later.reserve(runs.size());
  for (const PageRun& run : runs) later.push_back({run.page, &run.styles});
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

void forget_unused_realizations() {
  // An entry used since the last call is of age 0, and is kept at age 1; any other is older.
  realization_cache().evict(1);
}

std::vector<Frame> document_frames(const PagedDocument& document) {
  std::vector<Frame> frames;
  frames.reserve(document.pages.size());
  for (const Page& p : document.pages) frames.push_back(p.frame);
  return frames;
}

}  // namespace zarvo
