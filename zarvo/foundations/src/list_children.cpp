/*
 * Works out the styles each entry of a list carries beyond those shared by the whole list, and
 * either pairs them with the untouched items or folds them into the items' bodies. Both public
 * functions go through one walk over the pending entries, which computes the suffix of a style
 * chain below the shared depth and hands it on by value. The folding path fixes the item kind from
 * the first entry and ends the process if a later item differs.
 */
#include "zarvo/foundations/list_children.h"

#include <cstdio>
#include <cstdlib>

#include "zarvo/foundations/elements/list_items.h"

namespace zarvo {

namespace {

// A false result only costs a recomputed suffix, whereas a wrong true would give an entry the
// styles of its predecessor.
bool same_chain(const StyleChain& a, const StyleChain& b) noexcept {
  return a.head == b.head && a.len == b.len && a.tail == b.tail;
}

[[noreturn]] void mixed_items() {
  std::fputs("zarvo: a list holds items of another kind than its first\n", stderr);
  std::abort();
}

// The kind check must come before the payload is accessed as an E.
template <class E, class Style>
Content restyled(Content item, Style style) {
  if (!content_is<E>(item)) mixed_items();
  E& e = content_payload_mut<E>(item);  // exclusive access; the cached hash is reset
  style(e);
  return item;
}

}  // namespace

namespace {

// The local styles of each entry, consecutive entries under one chain sharing one list.
template <class F>
void each_local_styles(std::span<const PendingListItem> items, std::size_t shared_depth, F&& f) {
  std::optional<Styles> put_aside;
  for (std::size_t i = 0; i < items.size(); ++i) {
    Styles local = put_aside ? std::move(*put_aside) : style_chain_suffix(items[i].styles, shared_depth);
    // Moving out of an optional leaves it engaged, so without the reset a next entry under another
    // chain would pick up the emptied list.
    put_aside.reset();
    // The copy has to be taken before f consumes the local list. With chains A, A, B the suffix is
    // computed for entries 0 and 2, and entry 1 gets the copy.
    if (i + 1 < items.size() && same_chain(items[i].styles, items[i + 1].styles)) put_aside = local;
    f(i, std::move(local));
  }
}

}  // namespace

std::vector<std::pair<Content, Styles>> list_items_local_styles(std::span<const PendingListItem> items,
                                                                std::size_t shared_depth) {
  std::vector<std::pair<Content, Styles>> out;
  out.reserve(items.size());
  each_local_styles(items, shared_depth, [&](std::size_t i, Styles local) { out.emplace_back(items[i].item, std::move(local)); });
  return out;
}

CowVec<Content> styled_list_children(std::vector<PendingListItem> items, std::size_t shared_depth) {
  CowVec<Content> children;
  if (items.empty()) return children;
  children.reserve(std::max<std::size_t>(4, items.size()));
  // The kind is read before the walk because the walk moves the first item out of its entry.
  const bool bullet = content_is<ListItemElem>(items.front().item);
  const bool numbered = content_is<EnumItemElem>(items.front().item);
  const bool term = content_is<TermItemElem>(items.front().item);
  each_local_styles(items, shared_depth, [&](std::size_t i, Styles local) {
    // The entry gives up its reference, so an item held nowhere else is changed in place.
    Content item = std::move(items[i].item);
    if (bullet) {
      children.push_back(restyled<ListItemElem>(std::move(item), [&](ListItemElem& e) {
        e.body = content_styled_with_list(std::move(e.body), local);
      }));
    } else if (numbered) {
      children.push_back(restyled<EnumItemElem>(std::move(item), [&](EnumItemElem& e) {
        e.body = content_styled_with_list(std::move(e.body), local);
      }));
    } else if (term) {
      children.push_back(restyled<TermItemElem>(std::move(item), [&](TermItemElem& e) {
        // Term and description both receive the same list, so it is passed on without being moved.
        e.term = content_styled_with_list(std::move(e.term), local);
        e.description = content_styled_with_list(std::move(e.description), local);
      }));
    } else {
      // Reached when the first item is of none of the three kinds; no partial list is returned.
      mixed_items();
    }
  });
  return children;
}

}  // namespace zarvo
