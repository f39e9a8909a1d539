#include "unsettled_read.h"

#include <cstddef>
#include <limits>
#include <optional>
#include <variant>

namespace zarvo {

namespace {

// The location a selector is about: its own, or the end (start) of a `before` (`after`).
const Location* selector_location(const Selector& selector) {
  const Selector::Repr& repr = selector.repr();
  if (const auto* location = std::get_if<Location>(&repr)) return location;
  if (const auto* before = std::get_if<Selector::Before>(&repr)) return std::get_if<Location>(&before->end->repr());
  if (const auto* after = std::get_if<Selector::After>(&repr)) return std::get_if<Location>(&after->start->repr());
  return nullptr;
}

// The element at the location, in the newer index if it is there.
std::optional<Content> element_at(const Location& location, const Introspector& before, const Introspector& after) {
  const Selector at = Selector::location(location);
  if (auto found = after.query_first(at)) return found;
  return before.query_first(at);
}

// The first element in which the two answers to the query part.
std::optional<Content> first_difference(const Selector& selector, const Introspector& before,
                                        const Introspector& after) {
  const ElemList old_answer = before.query(selector);
  const ElemList new_answer = after.query(selector);
  const std::size_t common = std::min(old_answer.size(), new_answer.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (content_hash128(old_answer[i]) != content_hash128(new_answer[i])) return new_answer[i];
  }
  if (new_answer.size() > common) return new_answer[common];
  if (old_answer.size() > common) return old_answer[common];
  return std::nullopt;
}

std::optional<Content> read_about(const IntrospectorCall& call, const Introspector& before,
                                  const Introspector& after) {
  if (const auto* location = std::get_if<Location>(&call.arg)) return element_at(*location, before, after);
  if (const auto* label = std::get_if<Label>(&call.arg)) return first_difference(Selector::label(*label), before, after);
  if (const auto* selector = std::get_if<Selector>(&call.arg)) {
    if (const Location* location = selector_location(*selector)) {
      if (auto found = element_at(*location, before, after)) return found;
    }
    return first_difference(*selector, before, after);
  }
  return std::nullopt;  // the page count is about no element
}

}  // namespace

Span unsettled_read_span(const Constraint<Introspector>& reads, const Introspector& before,
                         const Introspector& after) {
  // The reads may have been recorded in any order (paragraphs are laid out side by side), so
  // the element is chosen by its place in the document, not by which read came first.
  Span best = Span::detached();
  std::size_t best_index = std::numeric_limits<std::size_t>::max();
  for (const auto& read : reads.snapshot()) {
    if (Tracking<Introspector>::replay(after, read.call) == read.result_hash) continue;
    const std::optional<Content> element = read_about(read.call, before, after);
    if (!element || element->span().is_detached() || !element->record()->location) continue;
    const std::size_t index = after.index_of(*element);
    if (best.is_detached() || index < best_index) {
      best = element->span();
      best_index = index;
    }
  }
  return best;
}

}  // namespace zarvo
