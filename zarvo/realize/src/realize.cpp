#include "zarvo/realize/realize.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "interim_shows.h"
#include "root_slices.h"
#include "zarvo/eval/compile_budget.h"
#include "zarvo/eval/deadline.h"
#include "zarvo/foundations/elements/document.h"
#include "zarvo/layout/elements/flow.h"
#include "zarvo/visualize/elements/block_elems.h"
#include "zarvo/foundations/elements/list_items.h"
#include "zarvo/model/lists.h"
#include "zarvo/math/math_base.h"
#include "zarvo/foundations/elements/meta.h"
#include "zarvo/foundations/elements/model.h"
#include "zarvo/foundations/elements/sequence.h"
#include "zarvo/foundations/elements/space.h"
#include "zarvo/foundations/elements/text.h"
#include "zarvo/text/text_marks.h"
#include "zarvo/foundations/show.h"
#include "zarvo/layout/elements/layout_elems.h"
#include "zarvo/realize/show_rules.h"
#include "zarvo/realize/spacing_builder.h"

namespace zarvo {

namespace {

struct Item {
  const Content* content;
  const StyleChain* styles;
};

struct DocBuilder {
  SpacingBuilder pages;
  bool keep_next = true;
  std::optional<Parity> clear_next;
};
struct FlowBuilder {
  SpacingBuilder items;
  bool last_was_parbreak = false;
};
struct ListBuilder {
  SpacingBuilder items;
  std::vector<Item> staged;
  bool tight = true;
};
struct CiteGroupBuilder {
  std::vector<const Content*> items;
  std::vector<Item> staged;
  const StyleChain* styles = nullptr;
  std::optional<CitationForm> form;  // the form of the citations it shows; none while all are hidden
};

bool is_list_item(const Content& c) {
  return content_is<ListItemElem>(c) || content_is<EnumItemElem>(c) || content_is<TermItemElem>(c);
}
bool is_list(const Content& c) { return content_is<ListElem>(c) || content_is<EnumElem>(c) || content_is<TermsElem>(c); }

// The item with its body (a term item: its term and description) under the local styles.
Content item_with_local_styles(const Content& wrapped) {
  const StyledElem* styled = content_to<StyledElem>(wrapped);
  if (!styled) return wrapped;
  Content item = styled->child;
  const Styles& local = styled->styles;
  if (content_is<ListItemElem>(item)) {
    auto& e = content_payload_mut<ListItemElem>(item);
    e.body = content_styled_with_list(e.body, local);
  } else if (content_is<EnumItemElem>(item)) {
    auto& e = content_payload_mut<EnumItemElem>(item);
    e.body = content_styled_with_list(e.body, local);
  } else if (content_is<TermItemElem>(item)) {
    auto& e = content_payload_mut<TermItemElem>(item);
    e.term = content_styled_with_list(e.term, local);
    e.description = content_styled_with_list(e.description, local);
  }
  return item;
}

template <class E>
Content pack_at(E elem, Span span) {
  Content c = pack(std::move(elem));
  c.set_span(span);
  return c;
}

PageElem page_of(Content body) {
  PageElem page;
  page.body = std::move(body);
  return page;
}

class Builder {
 public:
  // `base` is the chain the content is realized under.
  Builder(Engine& engine, RealizeArenas& arenas, bool root, const StyleChain& base)
      : engine_(engine), arenas_(arenas), base_links_(base.links()) {
    if (root) doc_.emplace();
  }

  // Feeds one piece of content in. Sequences, styled content and show-rule output are walked
  // with a stack of pending steps rather than by recursion, so content nested a hundred
  // thousand levels deep is realized on a small stack.
  SourceResult<void> accept(const Content& content, const StyleChain& styles) {
    // Each paragraph and page run is accepted again when its group ends, inside the accepting
    // of the item that ended it: the stacks are kept for the next time instead of grown anew.
    SpareStack spare(spare_stacks_);
    spare.stack.push_back(Step{Step::Accept, &content, &styles, nullptr});
    return run(spare.stack, content);
  }

  // Feeds the children [begin, end) of a sequence (or styled content's child) in, in turn.
  SourceResult<void> accept_children(const Content& parent, std::size_t begin, std::size_t end,
                                     const StyleChain& styles) {
    SpareStack spare(spare_stacks_);
    if (const SequenceElem* seq = content_to<SequenceElem>(parent)) {
      for (std::size_t i = end; i-- > begin;)
        spare.stack.push_back(Step{Step::Accept, &seq->children[i], &styles, nullptr});
    } else if (begin < end) {
      spare.stack.push_back(Step{Step::Accept, &content_to<StyledElem>(parent)->child, &styles, nullptr});
    }
    return run(spare.stack, parent);
  }

  // Styled content begins: its list is chained inside the current chain, and the builders its
  // list targets are interrupted. Gives the chain its content stands in.
  SourceResult<const StyleChain*> enter_styled(const StyledElem& styled, const StyleChain& styles) {
    const StyleChain& outer = arenas_.store(styles);
    const StyleChain& inner = chain_inside(styled, outer);
    ZARVO_TRY_VOID(realize_styled(styled.styles, nullptr, &outer, &inner));
    return &inner;
  }
  // The chain inside styled content entered before this builder began (in an earlier slice).
  const StyleChain* reenter_styled(const StyledElem& styled, const StyleChain& styles) {
    return &chain_inside(styled, arenas_.store(styles));
  }
  // Styled content ends: the builders its list targets are interrupted.
  SourceResult<void> leave_styled(const StyledElem& styled, const StyleChain& inner) {
    return realize_styled(styled.styles, &inner);
  }

  // The state a slice of the document begins in (see root_slices.h).
  void resume(SliceStart start) {
    doc_->keep_next = start.keep_next;
    doc_->clear_next = start.clear_next;
    pages_before_ = start.pages_before;
    page_runs_ = start.page_runs;
    flow_.items = std::move(start.flow);
  }
  // The pages made and the state where the slice ends. What the flow kept lives on with the
  // slice, beyond the content it came from, and so do the pages: their contents are kept in
  // the arenas.
  void finish_slice(RealizedSlice::Parts& out) {
    out.pages = doc_->pages.items();
    for (SpacingItem& page : out.pages) page.content = &arenas_.store(*page.content);
    out.end.keep_next = doc_->keep_next;
    out.end.clear_next = doc_->clear_next;
    out.end.pages_before = pages_before_ || !doc_->pages.empty();
    out.end.page_runs = page_runs_;
    out.end.flow = std::move(flow_.items);
    out.end.flow.relocate([this](SpacingItem& item) { item.content = &arenas_.store(*item.content); });
  }

  SourceResult<void> interrupt_page(const StyleChain* styles, bool last) {
    ZARVO_TRY_VOID(interrupt_par());
    if (!doc_) return {};
    if (!(doc_->keep_next && styles) && !flow_.items.has_strong_elements(last)) return {};
    SpacingFinished done = flow_.items.finish(arenas_, &lists_, base_links_);
    flow_.last_was_parbreak = false;
    // Each run gives a page at least: runs beyond the document's page bound are refused here,
    // before they are made and laid out.
    ZARVO_TRY_VOID(check_document_pages(engine_, ++page_runs_, done.span));
    Content flow = pack_at(FlowElem{std::move(done.children)}, done.span);
    const Content& page = arenas_.store(pack_at(page_of(std::move(flow)), done.span));
    const StyleChain* chain = &arenas_.store(done.trunk);
    if (chain->links() == 0) chain = styles ? styles : &arenas_.store(StyleChain{});
    return accept(page, *chain);
  }

  // A group's show output may hold content of the same kind again (a paragraph rule that gives
  // inline text, a list rule that gives list items), which gathers into a new group in turn:
  // it is finished again, and a rule that never stops doing so is an error at the group, never
  // content left behind in a builder.
  static constexpr std::size_t kMaxGroupingRounds = 512;
  static std::unexpected<DiagList> grouping_error(Span span) {
    return std::unexpected(hinted_error_at_span(
        span, HintedError{Str("maximum grouping depth exceeded"),
                          CowVec<Str>{Str("check whether the show rule gives content of the kind it shows")}}));
  }

  SourceResult<void> interrupt_par() {
    ZARVO_TRY_VOID(interrupt_list());
    for (std::size_t round = 0; !par_.empty(); ++round) {
      SpacingFinished done = par_.finish(arenas_, &lists_);
      if (round == kMaxGroupingRounds) return grouping_error(done.span);
      ParElem elem;
      elem.children = std::move(done.children);
      const Content& par = arenas_.store(pack_at(std::move(elem), done.span));
      ZARVO_TRY_VOID(accept(par, arenas_.store(done.trunk)));
    }
    return {};
  }

  SourceResult<void> interrupt_list() {
    ZARVO_TRY_VOID(interrupt_cites());
    for (std::size_t round = 0; !list_.items.empty(); ++round) {
      std::vector<Item> staged = std::exchange(list_.staged, {});
      const bool tight = std::exchange(list_.tight, true);
      const Content& first = *list_.items.items().front().content;
      SpacingFinished done = list_.items.finish(arenas_, &lists_);
      if (round == kMaxGroupingRounds) return grouping_error(done.span);
      CowVec<Content> items;
      items.reserve(done.children.size());
      for (const Content& child : done.children) items.push_back(item_with_local_styles(child));
      Content list = content_is<ListItemElem>(first)   ? pack_at(ListElem{tight, std::move(items)}, done.span)
                     : content_is<EnumItemElem>(first) ? pack_at(EnumElem{tight, std::move(items)}, done.span)
                                                       : pack_at(TermsElem{tight, std::move(items)}, done.span);
      ZARVO_TRY_VOID(accept(arenas_.store(std::move(list)), arenas_.store(done.trunk)));
      for (const Item& item : staged) ZARVO_TRY_VOID(accept(*item.content, *item.styles));
    }
    return {};
  }

  SourceResult<void> interrupt_cites() {
    for (std::size_t round = 0; !cites_.items.empty(); ++round) {
      std::vector<const Content*> items = std::exchange(cites_.items, {});
      std::vector<Item> staged = std::exchange(cites_.staged, {});
      const StyleChain* styles = std::exchange(cites_.styles, nullptr);
      cites_.form.reset();
      const Span span = items.front()->span();
      if (round == kMaxGroupingRounds) return grouping_error(span);
      CowVec<Content> children;
      for (const Content* c : items) children.push_back(*c);
      ZARVO_TRY_VOID(accept(arenas_.store(pack_at(CiteGroupElem{std::move(children)}, span)), *styles));
      for (const Item& item : staged) ZARVO_TRY_VOID(accept(*item.content, *item.styles));
    }
    return {};
  }

  Realized finish_flow() {
    SpacingFinished done = flow_.items.finish(arenas_, &lists_, base_links_);
    return Realized{pack_at(FlowElem{std::move(done.children)}, done.span), done.trunk};
  }

 private:
  struct Step {
    enum Kind : std::uint8_t { Accept, StyledAfter, ShowDone } kind;
    const Content* content;
    const StyleChain* styles;
    const Styles* local;
  };
  // A step stack taken from the spare ones and given back empty. Accepting nests a few levels
  // deep at most (an item, the paragraph it ends, the page run that ends): a few stacks are
  // kept, in the builder itself, and a deeper level takes a stack of its own.
  static constexpr std::size_t kSpareStacks = 4;
  struct SpareStacks {
    std::array<std::vector<Step>, kSpareStacks> stacks;
    std::size_t free = kSpareStacks;  // stacks[0, free) are free
  };
  struct SpareStack {
    explicit SpareStack(SpareStacks& spares) : spares(spares) {
      if (spares.free > 0) stack = std::move(spares.stacks[--spares.free]);
    }
    ~SpareStack() {
      if (spares.free == kSpareStacks) return;
      stack.clear();
      spares.stacks[spares.free++] = std::move(stack);
    }
    SpareStack(const SpareStack&) = delete;
    SpareStack& operator=(const SpareStack&) = delete;
    SpareStacks& spares;
    std::vector<Step> stack;
  };
  SpareStacks spare_stacks_;

  // Runs the steps on the stack and those they give, innermost first; `outer` is the content
  // they came from.
  SourceResult<void> run(std::vector<Step>& stack, const Content& outer) {
    const std::size_t depth_at_entry = engine_.show_depth;
    // Show rules may multiply their input without end in a few steps each: the compile's time
    // and memory limits are looked at as it goes (now and then, the clock costs).
    std::size_t steps = 0;
    // The content that was to be realized next, for an error of the limits (the whole document
    // has no place of its own).
    const auto next_place = [&](const Step* taken) {
      Span at = outer.span();
      if (at.is_detached() && taken && taken->content) at = taken->content->span();
      for (auto it = stack.rbegin(); it != stack.rend() && at.is_detached(); ++it)
        if (it->content) at = it->content->span();
      return at;
    };
    while (!stack.empty()) {
      if (++steps % 256 == 0 && deadline_passed(engine_)) {
        engine_.show_depth = depth_at_entry;
        return std::unexpected(layout_deadline_error(next_place(nullptr)));
      }
      Step step = stack.back();
      stack.pop_back();
      SourceResult<void> r = {};
      try {
        switch (step.kind) {
          case Step::Accept: r = accept_one(*step.content, *step.styles, stack); break;
          case Step::StyledAfter: r = realize_styled(*step.local, step.styles); break;
          case Step::ShowDone: --engine_.show_depth; break;
        }
      } catch (const std::bad_alloc&) {
        // The compile's memory spent while show rules multiplied the content: said there.
        if (CompileBudget* budget = current_compile_budget()) budget->memory().mark_spent();
        r = std::unexpected(compile_memory_error(next_place(&step)));
      }
      if (!r) {
        engine_.show_depth = depth_at_entry;
        return r;
      }
    }
    return {};
  }

  SourceResult<void> accept_one(const Content& input, const StyleChain& styles, std::vector<Step>& stack) {
    const Content* content = &input;
    KindFacts facts = kind_of(*content);
    // 1. Math outside an equation is wrapped in an inline one.
    if (facts.math && !content_is<EquationElem>(*content)) {
      content = &arenas_.store(pack_at(EquationElem{Settable<bool>(false), *content, {}, {}, {}}, content->span()));
      facts = kind_of(*content);
    }
    // 2. Show rules; their output is realized in the same place. Sequences and styled content
    // are structure no selector names: unless labelled they need no verdict, which keeps deep
    // chains from being walked once per level. Nor does an unlabelled element of a plain kind
    // under a chain without show rules (most words and spaces of a book), nor one prepared
    // already (an equation back from its preparation) whose kind has no show of its own.
    const bool unlabelled = !content->record()->label;
    const bool structural = (content_is<SequenceElem>(*content) || content_is<StyledElem>(*content)) && unlabelled;
    std::optional<Content> shown;
    if (!structural) {
      const ChainRules rules = rules_of(styles);
      const bool untouched = rules == ChainRules::None && ((unlabelled && facts.plain) ||
                                                           (!facts.shows && content_lifecycle_bit(*content, 0)));
      if (!untouched) {
        ZARVO_TRY(out, process_show_rules(engine_, arenas_, *content, styles, rules));
        shown = std::move(out);
      }
    }
    if (shown) {
      if (engine_.show_depth + 1 > kMaxShowRuleDepth) {
        return std::unexpected(hinted_error_at_span(
            content->span(), HintedError{Str("maximum show rule depth exceeded"),
                                         CowVec<Str>{Str("check whether the show rule matches its own output")}}));
      }
      ++engine_.show_depth;
      stack.push_back(Step{Step::ShowDone, nullptr, nullptr, nullptr});
      stack.push_back(Step{Step::Accept, &arenas_.store(std::move(*shown)), &styles, nullptr});
      return {};
    }
    // 3. Styled content: its list chained inside the current chain.
    if (const StyledElem* styled = content_to<StyledElem>(*content)) {
      ZARVO_TRY(inner, enter_styled(*styled, styles));
      stack.push_back(Step{Step::StyledAfter, nullptr, inner, &styled->styles});
      stack.push_back(Step{Step::Accept, &styled->child, inner, nullptr});
      return {};
    }
    // 4. Sequences, child by child.
    if (const SequenceElem* seq = content_to<SequenceElem>(*content)) {
      for (std::size_t i = seq->children.size(); i-- > 0;) {
        stack.push_back(Step{Step::Accept, &seq->children[i], &styles, nullptr});
      }
      return {};
    }
    return place(*content, styles);
  }

  // Steps 5 to 11: the builders, innermost first.
  SourceResult<void> place(const Content& content, const StyleChain& styles) {
    // 5. Citation groups. A citation of another form than the group's (a prose one after normal
    // ones) is no part of it: each is formatted in its own form and stays in its place, with the
    // space between them. A hidden citation goes with any group.
    if (const CiteElem* cite = content_to<CiteElem>(content)) {
      const std::optional<CitationForm> form = cite::form.get(*cite, styles);
      if (!cites_.items.empty() && form && cites_.form && *form != *cites_.form) ZARVO_TRY_VOID(interrupt_cites());
      if (cites_.items.empty()) cites_.styles = &styles;
      std::erase_if(cites_.staged, [](const Item& i) { return content_is<SpaceElem>(*i.content); });
      cites_.items.push_back(&content);
      if (form) cites_.form = form;
      return {};
    }
    if (!cites_.items.empty() && (content_is<SpaceElem>(content) || content_is<MetaElem>(content))) {
      cites_.staged.push_back(Item{&content, &styles});
      return {};
    }
    // 6. (Most items meet no group: the calls are spared.)
    if (!cites_.items.empty()) ZARVO_TRY_VOID(interrupt_cites());
    // 7. Lists, then paragraphs. (Without a list to end, the item was no list item: the
    // second question would be the first again.)
    if (list_accept(content, styles)) return {};
    if (!list_.items.empty()) {
      ZARVO_TRY_VOID(interrupt_list());
      if (list_accept(content, styles)) return {};
    }
    if (par_accept(content, styles)) return {};
    // 8. The flow.
    ZARVO_TRY_VOID(interrupt_par());
    if (flow_accept(content, styles)) return {};
    // 9. A page break that is not weak keeps the page before it even when empty.
    const PagebreakElem* pb = content_to<PagebreakElem>(content);
    const bool keep = pb && !pagebreak::weak.get(*pb, styles);
    ZARVO_TRY_VOID(interrupt_page(keep ? &styles : nullptr, false));
    // 10. Pages.
    if (doc_ && doc_accept(content, styles)) return {};
    // 11. Nothing takes it.
    if (pb) return error_at(content.span(), "pagebreaks are not allowed inside of containers");
    return error_at(content.span(), std::string(content_element_name(content)) + " is not allowed here");
  }

  bool list_accept(const Content& content, const StyleChain& styles) {
    if (!list_.items.empty() && (content_is<SpaceElem>(content) || content_is<ParbreakElem>(content))) {
      list_.staged.push_back(Item{&content, &styles});
      return true;
    }
    if (!is_list_item(content)) return false;
    if (!list_.items.empty() && list_.items.items().front().content->ops()->type_id != content.ops()->type_id) {
      return false;
    }
    list_.items.push(content, styles);
    for (const Item& staged : list_.staged) {
      if (content_is<ParbreakElem>(*staged.content)) list_.tight = false;
    }
    list_.staged.clear();
    return true;
  }

  bool par_accept(const Content& content, const StyleChain& styles) {
    if (content_is<MetaElem>(content)) {
      for (const SpacingItem& item : par_.items()) {
        if (!item.behaviour.is_weak() && item.behaviour.kind != SpacingBehaviour::Kind::Invisible) {
          par_.push(content, styles);
          return true;
        }
      }
      return false;
    }
    const EquationElem* eq = content_to<EquationElem>(content);
    if (content_is<SpaceElem>(content) || content_is<TextElem>(content) || content_is<HElem>(content) ||
        content_is<LinebreakElem>(content) || content_is<SmartquoteElem>(content) || content_is<BoxElem>(content) ||
        (eq && !equation::block.get(*eq, styles))) {
      par_.push(content, styles);
      return true;
    }
    return false;
  }

  bool flow_accept(const Content& content, const StyleChain& styles) {
    if (content_is<ParbreakElem>(content)) {
      flow_.last_was_parbreak = true;
      return true;
    }
    const bool last_was_parbreak = std::exchange(flow_.last_was_parbreak, false);
    if (content_is<VElem>(content) || content_is<ColbreakElem>(content) || content_is<MetaElem>(content) ||
        content_is<PlaceElem>(content)) {
      flow_.items.push(content, styles);
      return true;
    }
    if (!content_is<ParElem>(content) && !content_can(content, kFrameLayoutCapability) &&
        !content_can(content, kRegionsLayoutCapability)) {
      return false;
    }
    // A tight list right after a paragraph sits at the paragraph's line spacing.
    if (is_list(content) && !last_was_parbreak && list_tight(content, styles)) {
      const Length leading = par::leading.get(styles);
      flow_.items.push(arenas_.store(pack_v(Rel{Ratio{}, leading}, 2)), styles);
    }
    const BlockElem* block_elem = content_to<BlockElem>(content);
    if (block_elem) {
      const BlockSpacing above = block::above.get(*block_elem, styles);
      const BlockSpacing below = block::below.get(*block_elem, styles);
      flow_.items.push(arenas_.store(pack_v(above.amount, above.weakness)), styles);
      flow_.items.push(content, styles);
      flow_.items.push(arenas_.store(pack_v(below.amount, below.weakness)), styles);
      return true;
    }
    // Every other block-level item takes the block spacing of its chain; items under one chain
    // (the paragraphs of a chapter) share one lookup and one pair of spacing elements, and so do
    // chains that differ only in links without block spacing (each equation's own styles).
    auto known = block_spacing_.find(ChainKey{styles.head, styles.len, styles.tail});
    if (known == block_spacing_.end()) {
      const StyleChain* spaced = &styles;
      while (spaced->tail && !link_has_block_spacing(*spaced)) spaced = spaced->tail;
      bool fresh = false;
      std::tie(known, fresh) = block_spacing_.try_emplace(ChainKey{spaced->head, spaced->len, spaced->tail});
      if (fresh) {
        const BlockSpacing above = block::above.get(*spaced);
        const BlockSpacing below = block::below.get(*spaced);
        known->second = {&arenas_.store(pack_v(above.amount, above.weakness)),
                         &arenas_.store(pack_v(below.amount, below.weakness))};
      }
    }
    flow_.items.push(*known->second.first, styles);
    flow_.items.push(content, styles);
    flow_.items.push(*known->second.second, styles);
    return true;
  }

  // Whether the link sets the spacing above or below blocks: a chain's block spacing is the
  // same as its outer chain's without such a link.
  static bool link_has_block_spacing(const StyleChain& link) noexcept {
    for (std::size_t i = 0; i < link.len; ++i) {
      const auto* p = std::get_if<Property>(&link.head[i].style);
      if (p && p->element == block::above.element && (p->field == block::above.id || p->field == block::below.id)) {
        return true;
      }
    }
    return false;
  }

  static bool list_tight(const Content& content, const StyleChain& styles) {
    if (const auto* l = content_to<ListElem>(content)) return list::tight.get(*l, styles);
    if (const auto* l = content_to<EnumElem>(content)) return enum_list::tight.get(*l, styles);
    if (const auto* l = content_to<TermsElem>(content)) return terms::tight.get(*l, styles);
    return false;
  }

  bool doc_accept(const Content& content, const StyleChain& styles) {
    if (const PagebreakElem* pb = content_to<PagebreakElem>(content)) {
      doc_->keep_next = !pagebreak::weak.get(*pb, styles);
      doc_->clear_next = pagebreak::to.get(*pb, styles);
      return true;
    }
    if (!content_is<PageElem>(content)) return false;
    const Content* page = &content;
    if (std::optional<Parity> parity = std::exchange(doc_->clear_next, std::nullopt)) {
      Content copy = content;
      content_payload_mut<PageElem>(copy).clear_to = std::optional<Parity>(*parity);
      page = &arenas_.store(std::move(copy));
    }
    doc_->pages.push(*page, styles);
    doc_->keep_next = false;
    return true;
  }

  // The builders that a style change interrupts, before (outer none) and after its content.
  // Before it, `next` is the chain its content will stand in, `before` the chain around it.
  SourceResult<void> realize_styled(const Styles& local, const StyleChain* outer, const StyleChain* before = nullptr,
                                    const StyleChain* next = nullptr) {
    const unsigned targeted = targeted_kinds(local);
    if (!targeted) return {};
    if (auto found = (targeted & kDocumentKind) ? styles_interruption(local, DocumentElem::kElem) : std::nullopt;
        found && *found) {
      if (!doc_) return error_at(**found, "document set rules are not allowed inside of containers");
      if (!outer && (pages_before_ || !doc_->pages.empty() || !flow_.items.empty() || !par_.empty() ||
                     !list_.items.empty() || !cites_.items.empty())) {
        return error_at(**found, "document set rules must appear before any content");
      }
      return {};
    }
    if (auto found = (targeted & kPageKind) ? styles_interruption(local, PageElem::kElem) : std::nullopt;
        found && *found) {
      if (!doc_) return error_at(**found, "page configuration is not allowed inside of containers");
      ZARVO_TRY_VOID(interrupt_page(outer, false));
      // What the flow still holds starts no page of its own (tags such as counter updates, weak
      // spacing): it opens the next page run, so it takes that run's styles and the new page
      // settings are not lost to the chain the tags came in.
      if (!outer && before && next) flow_.items.rebase(*before, *next, arenas_);
      return {};
    }
    if (targeted & kParKinds) return interrupt_par();
    if (targeted & kListKinds) return interrupt_list();
    return {};
  }

  // The kinds whose builders a style change interrupts, as bits: those that an entry of the
  // list targets (a property of the kind, or a rule with the kind's selector). Most lists
  // target none (an equation's own styles and data, a text setting): one walk answers for all.
  static constexpr unsigned kDocumentKind = 1, kPageKind = 2, kParKinds = 4, kListKinds = 8;
  static unsigned targeted_kinds(const Styles& local) noexcept {
    const auto kind = [](const ElementDescriptor* e) -> unsigned {
      if (e == &DocumentElem::kElem) return kDocumentKind;
      if (e == &PageElem::kElem) return kPageKind;
      if (e == &ParElem::kElem || e == &AlignElem::kElem) return kParKinds;
      if (e == &ListElem::kElem || e == &EnumElem::kElem || e == &TermsElem::kElem) return kListKinds;
      return 0;
    };
    unsigned targeted = 0;
    for (const StyleEntry& entry : local.entries()) {
      if (const auto* p = std::get_if<Property>(&entry.style)) {
        targeted |= kind(p->element);
      } else if (const auto* r = std::get_if<Recipe>(&entry.style); r && r->selector) {
        if (const auto* sel = std::get_if<Selector::Elem>(&r->selector->repr())) targeted |= kind(sel->element);
      }
    }
    return targeted;
  }

  // The chain inside styled content, under `outer` (kept in the arenas). A document's slices
  // live on beyond the content they came from, and their chains borrow the content's lists:
  // a root builder keeps the lists as well.
  const StyleChain& chain_inside(const StyledElem& styled, const StyleChain& outer) {
    const Styles& list = doc_ ? arenas_.store(styled.styles) : styled.styles;
    lists_.add(list);
    return arenas_.store(outer.chain(list));
  }

  Engine& engine_;
  RealizeArenas& arenas_;
  std::size_t base_links_;
  std::uint64_t page_runs_ = 0;
  bool pages_before_ = false;  // pages made before a slice's builder began
  std::optional<DocBuilder> doc_;
  FlowBuilder flow_;
  SpacingBuilder par_;
  ListBuilder list_;
  CiteGroupBuilder cites_;
  // The lists of the styled content met: the content lives as long as the realization.
  LinkLists lists_;
  // The spacing elements above and below items, by the chain they are realized under. Chains
  // live in the arenas and never change while realization runs, so the answer stays valid.
  // A chain is known by its innermost link: the entries it borrows and the outer link.
  struct ChainKey {
    const StyleEntry* head;
    std::size_t len;
    const StyleChain* tail;
    bool operator==(const ChainKey&) const = default;
  };
  struct ChainKeyHash {
    std::size_t operator()(const ChainKey& k) const noexcept {
      return std::hash<const void*>()(k.head) ^ (std::hash<const void*>()(k.tail) * 31) ^ k.len;
    }
  };
  std::unordered_map<ChainKey, std::pair<const Content*, const Content*>, ChainKeyHash> block_spacing_;
  // What realization asks of an element's kind: whether it is math (wrapped in an equation
  // outside one), whether it shows itself, and whether it is plain: no show routine of its own,
  // no built-in show-set styles, no location, no synthesized fields. An unlabelled element of a
  // plain kind under no show rule is left as it is, and so is a prepared one of a kind that
  // shows nothing itself. The kinds' capabilities are all installed before realization begins,
  // so an answer holds for the whole realization.
  struct KindFacts {
    bool math = false;
    bool plain = false;
    bool shows = false;  // a show routine of its own
  };
  struct KindSlot {
    const ElementDescriptor* kind = nullptr;
    KindFacts facts;
  };
  // Whether a chain holds show rules (most hold none, and then no element under them is matched
  // against a rule).
  struct RulesSlot {
    ChainKey key{nullptr, 0, nullptr};
    ChainRules rules = ChainRules::None;  // right for the empty chain the key starts as
  };
  // Both are asked for every item: tables with one slot per hash keep the last answers, and a
  // key that meets another's slot is answered afresh (the answers are cheap to find, only not
  // once per item).
  std::array<KindSlot, 64> kinds_{};  // indexed by six bits
  static constexpr std::size_t kKindProbes = 8;
  std::array<RulesSlot, 256> chain_rules_{};

  KindFacts kind_of(const Content& content) {
    if (!content) return {};
    const ElementDescriptor* kind = &content_element(content);
    // Descriptors lie apart by their size, a multiple of a power of two: the address is mixed
    // before its top bits pick the first slot. Kinds that meet in a slot take the next ones (a
    // document uses a few dozen kinds, and two met in turn would each evict the other).
    const std::uint64_t mixed = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(kind)) * 0x9E3779B97F4A7C15ull;
    std::size_t i = static_cast<std::size_t>(mixed >> 58);
    for (std::size_t probe = 0; probe < kKindProbes; ++probe, i = (i + 1) % kinds_.size()) {
      if (kinds_[i].kind == kind) return kinds_[i].facts;
      if (!kinds_[i].kind) break;
    }
    KindSlot& slot = kinds_[i];
    slot.kind = kind;
    slot.facts.math = content_can(content, kMathLayoutCapability);
    slot.facts.shows = content_capability<ShowCapability>(content) != nullptr;
    slot.facts.plain =
        !slot.facts.shows && !content_capability<ShowStylesCapability>(content) &&
        !content_capability<LocatableCapability>(content) && !content_capability<SynthesizeCapability>(content);
    return slot.facts;
  }

  RulesSlot& rules_slot(const ChainKey& key) {
    return chain_rules_[(ChainKeyHash{}(key) >> 4) % chain_rules_.size()];
  }
  ChainRules rules_of(const StyleChain& styles) {
    const ChainKey key{styles.head, styles.len, styles.tail};
    RulesSlot& slot = rules_slot(key);
    if (slot.key == key) return slot.rules;
    // Outwards from the innermost link, up to one whose chain is known (the chain a styled
    // item stands in is the one around it, known, plus a link of its own).
    ChainRules rules = ChainRules::None;
    for (const StyleChain* link = &styles; link; link = link->tail) {
      if (link != &styles) {
        const ChainKey outer{link->head, link->len, link->tail};
        if (const RulesSlot& known = rules_slot(outer); known.key == outer) {
          rules = known.rules;
          break;
        }
      }
      if (link_has_rules(*link)) {
        rules = ChainRules::Unknown;
        break;
      }
    }
    slot.key = key;
    slot.rules = rules;
    return rules;
  }
  static bool link_has_rules(const StyleChain& link) noexcept {
    for (std::size_t i = 0; i < link.len; ++i) {
      const Style& style = link.head[i].style;
      if (std::holds_alternative<Recipe>(style) || std::holds_alternative<Revocation>(style)) return true;
    }
    return false;
  }
};

void ensure_interim_shows() {
  static std::once_flag once;
  std::call_once(once, &install_interim_shows);
}

}  // namespace

SourceResult<void> realize_slice_steps(Engine& engine, RealizedSlice::Parts& out, const RootPlan& plan,
                                       std::size_t slice, SliceStart start, const StyleChain& root) {
  ensure_interim_shows();
  RealizeArenas& arenas = out.arenas;
  Builder builder(engine, arenas, true, root);
  builder.resume(std::move(start));
  // The chains of the slice live in its arenas, the root chain's links as well (the caller's
  // go when it returns).
  std::vector<const StyleChain*> links;
  for (const StyleChain* link = &root; link; link = link->tail) links.push_back(link);
  const StyleChain* chain = nullptr;
  for (auto it = links.rbegin(); it != links.rend(); ++it)
    chain = &arenas.store(StyleChain{(*it)->head, (*it)->len, chain});
  std::vector<const StyleChain*> chains{chain};
  for (const StyledElem* open : plan.open_at(slice))
    chains.push_back(builder.reenter_styled(*open, *chains.back()));
  for (const RootStep& step : plan.steps_of(slice)) {
    switch (step.kind) {
      case RootStep::Kind::Children:
        ZARVO_TRY_VOID(builder.accept_children(*step.node, step.begin, step.end, *chains.back()));
        break;
      case RootStep::Kind::Enter: {
        ZARVO_TRY(inner, builder.enter_styled(*content_to<StyledElem>(*step.node), *chains.back()));
        chains.push_back(inner);
        break;
      }
      case RootStep::Kind::Leave:
        ZARVO_TRY_VOID(builder.leave_styled(*content_to<StyledElem>(*step.node), *chains.back()));
        chains.pop_back();
        break;
      case RootStep::Kind::Whole:
        ZARVO_TRY_VOID(builder.accept(*step.node, *chains.back()));
        break;
    }
  }
  if (slice + 1 == plan.slices.size()) ZARVO_TRY_VOID(builder.interrupt_page(chains.front(), true));
  builder.finish_slice(out);
  return {};
}

SourceResult<Realized> realize_block(Engine& engine, RealizeArenas& arenas, const Content& content,
                                     const StyleChain& styles) {
  ensure_interim_shows();
  if (content_can(content, kRegionsLayoutCapability) && !show_rule_verdict(engine, content, styles)) {
    return Realized{content, styles};
  }
  const Content& kept = arenas.store(content);
  Builder builder(engine, arenas, false, styles);
  ZARVO_TRY_VOID(builder.accept(kept, styles));
  ZARVO_TRY_VOID(builder.interrupt_par());
  return builder.finish_flow();
}

}  // namespace zarvo
