#include "root_slices.h"

#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "zarvo/eval/engine_memo.h"
#include "zarvo/foundations/elements/document.h"
#include "zarvo/foundations/elements/sequence.h"
#include "zarvo/utils/reclaim.h"

namespace zarvo {

RealizeArenas::RealizeArenas() = default;
RealizeArenas::~RealizeArenas() = default;

void RealizeArenas::keep(Arc<RealizedSlice> slice) { slices_.push_back(std::move(slice)); }

std::size_t RealizeArenas::bytes() const noexcept {
  // A stored content, chain or style list, with the new records and lists behind it (a novel's
  // realization holds about 180 bytes for each).
  constexpr std::size_t kBytesPerStored = 192;
  std::size_t n = (contents_.size() + chains_.size() + styles_.size()) * kBytesPerStored;
  for (const Arc<RealizedSlice>& slice : slices_) n += slice->parts().arenas.bytes();
  return n;
}

RealizedSlice::~RealizedSlice() { drop_later(std::move(parts_)); }

namespace {

using SharedSlice = SourceResult<Arc<RealizedSlice>>;

std::size_t slice_bytes(const SharedSlice& slice) {
  if (!slice) return sizeof(DiagList);
  const RealizedSlice::Parts& parts = (*slice)->parts();
  return sizeof(RealizedSlice::Parts) + parts.arenas.bytes() + parts.counts.size() * sizeof(parts.counts[0]);
}

EngineMemo<SharedSlice>& slice_cache() {
  // The helper thread that takes slices apart is made before the cache, so that at the end of
  // the process it is still there when the cache lets go of its entries.
  [[maybe_unused]] static const bool reclaimer_first = (drain_dropped(), true);
  static EngineMemo<SharedSlice> cache("realize_slice", std::size_t{256} << 20, &slice_bytes);
  return cache;
}

void hash_list(Hasher& h, const Styles& list) {
  HashSinkFor<Hasher> sink(h);
  list.hash_into(sink);
}

// A child by its content and place: most pieces (words, spaces) carry no label, location or
// lifecycle marks, and are known by their cached digest and span alone.
void hash_child(Hasher& h, const Content& child) {
  const ElementRecord* e = child ? child.record() : nullptr;
  if (e && !e->label && !e->location && e->lifecycle == 0 && e->lifecycle_more.empty()) {
    hash_fields(h, std::uint8_t{0}, content_element_digest(child), child.span().raw());
  } else {
    hash_fields(h, std::uint8_t{1}, content_hash128(child));
  }
}

// The slice apart from the compilation it is met in: where it begins (the page state, the
// root chain, the styled content open there) and its steps, each by the content it accepts.
// Children that hold most of what their parent holds are known by the parent's hash (a
// chapter's paragraphs); others by their own (the space between two included chapters, the
// front matter before the styled content that holds all the chapters).
Hash128 slice_key(const RootPlan& plan, std::size_t slice, const SliceStart& start, const StyleChain& root,
                  std::size_t heads, const Engine& engine) {
  Hasher h;
  hash_fields(h, start.keep_next, start.clear_next, start.pages_before, start.page_runs,
              slice + 1 == plan.slices.size(), heads);
  {
    HashSinkFor<Hasher> sink(h);
    style_chain_hash(root, sink);
  }
  for (const StyledElem* open : plan.open_at(slice)) hash_list(h, open->styles);
  for (const RootStep& step : plan.steps_of(slice)) {
    hash_fields(h, static_cast<std::uint8_t>(step.kind));
    switch (step.kind) {
      case RootStep::Kind::Children: {
        const auto* seq = content_to<SequenceElem>(*step.node);
        if (!seq || 2 * step.items > step.node_items) {
          hash_fields(h, content_hash128(*step.node), step.begin, step.end);
        } else {
          hash_fields(h, step.end - step.begin);
          for (std::size_t i = step.begin; i < step.end; ++i) hash_child(h, seq->children[i]);
        }
        break;
      }
      case RootStep::Kind::Enter:
        hash_list(h, content_to<StyledElem>(*step.node)->styles);
        hash_fields(h, step.node->span().raw());
        break;
      case RootStep::Kind::Leave:
        break;
      case RootStep::Kind::Whole:
        hash_fields(h, content_hash128(*step.node));
        break;
    }
  }
  hash_nesting(h, engine);
  return h.finish();
}

// A slice's chains, made again on the current compilation's lists. A slice made by an earlier
// compilation borrows that compilation's lists where the chains of the content around it, and
// the chains of its own styled content, borrow links: the lists are equal (the slice's key says
// so), but the builders know chains by the lists they borrow, and a page of a reused chapter
// must share the links of the book's set rules with the pages beside it. Links of lists the
// slice made itself stay as they are.
class ChainRemap {
 public:
  ChainRemap(std::span<const ListHead> made, std::span<const ListHead> now, RealizeArenas& arenas) : arenas_(arenas) {
    for (std::size_t i = 0; i < made.size() && i < now.size(); ++i) {
      if (made[i].head != now[i].head && made[i].len == now[i].len) heads_.emplace(made[i].head, now[i].head);
    }
  }

  const StyleChain* operator()(const StyleChain* chain) {
    if (heads_.empty()) return chain;
    // The links up to one made again before, then each made again outwards in.
    path_.clear();
    const StyleChain* outer = nullptr;
    for (const StyleChain* link = chain; link; link = link->tail) {
      if (auto it = done_.find(link); it != done_.end()) {
        outer = it->second;
        break;
      }
      path_.push_back(link);
    }
    for (auto it = path_.rbegin(); it != path_.rend(); ++it) {
      const StyleChain* link = *it;
      const auto mapped = heads_.find(link->head);
      const StyleEntry* head = mapped == heads_.end() ? link->head : mapped->second;
      const StyleChain* again = head == link->head && outer == link->tail
                                    ? link
                                    : &arenas_.store(StyleChain{head, link->len, outer});
      done_.emplace(link, again);
      outer = again;
    }
    return outer;
  }

 private:
  RealizeArenas& arenas_;
  std::unordered_map<const StyleEntry*, const StyleEntry*> heads_;
  std::unordered_map<const StyleChain*, const StyleChain*> done_;
  std::vector<const StyleChain*> path_;
};

SharedSlice realize_slice(Engine& engine, const RootPlan& plan, std::size_t slice, const SliceStart& start,
                          const StyleChain& root, std::span<const ListHead> heads) {
  // Cached, it keeps the counts its locator was left with, which a reuse shows the caller's.
  auto fresh = [&](Engine& e, bool cached) -> SharedSlice {
    auto parts = std::make_unique<RealizedSlice::Parts>();
    parts->heads.assign(heads.begin(), heads.end());
    ZARVO_TRY_VOID(realize_slice_steps(e, *parts, plan, slice, start, root));
    if (cached) {
      for (const auto& [hash, next] : e.locator->copy().hashes) parts->counts.emplace_back(hash, next);
    }
    return Arc<RealizedSlice>::make(std::move(parts));
  };
  // What the flow kept at the cut lives in the slice before: a slice that begins with it is
  // realized afresh (rare: tags or weak spacing before a page break of their own).
  if (!engine.world || !start.flow.empty()) return fresh(engine, false);
  return cached_engine_work(slice_cache(), slice_key(plan, slice, start, root, heads.size(), engine), engine,
                            [&](Engine& e) { return fresh(e, true); },
                            [](const Arc<RealizedSlice>& done, Locator& locator) {
                              for (const auto& [hash, next] : done->parts().counts) locator.advance(hash, next);
                            });
}

}  // namespace

SourceResult<Realized> realize_root(Engine& engine, RealizeArenas& arenas, const Content& content,
                                    const StyleChain& styles) {
  // The result borrows the style lists of the content: the arenas keep it.
  const Content& kept = arenas.store(content);
  const RootPlan plan = plan_root(kept, styles);
  // The slices hand out locations in turn from one locator.
  Engine e = engine;
  if (!e.locator) e.locator = &arenas.locator();
  SpacingBuilder pages;
  LinkLists lists;
  for (const StyledElem* styled : plan.styled) lists.add(styled->styles);
  SliceStart start;
  for (std::size_t s = 0; s < plan.slices.size(); ++s) {
    const std::vector<ListHead> heads = plan.heads_of(s, styles);
    ZARVO_TRY(slice, realize_slice(e, plan, s, start, styles, heads));
    const RealizedSlice::Parts& made = slice->parts();
    ChainRemap remap(made.heads, heads, arenas);
    for (const SpacingItem& page : made.pages) pages.push(*page.content, *remap(page.styles));
    for (const Content& located : made.arenas.located()) arenas.note_located(located);
    start = made.end;
    start.flow.relocate([&remap](SpacingItem& item) { item.styles = remap(item.styles); });
    arenas.keep(std::move(slice));
  }
  SpacingFinished done = pages.finish(arenas, &lists, styles.links());
  Content doc = pack(DocumentElem{std::move(done.children)});
  doc.set_span(done.span);
  return Realized{std::move(doc), done.trunk};
}

}  // namespace zarvo
