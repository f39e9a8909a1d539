#pragma once

// Collects items with the style chains they stand in, collapsing spacing by the items'
// spacing behaviours as they come: of weak spacings in a row one survives, weak spacing at the
// start and end goes, destructive items swallow weak spacing beside them. Finishing gives the
// items with the styles each has beyond the chain all of them share.

#include <optional>
#include <vector>

#include "zarvo/foundations/content.h"
#include "zarvo/foundations/spacing_behaviour.h"
#include "zarvo/foundations/styles.h"

namespace zarvo {

class RealizeArenas;

struct SpacingItem {
  const Content* content;
  const StyleChain* styles;
  SpacingBehaviour behaviour;
};

struct SpacingFinished {
  CowVec<Content> children;  // each wrapped with its local styles
  StyleChain trunk;          // the chain all items share
  Span span;                 // the first span that is not detached
};

// The style lists that chain links borrow whole, known by the entries they borrow. An item
// whose own styles beyond the trunk are one such link is given that list itself on finishing,
// not a copy of its entries (an equation's styles and data, one list per equation).
class LinkLists {
 public:
  // The list must stay unchanged where it is while the lists are asked.
  void add(const Styles& list);
  // The list the link borrows all of, or null.
  const Styles* whole_list_of(const StyleChain& link) const noexcept;

 private:
  // Open addressing over a power of two of slots, at most half of them taken: one is added
  // for every styled content realized, and a node allocation each would cost more than the
  // copies it saves.
  struct Slot {
    const StyleEntry* head = nullptr;
    const Styles* list = nullptr;
  };
  std::size_t slot_of(const StyleEntry* head) const noexcept;
  std::vector<Slot> slots_;
  std::size_t taken_ = 0;
};

class SpacingBuilder {
 public:
  // The content and chain must outlive the builder (they live in the arenas or the input).
  void push(const Content& content, const StyleChain& styles);
  // With `lists`, an item's own styles that are one known list are that list. With
  // `marker_base` (the number of links of the chain the realization began under), markers of
  // located elements in the shared links beyond it stay with the items.
  SpacingFinished finish(RealizeArenas& arenas, const LinkLists* lists = nullptr,
                         std::optional<std::size_t> marker_base = std::nullopt);
  // Whether the items justify a page of their own; invisible items count only for the last.
  bool has_strong_elements(bool last) const noexcept;
  // Moves every item from under `from` to under `to`: the styles an item has beyond what it
  // shares with `from` (an element's own data among them) are kept on top of `to`.
  void rebase(const StyleChain& from, const StyleChain& to, RealizeArenas& arenas);
  // Lets `move` point each item at a copy of its content or chain kept elsewhere (equal
  // content, a chain of equal lists): what the flow kept when a slice of a document ends goes
  // on with the next.
  template <class F>
  void relocate(F&& move) {
    for (SpacingItem& item : items_) move(item);
  }
  bool empty() const noexcept { return items_.empty(); }
  const std::vector<SpacingItem>& items() const noexcept { return items_; }
  // The behaviour of the last item that was neither ignorant nor invisible.
  SpacingBehaviour last() const noexcept { return last_; }

 private:
  // The latest weak item; the items after it are all ignorant or invisible.
  std::size_t last_weak() const;
  std::vector<SpacingItem> items_;
  SpacingBehaviour last_ = SpacingBehaviour::destructive();
};

}  // namespace zarvo
