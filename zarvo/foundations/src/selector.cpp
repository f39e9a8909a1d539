/*
 * Builds selectors and works on them as trees: it matches them against content, prints, hashes and
 * compares them, and measures their depth. Each operation visits the variant in the selector and
 * recurses into its members or bounds where it has to. Hashing and equality must stay in step, so
 * that equal selectors feed equal data to the sink. Matching judges one element at a time, which
 * is why content_query_first can run it over a whole traversal.
 */
#include "zarvo/foundations/selector.h"

#include <algorithm>
#include <string>
#include <vector>

#include "zarvo/foundations/elements/text.h"
#include "zarvo/foundations/ops.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/foundations/value_hash.h"

namespace zarvo {

Selector Selector::elem(const ElementDescriptor& element, CowVec<SelectorFilter> filters) {
  // Read before the move, which may leave filters empty. The flag records whether a filter list
  // was given, so here an empty list counts as no list.
  const bool filtered = !filters.empty();
  return Selector(Repr(Elem{&element, std::move(filters), filtered}));
}
// Marks the selector as filtered even when the list is empty. That matches the same elements as
// elem without filters, but it prints, hashes and compares differently.
Selector Selector::elem_where(const ElementDescriptor& element, CowVec<SelectorFilter> filters) {
  return Selector(Repr(Elem{&element, std::move(filters), true}));
}
// The members sit behind a pointer, as do the parts of before and after, because a selector cannot
// contain another selector by value.
Selector Selector::any_of(CowVec<Selector> members) { return Selector(Repr(Or{make_arc<CowVec<Selector>>(std::move(members))})); }
Selector Selector::all_of(CowVec<Selector> members) { return Selector(Repr(And{make_arc<CowVec<Selector>>(std::move(members))})); }
Selector Selector::before(Selector selector, Selector end, bool inclusive) {
  return Selector(Repr(Before{make_arc<Selector>(std::move(selector)), make_arc<Selector>(std::move(end)), inclusive}));
}
Selector Selector::after(Selector selector, Selector start, bool inclusive) {
  return Selector(Repr(After{make_arc<Selector>(std::move(selector)), make_arc<Selector>(std::move(start)), inclusive}));
}

namespace {

// Looks up the filtered field and compares it with the wanted value. With styles the lookup also
// takes the style chain into account; without them it asks the record alone.
bool filter_holds(const SelectorFilter& f, const Content& content, const StyleChain* styles) {
  const ElementRecord& r = *content.record();
  std::optional<Value> v;
  // A label is read straight from the record. If the record has none, the label field goes through
  // the ordinary lookup below.
  if (f.field == kLabelField && r.label) {
    v = Value::label(*r.label);
  } else if (styles) {
    v = content.ops()->field_in_styles(r, f.field, *styles);
  } else {
    v = content.ops()->field(r, f.field);
  }
  // A field without a value fails the filter, whatever value is wanted.
  return v && value_equal(*v, f.value);
}

}  // namespace

bool selector_matches(const Selector& selector, const Content& content, const StyleChain* styles) {
  // Has to come first, since the record is dereferenced on the next line.
  if (!content) return false;
  const ElementRecord& r = *content.record();
  return std::visit(
      [&](const auto& s) -> bool {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, Selector::Elem>) {
          // Elements are told apart by the address of their descriptor, so each element needs
          // exactly one descriptor object. The filters then all have to hold, and an empty list
          // accepts every instance.
          if (content.ops()->descriptor != s.element) return false;
          for (const SelectorFilter& f : s.filters) {
            if (!filter_holds(f, content, styles)) return false;
          }
          return true;
        } else if constexpr (std::is_same_v<S, Location>) {
          // An element that has not been given a location matches no location selector.
          return r.location && *r.location == s;
        } else if constexpr (std::is_same_v<S, Label>) {
          return r.label && *r.label == s;
        } else if constexpr (std::is_same_v<S, Selector::Regex>) {
          const TextElem* text = content_to<TextElem>(content);
          if (!text || !s.regex) return false;
          // The cast is unchecked: a regex record whose ext is set must point it at a
          // RegexSearchOps. Without ext nothing matches.
          const auto* ops = static_cast<const RegexSearchOps*>(s.regex->ops->ext);
          return ops && ops->is_match(*s.regex, text->text.view());
        } else if constexpr (std::is_same_v<S, Selector::Can>) {
          return element_capability(content_element(content), s.capability) != nullptr;
        } else if constexpr (std::is_same_v<S, Selector::Or>) {
          // One matching member is enough, and later ones are not tried. An empty list therefore
          // matches nothing, whereas the empty list of the and case below matches everything.
          for (const Selector& m : *s.members) {
            if (selector_matches(m, content, styles)) return true;
          }
          return false;
        } else if constexpr (std::is_same_v<S, Selector::And>) {
          for (const Selector& m : *s.members) {
            if (!selector_matches(m, content, styles)) return false;
          }
          return true;
        } else {
          // `before` and `after` cut the matches of a query; they match no single element.
          return false;
        }
      },
      selector.repr());
}

namespace {

std::string members_repr(std::string_view name, const CowVec<Selector>& members) {
  std::vector<std::string> parts;
  for (const Selector& m : members) parts.push_back(selector_repr(m).str());
  return std::string(name) + format_paren_list(parts, false);
}

}  // namespace

Str selector_repr(const Selector& selector) {
  return std::visit(
      [&](const auto& s) -> Str {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, Selector::Elem>) {
          std::string out(s.element->name);
          // Three forms are possible: heading without filters, heading.where(:) with an empty
          // list, and heading.where(level: 1) with a filter.
          if (!s.filtered) return Str(out);
          if (s.filters.empty()) return Str(out + ".where(:)");
          Dict d;
          for (const SelectorFilter& f : s.filters) {
            // The key is label for the label field, otherwise the element's name for the field. If
            // no name is available the number is used, so field 7 gives the key 7.
            std::string key = "label";
            if (f.field != kLabelField) {
              const auto n = s.element->routines.field_name ? s.element->routines.field_name(f.field) : std::nullopt;
              key = n ? std::string(*n) : std::to_string(f.field);
            }
            d.insert(Str(key), f.value);
          }
          return Str(out + ".where" + value_repr(Value::dict(std::move(d))).str());
        } else if constexpr (std::is_same_v<S, Location>) {
          return Str("..");
        } else if constexpr (std::is_same_v<S, Label>) {
          return value_repr(Value::label(s));
        } else if constexpr (std::is_same_v<S, Selector::Regex>) {
          if (s.regex && s.regex->ops->repr) return s.regex->ops->repr(*s.regex);
          return Str("regex(..)");
        } else if constexpr (std::is_same_v<S, Selector::Can>) {
          // The text needs 11 characters before the digits, 16 digits, a bracket and the
          // terminator, 29 bytes in all. Only the upper half of the identity is shown, so two
          // capabilities can print alike.
          char buf[48];
          std::snprintf(buf, sizeof buf, "Capability(%016llx)", static_cast<unsigned long long>(s.capability.id.hi));
          return Str(buf);
        } else if constexpr (std::is_same_v<S, Selector::Or>) {
          return Str(members_repr("or", *s.members));
        } else if constexpr (std::is_same_v<S, Selector::And>) {
          return Str(members_repr("and", *s.members));
        } else {
          std::string out;
          if constexpr (std::is_same_v<S, Selector::Before>) {
            out = selector_repr(*s.selector).str() + ".before(" + selector_repr(*s.end).str();
          } else {
            out = selector_repr(*s.selector).str() + ".after(" + selector_repr(*s.start).str();
          }
          // Only the value that differs from the default is printed, as in heading.before(figure,
          // inclusive: false). The closing bracket is left to the end for this reason.
          if (!s.inclusive) out += ", inclusive: false";
          return Str(out + ")");
        }
      },
      selector.repr());
}

// The variant's index, then its parts. Two parts are fed by what they are rather than by where
// they are kept, so that a selector hashes alike in every run: an element by its type identity
// (not its descriptor's address), a label by its name (not its interned number, which depends
// on what was interned before it).
void selector_hash(const Selector& selector, HashSink& sink) {
  // The index separates variants that feed their parts in the same way, such as or and and, or
  // before and after.
  sink.write_u64(selector.repr().index());
  std::visit(
      [&](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, Selector::Elem>) {
          // Without an ops table there is no type identity to feed, so the qualified name stands
          // in for it.
          if (s.element->routines.ops) {
            sink.write_u128(s.element->routines.ops->type_id);
          } else {
            sink.write_str(s.element->qualified_name);
          }
          // The filter list, when there is one (an empty one included).
          sink.write_u64(s.filtered ? 1 : 0);
          // The flag and the count mirror what selector_eq compares: an element without a list
          // differs from one with an empty list.
          if (s.filtered) {
            sink.write_size(s.filters.size());
            for (const SelectorFilter& f : s.filters) {
              sink.write_u8(f.field);
              value_hash(f.value, sink);
            }
          }
        } else if constexpr (std::is_same_v<S, Location>) {
          sink.write_u128(s.hash);
          sink.write_u64(s.disambiguator);
          sink.write_u64(s.variant);
        } else if constexpr (std::is_same_v<S, Label>) {
          sink.write_str(pico_str_resolve(s.name));
        } else if constexpr (std::is_same_v<S, Selector::Regex>) {
          const auto* ops = s.regex ? static_cast<const RegexSearchOps*>(s.regex->ops->ext) : nullptr;
          // The pattern text is preferred, and the record's own hash is used if no pattern can be
          // had. A null regex adds nothing beyond the variant index.
          if (ops && ops->pattern) {
            sink.write_str(ops->pattern(*s.regex));
          } else if (s.regex) {
            s.regex->ops->hash(*s.regex, sink);
          }
        } else if constexpr (std::is_same_v<S, Selector::Can>) {
          // Half of the identity: equality compares all of it.
          sink.write_u64(s.capability.id.hi);
        } else if constexpr (std::is_same_v<S, Selector::Or> || std::is_same_v<S, Selector::And>) {
          // The count marks where a list ends. Without it, or(or(a), b) and or(or(a, b)) would
          // feed the same sequence. Members are fed in order, as equality compares them in order.
          sink.write_size(s.members->size());
          for (const Selector& m : *s.members) selector_hash(m, sink);
        } else if constexpr (std::is_same_v<S, Selector::Before>) {
          selector_hash(*s.selector, sink);
          selector_hash(*s.end, sink);
          sink.write_u8(s.inclusive ? 1 : 0);
        } else {
          selector_hash(*s.selector, sink);
          selector_hash(*s.start, sink);
          sink.write_u8(s.inclusive ? 1 : 0);
        }
      },
      selector.repr());
}

bool selector_eq(const Selector& a, const Selector& b) {
  // Also guarantees that the get_if below finds the same alternative in b and does not return
  // null.
  if (a.repr().index() != b.repr().index()) return false;
  return std::visit(
      [&](const auto& s) -> bool {
        using S = std::decay_t<decltype(s)>;
        const S& t = *std::get_if<S>(&b.repr());
        if constexpr (std::is_same_v<S, Selector::Elem>) {
          // Compares structure, not meaning: the same filters in another order make the selectors
          // unequal, though they match the same elements.
          if (s.element != t.element || s.filtered != t.filtered || s.filters.size() != t.filters.size()) return false;
          for (std::size_t i = 0; i < s.filters.size(); ++i) {
            if (s.filters[i].field != t.filters[i].field || !value_equal(s.filters[i].value, t.filters[i].value)) {
              return false;
            }
          }
          return true;
        } else if constexpr (std::is_same_v<S, Location> || std::is_same_v<S, Label>) {
          return s == t;
        } else if constexpr (std::is_same_v<S, Selector::Regex>) {
          // One shared record, or two null ones, settles the matter at once. Otherwise both must
          // use the same ops table before equals may be given the two records.
          if (s.regex.record() == t.regex.record()) return true;
          return s.regex && t.regex && s.regex->ops == t.regex->ops && s.regex->ops->equals &&
                 s.regex->ops->equals(*s.regex, *t.regex);
        } else if constexpr (std::is_same_v<S, Selector::Can>) {
          return s.capability == t.capability;
        } else if constexpr (std::is_same_v<S, Selector::Or> || std::is_same_v<S, Selector::And>) {
          if (s.members->size() != t.members->size()) return false;
          for (std::size_t i = 0; i < s.members->size(); ++i) {
            if (!selector_eq((*s.members)[i], (*t.members)[i])) return false;
          }
          return true;
        } else if constexpr (std::is_same_v<S, Selector::Before>) {
          return s.inclusive == t.inclusive && selector_eq(*s.selector, *t.selector) && selector_eq(*s.end, *t.end);
        } else {
          return s.inclusive == t.inclusive && selector_eq(*s.selector, *t.selector) &&
                 selector_eq(*s.start, *t.start);
        }
      },
      a.repr());
}

// Keeps the first match in traversal order, or returns nothing. No styles are passed, so filters
// see only what the element's own field lookup yields.
std::optional<Content> content_query_first(const Content& content, const Selector& selector) {
  std::optional<Content> found;
  auto visit = [&](const Content& c) {
    // The visitor cannot stop the traversal, so testing found first protects the earlier match and
    // spares further matching.
    if (!found && selector_matches(selector, c, nullptr)) found = c;
  };
  content_traverse(content, visit);
  return found;
}

// Counts the levels of combination: a leaf such as an element or label is 0, or(a, b) is 1, and
// or(a, and(b, c)) is 2. An or without members still counts as 1.
std::size_t selector_nesting(const Selector& selector) {
  return std::visit(
      [](const auto& s) -> std::size_t {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, Selector::Or> || std::is_same_v<S, Selector::And>) {
          std::size_t deepest = 0;
          for (const Selector& member : *s.members) deepest = std::max(deepest, selector_nesting(member));
          return deepest + 1;
        } else if constexpr (std::is_same_v<S, Selector::Before>) {
          return std::max(selector_nesting(*s.selector), selector_nesting(*s.end)) + 1;
        } else if constexpr (std::is_same_v<S, Selector::After>) {
          return std::max(selector_nesting(*s.selector), selector_nesting(*s.start)) + 1;
        } else {
          return 0;
        }
      },
      selector.repr());
}

}  // namespace zarvo
