#pragma once

// Selectors: what a show rule transforms and what a query, counter or state looks for. A
// selector is copied often, so every payload larger than a word is shared.

#include <cstdint>
#include <utility>
#include <variant>

#include "zarvo/foundations/content.h"
#include "zarvo/utils/arc.h"

namespace zarvo {

struct StyleChain;

// The operations a regular-expression record offers to selectors (its RecordOps::ext).
struct RegexSearchOps {
  // Whether the expression matches anywhere in the text.
  bool (*is_match)(const Record& regex, std::string_view text);
  // The expression's source text, which is what identifies it.
  std::string_view (*pattern)(const Record& regex) = nullptr;
};

class Selector;

struct SelectorFilter {
  FieldId field;  // 255: the label
  Value value;
};

class Selector {
 public:
  struct Elem {
    const ElementDescriptor* element;
    CowVec<SelectorFilter> filters;
    // Whether the selector has a filter list at all (one from `where`, even an empty one):
    // `heading` and `heading.where()` select the same elements but are different selectors.
    bool filtered = false;
  };
  struct Regex {
    Rc<Record> regex;  // a regex value's record; its ext is a RegexSearchOps
  };
  struct Can {
    CapabilityId capability;
  };
  struct Or {
    Arc<CowVec<Selector>> members;
  };
  struct And {
    Arc<CowVec<Selector>> members;
  };
  struct Before {
    Arc<Selector> selector;
    Arc<Selector> end;
    bool inclusive = true;
  };
  struct After {
    Arc<Selector> selector;
    Arc<Selector> start;
    bool inclusive = true;
  };
  // Variants in their fixed order (hashes start with the index).
  using Repr = std::variant<Elem, Location, Label, Regex, Can, Or, And, Before, After>;

  static Selector elem(const ElementDescriptor& element, CowVec<SelectorFilter> filters = {});
  // An element selector with a filter list, which may be empty (what `where` builds).
  static Selector elem_where(const ElementDescriptor& element, CowVec<SelectorFilter> filters);
  static Selector location(const Location& location) { return Selector(Repr(location)); }
  static Selector label(Label label) { return Selector(Repr(label)); }
  static Selector regex(Rc<Record> regex) { return Selector(Repr(Regex{std::move(regex)})); }
  static Selector can(CapabilityId capability) { return Selector(Repr(Can{capability})); }
  static Selector any_of(CowVec<Selector> members);
  static Selector all_of(CowVec<Selector> members);
  static Selector before(Selector selector, Selector end, bool inclusive);
  static Selector after(Selector selector, Selector start, bool inclusive);

  const Repr& repr() const noexcept { return repr_; }

 private:
  explicit Selector(Repr repr) : repr_(std::move(repr)) {}
  Repr repr_;
};

// How deeply `or`, `and`, `before` and `after` may nest: matching, hashing and printing walk
// selectors recursively, so the methods refuse a deeper one ("selector is nested too deeply").
inline constexpr std::size_t kMaxSelectorNesting = 64;
// The nesting of combinations: 0 for a plain selector. Only selectors within the bound are ever
// built, so this walk is bounded too.
std::size_t selector_nesting(const Selector& selector);

// Whether the element matches. With a style chain (show rules) a field filter also sees the
// values set rules give; without one (queries) only the element's own values count.
bool selector_matches(const Selector& selector, const Content& content, const StyleChain* styles);
// The source-like text: heading, heading.where(level: 1), <intro>, or(heading, figure), ...
Str selector_repr(const Selector& selector);
void selector_hash(const Selector& selector, HashSink& sink);
bool selector_eq(const Selector& a, const Selector& b);

// The first content, outermost first and then in field order, that the selector matches
// (without a style chain).
std::optional<Content> content_query_first(const Content& content, const Selector& selector);

}  // namespace zarvo
