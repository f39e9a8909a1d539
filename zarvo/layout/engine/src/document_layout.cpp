#include "zarvo/layout/document_layout.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "page_layout.h"
#include "parallel_runs.h"
#include "zarvo/eval/compile_budget.h"
#include "zarvo/eval/engine_memo.h"
#include "zarvo/foundations/elements/document.h"
#include "zarvo/layout/elements/flow.h"
#include "zarvo/foundations/elements/meta.h"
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

// A run apart from where it begins.
Hash128 run_key(const Content& page, const StyleChain& styles, std::optional<Parity> extend_to) {
  Hasher h;
  hash_fields(h, content_hash128(page), style_chain_hash128(styles));
  hash_fields(h, extend_to.has_value(), extend_to ? static_cast<int>(*extend_to) : 0);
  return h.finish();
}

// A run of pages, marginals included, cached as a whole like any content layout: after an edit,
// an unchanged chapter's pages (a header and a footer on each) come back in one lookup.
SourceResult<RunPages> page_run(Engine& engine, const Hash128& run, const Content& page, const StyleChain& styles,
                                layout_engine::PageCounter counter, std::optional<Parity> extend_to) {
  auto fresh = [&](Engine& e) -> SourceResult<RunPages> {
    layout_engine::PageCounter c = counter;
    ZARVO_TRY(pages, layout_engine::page_layout(e, page, styles, c, extend_to));
    return RunPages{std::move(pages), c};
  };
  if (!engine.world) return fresh(engine);
  static EngineMemo<SourceResult<RunPages>> cache("layout_pages", std::size_t{64} << 20, &run_pages_bytes);
  Hasher h;
  hash_fields(h, run, counter.physical, counter.logical, engine.sketch);
  hash_nesting(h, engine);
  return cached_engine_work(cache, h.finish(), engine, fresh, [](const RunPages& run, Locator& locator) {
    for (const Page& p : run.pages) locator.visit_frame(p.frame);
  });
}

// The first disambiguator of each hash located in the frame (groups included).
void first_located(const Frame& frame, std::unordered_map<Hash128, std::uint64_t, Hash128Hasher>& first) {
  for (const FrameEntry& entry : frame.items()) {
    const FrameItem& item = entry.item;
    if (item.kind() == FrameItemKind::Group) {
      first_located(item.as_group().frame, first);
    } else if (item.kind() == FrameItemKind::Meta) {
      const auto* elem = std::get_if<Meta::Elem>(&item.as_meta().v);
      if (!elem) continue;
      if (const std::optional<Location>& location = elem->content.record()->location) {
        auto [it, fresh] = first.try_emplace(location->hash, location->disambiguator);
        if (!fresh) it->second = std::min(it->second, location->disambiguator);
      }
    }
  }
}

// Where a run laid out began, for laying it out side by side the next time.
layout_engine::RunStart run_start(layout_engine::PageCounter counter, const std::vector<Page>& pages) {
  std::unordered_map<Hash128, std::uint64_t, Hash128Hasher> first;
  for (const Page& p : pages) first_located(p.frame, first);
  return layout_engine::RunStart{counter, {first.begin(), first.end()}};
}

// The runs of a layout laid out side by side (see parallel_runs.h), each with an engine of its
// own: the layout's index (read without recording: the cache gives the layout what a run it
// takes read), a tracer whose warnings the cache keeps with the run, and a locator with the
// counts the run is foreseen to begin with.
class SideBySide {
 public:
  SideBySide(const Engine& engine, const std::vector<PageRun>& runs, const std::vector<Hash128>& keys,
             const std::vector<std::optional<Parity>>& extend)
      : engine_(engine) {
    if (!layout_engine::runs_side_by_side_wanted() || !engine.world || !engine.locator || runs.size() < 2) return;
    Locator::Snapshot counts = engine.locator->copy();
    if (counts.outer) return;  // the layout of a document is no part of another
    base_ = std::move(counts.hashes);
    if (engine_.introspector) engine_.introspector = engine_.introspector->recording_into(nullptr);
    engine_.tracer.reset();
    engine_.locator = nullptr;
    starts_.resize(runs.size());
    for (std::size_t i = 1; i < runs.size(); ++i) starts_[i] = layout_engine::last_run_start(keys[i]);
    CompileBudget* budget = current_compile_budget();  // what is laid out ahead counts too
    jobs_.emplace(runs.size(), [this, &runs, &keys, &extend, budget](std::size_t i) {
      std::optional<CompileBudgetScope> in_budget;
      if (budget) in_budget.emplace(*budget);
      try {
        Tracer tracer;
        Locator locator(&base_);
        Engine e = engine_;
        e.tracer.emplace(tracer);
        e.locator = &locator;
        if (const std::optional<layout_engine::RunStart>& start = starts_[i]) {
          for (const auto& [hash, count] : start->counts) locator.advance(hash, count);
          (void)page_run(e, keys[i], *runs[i].page, runs[i].styles, start->counter, extend[i]);
        } else {
          (void)layout_engine::page_body(e, *runs[i].page, runs[i].styles);
        }
      } catch (...) {
        // The layout lays the run out itself and meets the fault where it can report it.
      }
    });
    if (!jobs_->started()) jobs_.reset();
  }
  SideBySide(const SideBySide&) = delete;
  SideBySide& operator=(const SideBySide&) = delete;

  bool started() const noexcept { return jobs_.has_value(); }
  void settle(std::size_t run) {
    if (jobs_) jobs_->settle(run);
  }

 private:
  Engine engine_;
  std::unordered_map<Hash128, std::uint64_t, Hash128Hasher> base_;  // the counts before the first run
  std::vector<std::optional<layout_engine::RunStart>> starts_;
  std::optional<layout_engine::RunsSideBySide> jobs_;  // declared last, so ended before what its jobs read
};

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
    return sizeof(Parts) + parts_->arenas.bytes() + parts_->counts.size() * sizeof(parts_->counts[0]);
  }

 private:
  std::unique_ptr<Parts> parts_;
};

using SharedRealized = SourceResult<Arc<SharedRealization>>;

std::size_t shared_realized_bytes(const SharedRealized& result) {
  return result ? (*result)->bytes() : sizeof(DiagList);
}

EngineMemo<SharedRealized>& realization_cache() {
  // The helper thread that takes realizations apart is made before the cache, so that at the
  // end of the process it is still there when the cache lets go of its entries (statics end in
  // the reverse order of their making).
  [[maybe_unused]] static const bool reclaimer_first = (drain_dropped(), true);
  static EngineMemo<SharedRealized> cache("realize_document", std::size_t{256} << 20, &shared_realized_bytes);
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
  hash_nesting(h, engine);
  return cached_engine_work(realization_cache(), h.finish(), engine, fresh,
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
  // The parity each run's next run asks for; this run then ends with a blank page.
  std::vector<std::optional<Parity>> extend(runs.size());
  std::vector<Hash128> keys(runs.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (i + 1 < runs.size()) {
      const auto& clear_to = page::clear_to.get(*content_to<PageElem>(*runs[i + 1].page));
      if (clear_to.is_set()) extend[i] = *clear_to.get();
    }
    keys[i] = run_key(*runs[i].page, runs[i].styles, extend[i]);
  }
  SideBySide side_by_side(engine, runs, keys, extend);
  PagedDocument doc;
  layout_engine::PageCounter counter;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    side_by_side.settle(i);
    ZARVO_TRY(run, page_run(engine, keys[i], *runs[i].page, runs[i].styles, counter, extend[i]));
    if (side_by_side.started()) layout_engine::keep_run_start(keys[i], run_start(counter, run.pages));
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
