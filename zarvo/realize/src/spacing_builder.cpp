#include "zarvo/realize/spacing_builder.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include "zarvo/foundations/elements/meta.h"
#include "zarvo/realize/realize.h"

namespace zarvo {

namespace {

using Kind = SpacingBehaviour::Kind;

// Links without entries take no part in comparing and counting chains.
const StyleChain* skip_empty(const StyleChain* chain) {
  while (chain && chain->len == 0) chain = chain->tail;
  return chain;
}

// Chains are the same when their innermost links borrow the same list and their outer chains
// are the same.
bool same_chain(const StyleChain* a, const StyleChain* b) {
  a = skip_empty(a);
  b = skip_empty(b);
  while (a != b) {
    if (!a || !b || a->head != b->head || a->len != b->len) return false;
    a = skip_empty(a->tail);
    b = skip_empty(b->tail);
  }
  return true;
}

const StyleChain* drop_links(const StyleChain* chain, std::size_t n) {
  chain = skip_empty(chain);
  while (n-- > 0 && chain) chain = skip_empty(chain->tail);
  return chain;
}

std::size_t link_count(const StyleChain* chain) {
  std::size_t n = 0;
  for (; chain; chain = chain->tail) n += chain->len > 0 ? 1 : 0;
  return n;
}

// The styles of the chain's innermost links beyond the `shared` outer ones.
Styles own_styles(const StyleChain& chain, std::size_t shared, const LinkLists* lists) {
  if (lists && link_count(&chain) == shared + 1) {
    if (const Styles* whole = lists->whole_list_of(*skip_empty(&chain))) return *whole;
  }
  return style_chain_suffix(chain, shared);
}

}  // namespace

std::size_t LinkLists::slot_of(const StyleEntry* head) const noexcept {
  const std::uint64_t mixed = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(head)) * 0x9E3779B97F4A7C15ull;
  std::size_t i = static_cast<std::size_t>(mixed >> 32) & (slots_.size() - 1);
  while (slots_[i].head && slots_[i].head != head) i = (i + 1) & (slots_.size() - 1);
  return i;
}

void LinkLists::add(const Styles& list) {
  if (list.empty()) return;
  if (2 * (taken_ + 1) > slots_.size()) {
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(std::max<std::size_t>(64, 2 * slots_.size())));
    for (const Slot& slot : old) {
      if (slot.head) slots_[slot_of(slot.head)] = slot;
    }
  }
  Slot& slot = slots_[slot_of(list.entries().data())];
  if (slot.head) return;
  slot = Slot{list.entries().data(), &list};
  ++taken_;
}

const Styles* LinkLists::whole_list_of(const StyleChain& link) const noexcept {
  if (slots_.empty() || !link.head) return nullptr;
  const Slot& slot = slots_[slot_of(link.head)];
  return slot.head && slot.list->size() == link.len ? slot.list : nullptr;
}

std::size_t SpacingBuilder::last_weak() const {
  for (std::size_t i = items_.size(); i-- > 0;) {
    if (items_[i].behaviour.is_weak()) return i;
  }
  std::fputs("zarvo: a spacing builder lost its weak item\n", stderr);
  std::abort();
}

void SpacingBuilder::push(const Content& content, const StyleChain& styles) {
  const SpacingBehaviour b = spacing_behaviour(content);
  switch (b.kind) {
    case Kind::Weak:
      if (last_.kind == Kind::Weak) {
        if (b.level > last_.level) return;
        const std::size_t i = last_weak();
        if (b.level == last_.level && !spacing_larger(content, *items_[i].content, *items_[i].styles, styles)) return;
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
      } else if (last_.kind == Kind::Destructive) {
        return;
      }
      items_.push_back({&content, &styles, b});
      last_ = b;
      return;
    case Kind::Supportive:
      items_.push_back({&content, &styles, b});
      last_ = b;
      return;
    case Kind::Destructive:
      if (last_.kind == Kind::Weak) items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(last_weak()));
      items_.push_back({&content, &styles, b});
      last_ = b;
      return;
    case Kind::Ignorant:
    case Kind::Invisible:
      items_.push_back({&content, &styles, b});
      return;
  }
}

bool SpacingBuilder::has_strong_elements(bool last) const noexcept {
  for (const SpacingItem& item : items_) {
    if (item.behaviour.is_weak()) continue;
    if (item.behaviour.kind == Kind::Invisible && !last) continue;
    return true;
  }
  return false;
}

void SpacingBuilder::rebase(const StyleChain& from, const StyleChain& to, RealizeArenas& arenas) {
  for (SpacingItem& item : items_) {
    // The number of links the item's chain shares with `from`.
    const StyleChain* mine = item.styles;
    const StyleChain* theirs = &from;
    std::size_t mine_links = link_count(mine);
    const std::size_t their_links = link_count(theirs);
    if (mine_links > their_links) {
      mine = drop_links(mine, mine_links - their_links);
      mine_links = their_links;
    } else {
      theirs = drop_links(theirs, their_links - mine_links);
    }
    mine = skip_empty(mine);
    theirs = skip_empty(theirs);
    while (mine && !same_chain(mine, theirs)) {
      mine = skip_empty(mine->tail);
      theirs = skip_empty(theirs ? theirs->tail : nullptr);
      --mine_links;
    }
    Styles local = style_chain_suffix(*item.styles, mine_links);
    item.styles = local.empty() ? &to : &arenas.store(to.chain(arenas.store(std::move(local))));
  }
}

SpacingFinished SpacingBuilder::finish(RealizeArenas& arenas, const LinkLists* lists,
                                       std::optional<std::size_t> marker_base) {
  // 1. Trailing weak spacing goes.
  if (last_.kind == Kind::Weak) items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(last_weak()));
  SpacingFinished out;
  out.span = Span::detached();
  for (const SpacingItem& item : items_) {
    if (!item.content->span().is_detached()) {
      out.span = item.content->span();
      break;
    }
  }
  if (items_.empty()) return out;

  // 3. The trunk: the longest outer part every chain shares.
  const StyleChain* trunk = items_[0].styles;
  std::size_t trunk_links = link_count(trunk);
  for (std::size_t k = 1; k < items_.size(); ++k) {
    // An item under the chain of the one before (the words of a paragraph) leaves the trunk.
    if (items_[k].styles == items_[k - 1].styles) continue;
    const StyleChain* other = items_[k].styles;
    std::size_t other_links = link_count(other);
    if (trunk_links > other_links) {
      trunk = drop_links(trunk, trunk_links - other_links);
      trunk_links = other_links;
    } else if (other_links > trunk_links) {
      other = drop_links(other, other_links - trunk_links);
    }
    trunk = skip_empty(trunk);
    other = skip_empty(other);
    while (trunk && !same_chain(trunk, other)) {
      trunk = skip_empty(trunk->tail);
      other = skip_empty(other ? other->tail : nullptr);
      --trunk_links;
    }
  }
  if (trunk) out.trunk = *trunk;

  // A located element's marker stays with the element's own output. Shared by every item (the
  // element is all the page holds), it would otherwise mark the page and all that is laid out
  // under its styles (its marginals, the element's own footnote entry) as the element. The
  // markers beyond the base go back to the items; the rest stays shared.
  Styles markers;
  if (marker_base && trunk_links > *marker_base) {
    const std::size_t base_links = *marker_base;
    const Styles beyond = style_chain_suffix(*trunk, base_links);
    const auto& entries = beyond.entries();
    if (std::any_of(entries.begin(), entries.end(), [](const StyleEntry& e) { return marks_located_only(e); })) {
      Styles shared;
      for (const StyleEntry& e : entries) (marks_located_only(e) ? markers : shared).push(e.style);
      // The outer links live as long as the items' chains; the new link points at them.
      const StyleChain* base = drop_links(trunk, trunk_links - base_links);
      if (shared.empty()) {
        out.trunk = base ? *base : StyleChain{};
      } else {
        out.trunk = base ? base->chain(arenas.store(std::move(shared))) : StyleChain{}.chain(arenas.store(std::move(shared)));
      }
    }
  }

  // 4. Each item with the styles it has beyond the trunk; equal chains share one list.
  const StyleChain* previous = nullptr;
  Styles local;
  out.children.reserve(items_.size());
  for (const SpacingItem& item : items_) {
    if (!previous || !same_chain(previous, item.styles)) {
      local = own_styles(*item.styles, trunk_links, lists);
      if (!markers.empty()) local.apply(markers);
      previous = item.styles;
    }
    out.children.push_back(content_styled_with_list(*item.content, local));
  }
  items_.clear();
  last_ = SpacingBehaviour::destructive();
  return out;
}

}  // namespace zarvo
