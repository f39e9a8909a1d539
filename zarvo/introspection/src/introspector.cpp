/*
 * Indexes the located elements of a laid-out document and answers queries over them. A rebuild
 * walks the page frames, storing elements in document order plus maps from locations and label ids
 * to their indices. Queries use those maps or a scan and cache answers and answer hashes by
 * selector hash under one mutex. The free functions at the end record each read with a hash of its
 * answer, which `replay` can recompute on another introspector. The index itself is not locked, so
 * rebuilding must not overlap with reads.
 */
#include "zarvo/introspection/introspector.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <string>

#include "zarvo/foundations/record.h"
#include "zarvo/foundations/stop_check.h"
#include "zarvo/layout/frame.h"
#include "zarvo/layout/transform.h"

namespace zarvo {

// Bounds count from the start of this view and are clamped to its size. On a view of 5 elements
// starting at 2, `slice(1, 3)` covers list indices 3 and 4. A `to` below `from` gives an empty
// view.
ElemList ElemList::slice(std::size_t from, std::size_t to) const {
  ElemList view = *this;
  view.from_ = from_ + std::min(from, size());
  view.to_ = from_ + std::min(std::max(from, to), size());
  return view;
}

// ---- hashing of calls and answers ------------------------------------------------------------

namespace {

void feed_selector(Hasher& h, const Selector& selector) {
  HashSinkFor<Hasher> sink(h);
  selector_hash(selector, sink);
}

void feed_location(Hasher& h, const Location& l) { hash_fields(h, l.hash, l.disambiguator, l.variant); }

// An element of an answer: where it is and what it holds.
void feed_element(Hasher& h, const Content& element) {
  const std::optional<Location>& location = element.record()->location;
  hash_into(h, location.has_value());
  if (location) feed_location(h, *location);
  hash_into(h, content_hash128(element));
}

Hash128 hash_list(const ElemList& list) {
  Hasher h;
  hash_into(h, static_cast<std::uint64_t>(list.size()));
  for (const Content& c : list) feed_element(h, c);
  return h.finish();
}

Hash128 hash_optional_content(const std::optional<Content>& content) {
  Hasher h;
  hash_into(h, content.has_value());
  if (content) feed_element(h, *content);
  return h.finish();
}

// The error text is part of the answer, so moving from no match to several matches changes the
// hash although both fail.
Hash128 hash_content_result(const StrResult<Content>& result) {
  Hasher h;
  hash_into(h, !result.has_value());
  if (result) {
    feed_element(h, *result);
  } else {
    hash_into(h, result.error().view());
  }
  return h.finish();
}

Hash128 hash_numbering(const std::optional<Numbering>& numbering) {
  Hasher h;
  hash_into(h, numbering.has_value());
  if (numbering) {
    HashSinkFor<Hasher> sink(h);
    numbering->hash_into(sink);
  }
  return h.finish();
}

Hash128 hash_position(const Position& p) { return hash_of(p.page, p.x.pt, p.y.pt); }

const Location& arg_location(const IntrospectorCall& call) { return std::get<Location>(call.arg); }
const Selector& arg_selector(const IntrospectorCall& call) { return std::get<Selector>(call.arg); }

}  // namespace

// The operation goes in first, so a query and a count over the same selector get different hashes.
// `Pages`, which has no argument, feeds the operation alone.
void IntrospectorCall::hash_into(Hasher& h) const {
  zarvo::hash_into(h, static_cast<std::uint64_t>(op));
  if (const auto* s = std::get_if<Selector>(&arg)) feed_selector(h, *s);
  if (const auto* l = std::get_if<Label>(&arg)) zarvo::hash_into(h, l->name.id);
  if (const auto* l = std::get_if<Location>(&arg)) feed_location(h, *l);
}

// Each case must hash its answer as the matching `introspector_*` function does when recording,
// including the cast of the count to 64 bits. Otherwise an unchanged answer would look changed.
Hash128 Tracking<Introspector>::replay(const Introspector& in, const Call& call) {
  using Op = IntrospectorCall::Op;
  switch (call.op) {
    case Op::Query: return in.query_hash(arg_selector(call));
    case Op::QueryCount: return hash_of(static_cast<std::uint64_t>(in.query_count(arg_selector(call))));
    case Op::QueryFirst: return hash_optional_content(in.query_first(arg_selector(call)));
    case Op::QueryUnique: return hash_content_result(in.query_unique(arg_selector(call)));
    case Op::QueryLabel: return hash_content_result(in.query_label(std::get<Label>(call.arg)));
    case Op::Pages: return hash_of(in.pages());
    case Op::PageNumbering: return hash_numbering(in.page_numbering(arg_location(call)));
    case Op::Page: return hash_of(in.page(arg_location(call)));
    case Op::Position: return hash_position(in.position(arg_location(call)));
  }
  return {};
}

// ---- building ---------------------------------------------------------------------------------

Introspector::Introspector(const Introspector& other)
    : elements_(other.elements_),
      by_location_(other.by_location_),
      page_numberings_(other.page_numberings_),
      labels_(other.labels_),
      page_count_(other.page_count_) {
  // Const queries on `other` may be filling its caches, hence the lock. The index members above
  // are copied without it, so `other` must not be rebuilt meanwhile.
  std::shared_lock lock(other.cache_mutex_);
  cache_ = other.cache_;
  answer_hashes_ = other.answer_hashes_;
}

Introspector& Introspector::operator=(const Introspector& other) {
  if (this == &other) return *this;
  // Copying first keeps the two mutexes from being held together, so no lock order is needed, and
  // a copy that throws leaves this object as it was.
  Introspector copy(other);
  elements_ = std::move(copy.elements_);
  by_location_ = std::move(copy.by_location_);
  page_numberings_ = std::move(copy.page_numberings_);
  labels_ = std::move(copy.labels_);
  page_count_ = copy.page_count_;
  std::unique_lock lock(cache_mutex_);
  cache_ = std::move(copy.cache_);
  answer_hashes_ = std::move(copy.answer_hashes_);
  return *this;
}

void Introspector::rebuild(std::span<const IntrospectedPage> pages) { (void)rebuild_with(pages, nullptr); }

// False means the walk was stopped: the index then holds only the elements met so far, although
// the page count is already the full one.
bool Introspector::rebuild_within_limits(std::span<const IntrospectedPage> pages) {
  StopCounter stop(nullptr, Span::detached());
  return rebuild_with(pages, &stop);
}

bool Introspector::rebuild_with(std::span<const IntrospectedPage> pages, StopCounter* stop) {
  page_count_ = pages.size();
  elements_.clear();
  by_location_.clear();
  labels_.clear();
  page_numberings_.clear();
  {
    // Cache keys depend on the selector alone, so answers from the previous document would be
    // returned if they stayed.
    std::unique_lock lock(cache_mutex_);
    cache_.clear();
    answer_hashes_.clear();
  }
  std::uint64_t n = 1;
  for (const IntrospectedPage& page : pages) {
    if (page.frame && !extract(*page.frame, n, Transform::identity(), stop)) return false;
    // Pushed for pages without a frame too, so that page p stays at index p - 1, where
    // `page_numbering` looks it up.
    page_numberings_.push_back(page.numbering ? std::optional<Numbering>(*page.numbering) : std::nullopt);
    ++n;
  }
  return true;
}

// Fills the index without layout: no pages, and the default position for each element. Elements
// without a location are skipped here, whereas `extract` throws on them. The list order becomes
// the document order.
void Introspector::rebuild_foreseen(std::span<const Content> elements) {
  rebuild({});
  elements_.reserve(elements.size());
  for (const Content& element : elements) {
    if (element.record()->location) add(element, Position{});
  }
}

// The index is the element's rank in document order, which `search` and `compute` rely on; the
// maps store it, so entries must not be reordered. A repeated location is dropped before its label
// is noted, so an element appearing in two frames does not make its label ambiguous.
void Introspector::add(const Content& element, Position position) {
  const ElementRecord& rec = *element.record();
  if (by_location_.contains(*rec.location)) return;  // the first occurrence wins
  const std::size_t index = elements_.size();
  elements_.push_back(Entry{element, position});
  by_location_.emplace(*rec.location, index);
  if (rec.label) labels_[rec.label->name.id].push_back(index);
}

// Walks depth first, so elements inside a group come before the items after that group. Each frame
// item costs one step, groups included, and a stop inside a group ends the whole walk.
bool Introspector::extract(const Frame& frame, std::uint64_t page, const Transform& transform, StopCounter* stop) {
  for (const FrameEntry& entry : frame.items()) {
    if (stop && !stop->step()) return false;
    const FrameItem& item = entry.item;
    if (item.kind() == FrameItemKind::Group) {
      // Example: a group at (10, 20) that scales by 2 holds an item at (3, 4). Scaling gives (6,
      // 8), the offset (16, 28), and the outer transform comes last.
      const GroupItem& group = item.as_group();
      // A point of the group lands at T(pos + G(p)).
      const Transform inner = group.transform.then(Transform::translate(entry.pos.x, entry.pos.y)).then(transform);
      if (!extract(group.frame, page, inner, stop)) return false;
      continue;
    }
    if (item.kind() != FrameItemKind::Meta) continue;
    const auto* elem = std::get_if<Meta::Elem>(&item.as_meta().v);
    if (!elem) continue;
    if (!elem->content.record()->location) throw LayoutFault("a located element in a frame has no location");
    const Point at = transform.apply(entry.pos);
    add(elem->content, Position{page, at.x, at.y});
  }
  return true;
}

bool Introspector::answers_alike(const Introspector& other) const {
  if (page_count_ != other.page_count_ || elements_.size() != other.elements_.size() ||
      page_numberings_.size() != other.page_numberings_.size())
    return false;
  for (std::size_t i = 0; i < page_numberings_.size(); ++i) {
    if (hash_numbering(page_numberings_[i]) != hash_numbering(other.page_numberings_[i])) return false;
  }
  for (std::size_t i = 0; i < elements_.size(); ++i) {
    const Entry& a = elements_[i];
    const Entry& b = other.elements_[i];
    if (a.position != b.position) return false;
    if (a.element.record() != b.element.record() && content_hash128(a.element) != content_hash128(b.element))
      return false;
  }
  return true;
}

// ---- reading ----------------------------------------------------------------------------------

const Introspector::Entry* Introspector::entry(const Location& location) const {
  auto it = by_location_.find(location);
  return it == by_location_.end() ? nullptr : &elements_[it->second];
}

// An element that is not in the index gets the largest possible value and so sorts after the
// indexed ones; one without a location throws.
std::size_t Introspector::index_of(const Content& element) const {
  const std::optional<Location>& location = element.record()->location;
  if (!location) throw LayoutFault("an element without a location was looked up in the document");
  auto it = by_location_.find(*location);
  return it == by_location_.end() ? std::numeric_limits<std::size_t>::max() : it->second;
}

// Binary search by document order, so `list` must be ascending. A miss still returns the insertion
// point: with document indices 2, 5, 9, element 5 is found at 1, while element 6 is not found and
// gets 2.
Introspector::Search Introspector::search(std::span<const Content> list, const Content& element) const {
  const std::size_t key = index_of(element);
  auto it = std::lower_bound(list.begin(), list.end(), key,
                             [&](const Content& c, std::size_t k) { return index_of(c) < k; });
  const std::size_t at = static_cast<std::size_t>(it - list.begin());
  return Search{it != list.end() && index_of(*it) == key, at};
}

ElemList Introspector::query(const Selector& selector) const {
  Hasher h;
  feed_selector(h, selector);
  const Hash128 key = h.finish();
  {
    std::shared_lock lock(cache_mutex_);
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
  }
  // Runs with no lock held, because compound selectors call `query` again and the mutex is not
  // recursive. Two threads may compute the same answer; the later one overwrites an equal result.
  ElemList result = compute(selector);
  std::unique_lock lock(cache_mutex_);
  cache_.insert_or_assign(key, result);
  return result;
}

Hash128 Introspector::query_hash(const Selector& selector) const {
  Hasher h;
  feed_selector(h, selector);
  const Hash128 key = h.finish();
  {
    std::shared_lock lock(cache_mutex_);
    if (auto it = answer_hashes_.find(key); it != answer_hashes_.end()) return it->second;
  }
  const Hash128 hash = hash_list(query(selector));
  std::unique_lock lock(cache_mutex_);
  answer_hashes_.insert_or_assign(key, hash);
  return hash;
}

// Every branch returns elements in ascending document order without duplicates, which the binary
// searches on these results need.
ElemList Introspector::compute(const Selector& selector) const {
  CowVec<Content> out;
  const auto& repr = selector.repr();
  if (const auto* location = std::get_if<Location>(&repr)) {
    if (const Entry* e = entry(*location)) out.push_back(e->element);
    return ElemList(std::move(out));
  }
  if (const auto* label = std::get_if<Label>(&repr)) {
    if (auto it = labels_.find(label->name.id); it != labels_.end()) {
      for (std::size_t i : it->second) out.push_back(elements_[i].element);
    }
    return ElemList(std::move(out));
  }
  if (const auto* any = std::get_if<Selector::Or>(&repr)) {
    std::vector<std::size_t> indices;
    for (const Selector& member : *any->members) {
      for (const Content& c : query(member)) indices.push_back(index_of(c));
    }
    // An element matched by several members is kept once: answers 1, 4 and 2, 4 merge to 1, 2, 4.
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    for (std::size_t i : indices) out.push_back(elements_[i].element);
    return ElemList(std::move(out));
  }
  if (const auto* all = std::get_if<Selector::And>(&repr)) {
    if (all->members->empty()) return {};
    std::vector<ElemList> results;
    for (const Selector& member : *all->members) results.push_back(query(member));
    // Candidates come from the smallest answer and are looked up in the others. Answers of 100, 3
    // and 40 elements need at most 6 binary searches.
    std::size_t shortest = 0;
    for (std::size_t i = 1; i < results.size(); ++i) {
      if (results[i].size() < results[shortest].size()) shortest = i;
    }
    for (const Content& c : results[shortest]) {
      bool everywhere = true;
      for (std::size_t i = 0; i < results.size() && everywhere; ++i) {
        if (i != shortest && !search(results[i].items(), c).found) everywhere = false;
      }
      if (everywhere) out.push_back(c);
    }
    return ElemList(std::move(out));
  }
  if (const auto* before = std::get_if<Selector::Before>(&repr)) {
    ElemList list = query(*before->selector);
    return list.slice(0, count_before(*before, list));
  }
  if (const auto* after = std::get_if<Selector::After>(&repr)) {
    ElemList list = query(*after->selector);
    const std::optional<Content> start = query_first(*after->start);
    if (!start) return list;
    const Search s = search(list.items(), *start);
    // For list indices 2, 5, 9 and a start at 5, the inclusive form keeps 5 and 9, the exclusive
    // one just 9. A start at 6 is not in the list, so both forms keep 9.
    return list.slice(s.found && !after->inclusive ? s.index + 1 : s.index, list.size());
  }
  // Element, text and capability selectors: a scan in document order.
  for (const Entry& e : elements_) {
    if (selector_matches(selector, e.element, nullptr)) out.push_back(e.element);
  }
  return ElemList(std::move(out));
}

// Shared by `compute` and `query_count`, so slice and count agree. For list indices 2, 5, 9 an end
// at 5 gives 2 when inclusive, else 1. An end without a match leaves the list uncut.
std::size_t Introspector::count_before(const Selector::Before& before, const ElemList& list) const {
  const std::optional<Content> end = query_first(*before.end);
  if (!end) return list.size();
  const Search s = search(list.items(), *end);
  return s.found && before.inclusive ? s.index + 1 : s.index;
}

// A `Before` count needs only the inner list and the boundary, so the sliced answer is neither
// built nor cached for each new end.
std::size_t Introspector::query_count(const Selector& selector) const {
  if (const auto* before = std::get_if<Selector::Before>(&selector.repr())) {
    return count_before(*before, query(*before->selector));
  }
  return query(selector).size();
}

std::optional<Content> Introspector::query_first(const Selector& selector) const {
  if (const auto* location = std::get_if<Location>(&selector.repr())) {
    const Entry* e = entry(*location);
    return e ? std::optional<Content>(e->element) : std::nullopt;
  }
  ElemList list = query(selector);
  return list.empty() ? std::nullopt : std::optional<Content>(list[0]);
}

StrResult<Content> Introspector::query_unique(const Selector& selector) const {
  if (const auto* location = std::get_if<Location>(&selector.repr())) {
    if (const Entry* e = entry(*location)) return e->element;
    return std::unexpected(Str("element does not exist in the document"));
  }
  if (const auto* label = std::get_if<Label>(&selector.repr())) return query_label(*label);
  ElemList list = query(selector);
  if (list.empty()) return std::unexpected(Str("selector does not match any element"));
  if (list.size() > 1) return std::unexpected(Str("selector matches multiple elements"));
  return list[0];
}

StrResult<Content> Introspector::query_label(Label label) const {
  auto it = labels_.find(label.name.id);
  const std::string name(label.name.text());
  if (it == labels_.end()) return std::unexpected(Str("label `<" + name + ">` does not exist in the document"));
  if (it->second.size() > 1) {
    return std::unexpected(Str("label `<" + name + ">` occurs multiple times in the document"));
  }
  // `front()` is valid because `add` creates a label's list together with its first index.
  return elements_[it->second.front()].element;
}

// An unknown location gets the origin of page 1 rather than an error, which callers cannot tell
// from an element really placed there.
Position Introspector::position(const Location& location) const {
  if (const Entry* e = entry(location)) return e->position;
  return Position{1, Abs::zero(), Abs::zero()};
}

std::optional<Numbering> Introspector::page_numbering(const Location& location) const {
  const std::uint64_t p = page(location);
  // Pages count from 1, so 0 is refused before `p - 1` could wrap around. The upper bound also
  // covers an index built without pages.
  if (p == 0 || p > page_numberings_.size()) return std::nullopt;
  return page_numberings_[p - 1];
}

const Introspector& introspector_empty() {
  static const Introspector empty;
  return empty;
}

// ---- tracked reads ----------------------------------------------------------------------------

namespace {
using Op = IntrospectorCall::Op;
}

// Records the cached `query_hash`, the same one `replay` gives, instead of hashing the result
// again. The lambda captures by reference, here and below, so it must run before the function
// returns.
ElemList introspector_query(const Tracked<Introspector>& in, const Selector& selector) {
  ElemList result = in.untracked().query(selector);
  in.record_with(IntrospectorCall{Op::Query, selector}, [&] { return in.untracked().query_hash(selector); });
  return result;
}

std::size_t introspector_query_count(const Tracked<Introspector>& in, const Selector& selector) {
  const std::size_t count = in.untracked().query_count(selector);
  in.record_with(IntrospectorCall{Op::QueryCount, selector},
                 [&] { return hash_of(static_cast<std::uint64_t>(count)); });
  return count;
}

std::optional<Content> introspector_query_first(const Tracked<Introspector>& in, const Selector& selector) {
  std::optional<Content> result = in.untracked().query_first(selector);
  in.record_with(IntrospectorCall{Op::QueryFirst, selector}, [&] { return hash_optional_content(result); });
  return result;
}

// A failed lookup is recorded too, so the read depends on the element's absence as well.
StrResult<Content> introspector_query_unique(const Tracked<Introspector>& in, const Selector& selector) {
  StrResult<Content> result = in.untracked().query_unique(selector);
  in.record_with(IntrospectorCall{Op::QueryUnique, selector}, [&] { return hash_content_result(result); });
  return result;
}

StrResult<Content> introspector_query_label(const Tracked<Introspector>& in, Label label) {
  StrResult<Content> result = in.untracked().query_label(label);
  in.record_with(IntrospectorCall{Op::QueryLabel, label}, [&] { return hash_content_result(result); });
  return result;
}

std::uint64_t introspector_pages(const Tracked<Introspector>& in) {
  const std::uint64_t result = in.untracked().pages();
  in.record_with(IntrospectorCall{Op::Pages, std::monostate{}}, [&] { return hash_of(result); });
  return result;
}

std::optional<Numbering> introspector_page_numbering(const Tracked<Introspector>& in, const Location& location) {
  std::optional<Numbering> result = in.untracked().page_numbering(location);
  in.record_with(IntrospectorCall{Op::PageNumbering, location}, [&] { return hash_numbering(result); });
  return result;
}

// Only the page number is hashed, so an element moving within its page leaves this answer
// unchanged, unlike one read through `introspector_position`.
std::uint64_t introspector_page(const Tracked<Introspector>& in, const Location& location) {
  const std::uint64_t result = in.untracked().page(location);
  in.record_with(IntrospectorCall{Op::Page, location}, [&] { return hash_of(result); });
  return result;
}

Position introspector_position(const Tracked<Introspector>& in, const Location& location) {
  const Position result = in.untracked().position(location);
  in.record_with(IntrospectorCall{Op::Position, location}, [&] { return hash_position(result); });
  return result;
}

}  // namespace zarvo
