#pragma once

// The introspector: the index of one laid-out document that counters, states, queries and
// locations read. It holds every located element in document order with its page and point,
// the elements of each label, the numbering of each page and the page count. It is built from
// the pages of one layout attempt and read by the next; reads made through a tracked handle
// are recorded, so the compile driver can tell whether a new layout still answers the same.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <span>
#include <unordered_map>
#include <variant>
#include <vector>

#include "zarvo/foundations/content.h"
#include "zarvo/foundations/elements/meta.h"
#include "zarvo/foundations/numbering.h"
#include "zarvo/foundations/selector.h"
#include "zarvo/utils/cow_vec.h"
#include "zarvo/utils/memo.h"

namespace zarvo {

class Frame;
class Introspector;
struct Transform;

// Elements in document order: a view into a shared list, so results that keep a part of
// another (`before`, `after`) and copies out of the cache copy no elements.
class ElemList {
 public:
  ElemList() = default;
  explicit ElemList(CowVec<Content> all) : all_(std::move(all)), to_(all_.size()) {}

  std::span<const Content> items() const noexcept { return all_.as_span().subspan(from_, to_ - from_); }
  std::size_t size() const noexcept { return to_ - from_; }
  bool empty() const noexcept { return from_ == to_; }
  const Content& operator[](std::size_t i) const noexcept { return all_[from_ + i]; }
  const Content* begin() const noexcept { return items().data(); }
  const Content* end() const noexcept { return items().data() + size(); }
  // Positions [from, to) of this view.
  ElemList slice(std::size_t from, std::size_t to) const;

 private:
  CowVec<Content> all_;
  std::size_t from_ = 0;
  std::size_t to_ = 0;
};

// A laid-out page as the index sees it.
struct IntrospectedPage {
  const Frame* frame = nullptr;
  const Numbering* numbering = nullptr;  // none: the page has no numbering
};

struct LocationHasher {
  std::size_t operator()(const Location& l) const noexcept {
    return Hash128Hasher{}(l.hash) ^ (l.disambiguator * 0x9E3779B97F4A7C15ull) ^ (l.variant << 7);
  }
};

// One read of the index, as memoised work records it. The operation's number is part of the
// call's identity.
struct IntrospectorCall {
  enum class Op : std::uint8_t {
    Query = 0,
    QueryFirst = 1,
    QueryUnique = 2,
    QueryLabel = 3,
    Pages = 4,
    PageNumbering = 5,
    Page = 6,
    Position = 7,
    QueryCount = 8,
  };
  Op op = Op::Pages;
  std::variant<std::monostate, Selector, Label, Location> arg;
  void hash_into(Hasher& h) const;
};

template <>
struct Tracking<Introspector> {
  using Call = IntrospectorCall;
  static Hash128 replay(const Introspector& introspector, const Call& call);
};

class StopCounter;

class Introspector {
 public:
  // The empty index: no pages, no elements (every query empty, one page counted).
  Introspector() = default;
  Introspector(const Introspector& other);
  Introspector& operator=(const Introspector& other);

  // Replaces the whole index by that of the pages (the first occurrence of an element wins).
  void rebuild(std::span<const IntrospectedPage> pages);
  // The same, stopping once the work must (`check_stop`: the compilation's time or memory limit
  // has passed): false then, and the index, left incomplete, must not be read.
  bool rebuild_within_limits(std::span<const IntrospectedPage> pages);
  // Replaces the whole index by a foreseen one, for a first layout: the located elements in
  // the order given (as realization located them), all on one page at its origin, no page
  // numbered. Counts and queries then answer as the laid-out document will, in the common case
  // of elements that stay in their order; pages and positions do not, and whatever was read of
  // them differs on the index of that layout's pages, so the layout is done again.
  void rebuild_foreseen(std::span<const Content> elements);

  // All matching elements, in document order (cached per selector until the next rebuild).
  ElemList query(const Selector& selector) const;
  // The hash of that answer as reads are recorded with it, cached alike: every element of a
  // kind that asks for its number (equations, figures, headings) reads the same answer.
  Hash128 query_hash(const Selector& selector) const;
  // The number of matching elements, as `query(selector).size()`. The elements before a place
  // (how a counter finds its entry) are counted in the cached answer of what they select,
  // without an answer of their own for every place asked about.
  std::size_t query_count(const Selector& selector) const;
  // For a location selector the element there; else the first element of `query`.
  std::optional<Content> query_first(const Selector& selector) const;
  // The one match, or "selector does not match any element", "selector matches multiple
  // elements", "element does not exist in the document" (location selectors); a label
  // selector answers as `query_label`.
  StrResult<Content> query_unique(const Selector& selector) const;
  // The one element with the label, or "label `<x>` does not exist in the document" /
  // "label `<x>` occurs multiple times in the document".
  StrResult<Content> query_label(Label label) const;
  // The page count; 1 for an empty document.
  std::uint64_t pages() const noexcept { return page_count_ == 0 ? 1 : page_count_; }
  // The numbering of the element's page (page 1 for an element not in the index).
  std::optional<Numbering> page_numbering(const Location& location) const;
  // The element's page; 1 for an element not in the index.
  std::uint64_t page(const Location& location) const { return position(location).page; }
  // The element's page and point; page 1 at (0, 0) for an element not in the index.
  Position position(const Location& location) const;

  // The element's place in document order (the largest value for one not in the index).
  std::size_t index_of(const Content& element) const;
  // Binary search of a list in document order: whether the element is in it, and the number
  // of list elements before its place.
  struct Search {
    bool found = false;
    std::size_t index = 0;
  };
  Search search(std::span<const Content> list, const Content& element) const;
  // How many of `list` (the answer for the selector of `before`) lie before its end.
  std::size_t count_before(const Selector::Before& before, const ElemList& list) const;

  // Located elements indexed (for tools and tests).
  std::size_t element_count() const noexcept { return elements_.size(); }
  // Whether the two indexes give the same answer to every read: the same elements (by content
  // digest, location included) in the same order at the same positions, the same page count
  // and the same page numberings.
  bool answers_alike(const Introspector& other) const;

 private:
  struct Entry {
    Content element;
    Position position;
  };
  // With a stop counter, false once the work must stop.
  bool rebuild_with(std::span<const IntrospectedPage> pages, StopCounter* stop);
  bool extract(const Frame& frame, std::uint64_t page, const Transform& transform, StopCounter* stop);
  // Indexes a located element at its position, unless its location is indexed already.
  void add(const Content& element, Position position);
  ElemList compute(const Selector& selector) const;
  const Entry* entry(const Location& location) const;

  std::vector<Entry> elements_;
  std::unordered_map<Location, std::size_t, LocationHasher> by_location_;
  std::vector<std::optional<Numbering>> page_numberings_;
  std::unordered_map<std::uint32_t, std::vector<std::size_t>> labels_;
  std::uint64_t page_count_ = 0;

  mutable std::shared_mutex cache_mutex_;
  mutable std::unordered_map<Hash128, ElemList, Hash128Hasher> cache_;
  mutable std::unordered_map<Hash128, Hash128, Hash128Hasher> answer_hashes_;
};

// The reads through a tracked handle: each is recorded (when the handle records) with the hash
// of its answer.
ElemList introspector_query(const Tracked<Introspector>& introspector, const Selector& selector);
// How many elements match: recorded as that number alone, so that a reader that needs only the
// count (a counter's place in its sequence) is neither invalidated by other changes nor costs a
// hash of every element before it.
std::size_t introspector_query_count(const Tracked<Introspector>& introspector, const Selector& selector);
std::optional<Content> introspector_query_first(const Tracked<Introspector>& introspector, const Selector& selector);
StrResult<Content> introspector_query_unique(const Tracked<Introspector>& introspector, const Selector& selector);
StrResult<Content> introspector_query_label(const Tracked<Introspector>& introspector, Label label);
std::uint64_t introspector_pages(const Tracked<Introspector>& introspector);
std::optional<Numbering> introspector_page_numbering(const Tracked<Introspector>& introspector,
                                                     const Location& location);
std::uint64_t introspector_page(const Tracked<Introspector>& introspector, const Location& location);
Position introspector_position(const Tracked<Introspector>& introspector, const Location& location);

// The index that a reader without one (an evaluation outside layout) sees: empty.
const Introspector& introspector_empty();

}  // namespace zarvo
