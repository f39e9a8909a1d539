#include "root_plan.h"

#include <variant>

#include "zarvo/foundations/elements/sequence.h"
#include "zarvo/foundations/selector.h"
#include "zarvo/layout/elements/layout_elems.h"

namespace zarvo {

namespace {

// A slice holds this many items at least (its pieces of content, counted as the plan walks
// them): each costs a builder, an entry of the cache and a few arenas, which a book's chapters
// carry easily but a document of a page break every few words would not. Page breaks closer
// together are no cuts.
constexpr std::size_t kMinSliceItems = 256;
// A slice begins with the chain of the styled content open there made again: page breaks
// inside more styled content than this are no cuts, so that deep nesting costs no chain per
// slice that is as long as the nesting.
constexpr std::size_t kMaxOpenStyled = 64;

// What the builder walks through itself, step by step: sequences and styled content that no
// selector names (an element, or labelled content, goes through show rules as one piece).
bool structural(const Content& c) {
  return (content_is<SequenceElem>(c) || content_is<StyledElem>(c)) && !c.record()->label;
}

std::size_t child_count(const Content& c) {
  if (const SequenceElem* seq = content_to<SequenceElem>(c)) return seq->children.size();
  return 1;  // styled content
}

const Content& child_at(const Content& c, std::size_t i) {
  if (const SequenceElem* seq = content_to<SequenceElem>(c)) return seq->children[i];
  return content_to<StyledElem>(c)->child;
}

// Whether a rule with this selector may match a page break that has no label: one that names
// the page break's kind, or one whose reach is not plain to see.
bool may_match_page_break(const Selector& selector) {
  const Selector::Repr& repr = selector.repr();
  if (const auto* elem = std::get_if<Selector::Elem>(&repr)) return elem->element == &PagebreakElem::kElem;
  // A page break has no location (it is not located) and no label, and it is no text.
  if (std::holds_alternative<Location>(repr) || std::holds_alternative<Label>(repr) ||
      std::holds_alternative<Selector::Regex>(repr)) {
    return false;
  }
  if (const auto* any = std::get_if<Selector::Or>(&repr)) {
    for (const Selector& member : *any->members)
      if (may_match_page_break(member)) return true;
    return false;
  }
  if (const auto* all = std::get_if<Selector::And>(&repr)) {
    for (const Selector& member : *all->members)
      if (!may_match_page_break(member)) return false;
    return true;
  }
  if (const auto* before = std::get_if<Selector::Before>(&repr)) return may_match_page_break(*before->selector);
  if (const auto* after = std::get_if<Selector::After>(&repr)) return may_match_page_break(*after->selector);
  return true;  // a capability
}

// Whether a list holds a show rule that may change a page break (a rule without a selector
// matches no element).
bool may_change_page_breaks(std::span<const StyleEntry> entries) {
  for (const StyleEntry& entry : entries) {
    const auto* recipe = std::get_if<Recipe>(&entry.style);
    if (recipe && recipe->selector && may_match_page_break(*recipe->selector)) return true;
  }
  return false;
}

}  // namespace

std::span<const RootStep> RootPlan::steps_of(std::size_t slice) const {
  const std::size_t begin = slice == 0 ? 0 : slices[slice - 1].steps_end;
  return std::span<const RootStep>(steps).subspan(begin, slices[slice].steps_end - begin);
}

std::vector<const StyledElem*> RootPlan::open_at(std::size_t slice) const {
  std::vector<const StyledElem*> open;
  for (std::size_t s = slices[slice].open; s != kNone; s = outer[s]) open.push_back(styled[s]);
  return {open.rbegin(), open.rend()};
}

std::vector<ListHead> RootPlan::heads_of(std::size_t slice, const StyleChain& root) const {
  std::vector<ListHead> heads;
  const auto add = [&heads](const StyleEntry* head, std::size_t len) {
    if (len > 0) heads.push_back(ListHead{head, len});
  };
  for (const StyleChain* link = &root; link; link = link->tail) add(link->head, link->len);
  for (std::size_t s = slices[slice].open; s != kNone; s = outer[s]) {
    add(styled[s]->styles.entries().data(), styled[s]->styles.size());
  }
  const std::size_t begin = slice == 0 ? 0 : slices[slice - 1].styled_end;
  for (std::size_t s = begin; s < slices[slice].styled_end; ++s) {
    add(styled[s]->styles.entries().data(), styled[s]->styles.size());
  }
  return heads;
}

RootPlan plan_root(const Content& root, const StyleChain& styles) {
  RootPlan plan;
  plan.slices.emplace_back();
  if (!structural(root)) {
    plan.steps.push_back(RootStep{RootStep::Kind::Whole, &root});
    plan.slices.back().steps_end = 1;
    return plan;
  }
  // A walk with a stack of its own (content may nest a hundred thousand levels deep). Each
  // node's children not yet given to a step form its pending range; a child with a cut inside
  // ends the range before it, and a child without one is taken back into it, its steps undone.
  // Pieces are counted as they are looked at, descendants included.
  struct Frame {
    const Content* node;
    std::size_t next = 0;          // the child to look at
    std::size_t pending = 0;       // the first child of the pending range
    std::size_t pending_seen = 0;  // the pieces looked at before it
    std::size_t entered = 0;       // the pieces looked at before the node's own
    std::size_t mark = 0;          // the steps before the node (and its parent's range before it)
    std::size_t styled = RootPlan::kNone;
    bool changes_breaks = false;
    bool cut = false;
  };
  std::vector<Frame> frames;
  std::size_t open = RootPlan::kNone;  // the innermost styled content entered
  std::size_t open_count = 0;
  std::size_t changing = 0;  // open lists (and links of the root chain) with a rule that may change page breaks
  for (const StyleChain* link = &styles; link; link = link->tail) {
    changing += may_change_page_breaks(std::span<const StyleEntry>(link->head, link->len)) ? 1 : 0;
  }
  std::size_t seen = 0;
  std::size_t seen_at_cut = 0;
  const auto enter = [&](const Content& node, std::size_t mark) {
    Frame frame{&node};
    frame.mark = mark;
    frame.entered = frame.pending_seen = seen;
    if (const StyledElem* styled = content_to<StyledElem>(node)) {
      plan.styled.push_back(styled);
      plan.outer.push_back(open);
      frame.styled = open = plan.styled.size() - 1;
      ++open_count;
      frame.changes_breaks = may_change_page_breaks(styled->styles.entries());
      changing += frame.changes_breaks ? 1 : 0;
      plan.steps.push_back(RootStep{RootStep::Kind::Enter, &node});
    }
    frames.push_back(frame);
  };
  // The pending range up to `end` as a step; `end_seen` pieces are looked at up to there.
  const auto flush = [&plan](const Frame& frame, std::size_t end, std::size_t end_seen) {
    if (end > frame.pending) {
      plan.steps.push_back(
          RootStep{RootStep::Kind::Children, frame.node, frame.pending, end, end_seen - frame.pending_seen});
    }
  };
  enter(root, 0);
  while (!frames.empty()) {
    Frame& frame = frames.back();
    if (frame.next < child_count(*frame.node)) {
      const Content& child = child_at(*frame.node, frame.next);
      const std::size_t before = seen++;
      if (structural(child)) {
        const std::size_t mark = plan.steps.size();
        flush(frame, frame.next, before);
        enter(child, mark);  // (invalidates `frame`)
        continue;
      }
      ++frame.next;
      if (content_is<PagebreakElem>(child) && !child.record()->label && changing == 0 &&
          open_count <= kMaxOpenStyled && seen - seen_at_cut >= kMinSliceItems) {
        flush(frame, frame.next, seen);
        frame.pending = frame.next;
        frame.pending_seen = seen_at_cut = seen;
        frame.cut = true;
        plan.slices.back().steps_end = plan.steps.size();
        plan.slices.back().styled_end = plan.styled.size();
        plan.slices.push_back(RootPlan::Slice{0, 0, open});
      }
      continue;
    }
    // The node ends: without a cut inside it is a piece of its parent's pending range.
    const Frame done = frame;
    frames.pop_back();
    const bool is_root = frames.empty();
    const bool kept = done.cut || is_root;
    if (kept) {
      flush(done, done.next, seen);
      for (std::size_t i = done.mark; i < plan.steps.size(); ++i) {
        if (plan.steps[i].node == done.node) plan.steps[i].node_items = seen - done.entered;
      }
    }
    if (done.styled != RootPlan::kNone) {
      if (kept) plan.steps.push_back(RootStep{RootStep::Kind::Leave, done.node});
      open = plan.outer[done.styled];
      --open_count;
      changing -= done.changes_breaks ? 1 : 0;
    }
    if (is_root) break;
    Frame& parent = frames.back();
    if (done.cut) {
      parent.cut = true;
      parent.pending = parent.next + 1;
      parent.pending_seen = seen;
    } else {
      plan.steps.resize(done.mark);
    }
    ++parent.next;
  }
  plan.slices.back().steps_end = plan.steps.size();
  plan.slices.back().styled_end = plan.styled.size();
  return plan;
}

}  // namespace zarvo
