#pragma once

// Realization gathers consecutive list items before it wraps them into a `list`, `enum` or
// `terms` element. The styles that apply to one item alone (those of its chain beyond the depth
// the list element shares) move into that item's content fields.

#include <span>
#include <utility>
#include <vector>

#include "zarvo/foundations/content.h"
#include "zarvo/foundations/styles.h"

namespace zarvo {

// One gathered item and the chain it was met under.
struct PendingListItem {
  Content item;
  StyleChain styles;
};

// Each item with its local styles, in order; consecutive items under the same chain (same head
// list, length and outer link) share one style list.
std::vector<std::pair<Content, Styles>> list_items_local_styles(std::span<const PendingListItem> items,
                                                                std::size_t shared_depth);

// The children of the list element: each item with its local styles applied to its body (a
// term item: its term, then its description). The member is picked by the first item's kind;
// an item of another kind is a fault of the caller and stops the engine.
CowVec<Content> styled_list_children(std::vector<PendingListItem> items, std::size_t shared_depth);

}  // namespace zarvo
