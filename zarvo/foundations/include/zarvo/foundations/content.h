#pragma once

// Content: one element of some kind in a shared record, with the kind's operation table.
//
// A record holds a small header (label, location, lifecycle marks), the cached 128-bit hash of
// the element and the element's own fields. Copies of a content share the record; a change
// goes through `content_payload_mut` or `content_header_mut`, which copy the record first when
// it is shared, so other holders keep what they saw. Every consumer reaches any field by its
// 8-bit id through the table, without knowing the element's type.
//
// Content can nest deeply (a loop can wrap content in an element a hundred thousand times), so
// releasing, hashing and comparing never recurse along the tree, and the repr cuts the depth.

#include <atomic>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "zarvo/foundations/descriptors.h"
#include "zarvo/foundations/diag.h"
#include "zarvo/foundations/element_kinds.h"
#include "zarvo/foundations/value.h"
#include "zarvo/utils/hash.h"

namespace zarvo {

// A located element's identity in the laid-out document.
struct Location {
  Hash128 hash;
  std::uint64_t disambiguator = 0;
  std::uint64_t variant = 0;
  friend bool operator==(const Location&, const Location&) = default;
};

// The `location` value of a located element (its methods belong to the introspection).
extern const TypeDescriptor kLocationType;
Value location_value(const Location& location);
const Location* location_of(const Value& value) noexcept;

// The header every element record starts with; the element's fields follow it.
struct ElementRecord : Record {
  explicit ElementRecord(const RecordOps* ops) noexcept : Record(ops) {}
  // A copy keeps the header and the cached hash: it is the same element about to change.
  ElementRecord(const ElementRecord& o) noexcept
      : Record(o.ops), label(o.label), location(o.location), lifecycle(o.lifecycle),
        lifecycle_more(o.lifecycle_more), element_hash(o.element_hash),
        expanded_size(o.expanded_size.load(std::memory_order_relaxed)) {}

  std::optional<Label> label;
  std::optional<Location> location;
  // Bits 0..63 inline; bit n >= 64 in word n / 64 - 1 of the list.
  std::uint64_t lifecycle = 0;
  CowVec<std::uint64_t> lifecycle_more{};
  // The hash of the fields (not of the header); zero words until computed.
  HashCell element_hash;
  // `content_expanded_size` of the element; 0 until computed.
  mutable std::atomic<std::uint64_t> expanded_size{0};
};

// The record of an element of type E.
template <class E>
struct ElementBox final : ElementRecord {
  ElementBox(const ElementOps& ops, E e);
  ElementBox(const ElementBox&) = default;
  E elem;
};

// Content pairs whose equality an element's `equals` leaves to the caller, so comparing deep
// trees needs no recursion.
using ContentPairs = std::vector<std::pair<const Content*, const Content*>>;

// A callback over contents, without allocation.
class ContentVisitor {
 public:
  template <class F>
  ContentVisitor(F& f) noexcept  // NOLINT: implicit by design
      : ctx_(&f), fn_([](void* ctx, const Content& c) { (*static_cast<F*>(ctx))(c); }) {}
  void operator()(const Content& c) const { fn_(ctx_, c); }

 private:
  void* ctx_;
  void (*fn_)(void*, const Content&);
};

// The operations of one element kind. Entries take the record; kinds are told apart by
// `type_id` or `descriptor`, never by the table's address.
struct ElementOps {
  // First member: the record's own table, through which a shared handle frees it.
  RecordOps record;
  const ElementDescriptor* descriptor = nullptr;
  Hash128 type_id;
  void (*free)(ElementRecord* record) noexcept = nullptr;
  Str (*repr)(const ElementRecord& e) = nullptr;
  // Whether the element holds a value of its own for the field.
  bool (*has)(const ElementRecord& e, FieldId id) = nullptr;
  // The element's own value of the field; absent when unset, style-only or unknown.
  std::optional<Value> (*field)(const ElementRecord& e, FieldId id) = nullptr;
  // The own value, else (for a settable field) the chain's value or the default.
  std::optional<Value> (*field_in_styles)(const ElementRecord& e, FieldId id, const StyleChain& styles) = nullptr;
  // Gives every unset settable field the chain's value (folded fields are rewritten).
  void (*fill_from_styles)(ElementRecord& e, const StyleChain& styles) = nullptr;
  // Every field the element holds, by name, in field order.
  Dict (*fields)(const ElementRecord& e) = nullptr;
  // A new record with the same header, cached hash and fields (shared parts shared).
  Rc<ElementRecord> (*clone)(const ElementRecord& e) = nullptr;
  // The kind's identity word, then every stored field in field order.
  void (*hash_into)(const ElementRecord& e, HashSink& sink) = nullptr;
  // Field equality with another record of the same kind; content fields are pushed onto
  // `deferred` rather than compared here.
  bool (*equals)(const ElementRecord& a, const ElementRecord& b, ContentPairs& deferred) = nullptr;
  // The contents held directly in the fields, in field order.
  void (*visit_children)(const ElementRecord& e, ContentVisitor visit) = nullptr;
};

template <class E>
ElementBox<E>::ElementBox(const ElementOps& ops, E e) : ElementRecord(&ops.record), elem(std::move(e)) {}

// The shared release of element records: a record whose last holder goes is freed after the
// release that is running, never inside it, so long chains free without recursion.
void element_record_release(Record* record) noexcept;

inline const ElementOps& element_ops_of(const ElementRecord& r) noexcept {
  return *reinterpret_cast<const ElementOps*>(r.ops);
}

// ---- kinds, packing and downcasts ---------------------------------------------------------

// Each element type E declares `static constexpr ElementKey kKey` and `static const
// ElementDescriptor kElem` (whose routines hold the kind's table).
template <class E>
Content pack(E elem) {
  const ElementOps* ops = E::kElem.routines.ops;
  Rc<ElementRecord> rec = Rc<ElementBox<E>>::make(*ops, std::move(elem));
  return Content(std::move(rec), ops);
}

template <class E>
bool content_is(const Content& c) noexcept {
  return c && c.ops()->type_id == E::kKey.id;
}

// The element, when the content is of kind E.
template <class E>
const E* content_to(const Content& c) noexcept {
  return content_is<E>(c) ? &static_cast<const ElementBox<E>*>(c.record())->elem : nullptr;
}

// The element's fields copied out (the content is released), or the content back.
template <class E>
std::expected<E, Content> content_unpack(Content c) {
  if (const E* e = content_to<E>(c)) return E(*e);
  return std::unexpected(std::move(c));
}

const ElementDescriptor& content_element(const Content& c) noexcept;

// ---- copy on write ------------------------------------------------------------------------

// The record for a change of the header only (label, location, lifecycle); the cached hash
// stays. Copies the record first when it is shared.
ElementRecord& content_header_mut(Content& c);
// The element for a change of its fields; the cached hash is reset.
[[noreturn]] void content_kind_fault(const Content& c, std::string_view wanted);
template <class E>
E& content_payload_mut(Content& c) {
  if (!content_is<E>(c)) content_kind_fault(c, E::kKey.key);
  ElementRecord& r = content_header_mut(c);
  r.element_hash.reset();
  r.expanded_size.store(0, std::memory_order_relaxed);
  return static_cast<ElementBox<E>&>(r).elem;
}
// A copy of the record with one holder, the same header and cached hash, and the given span.
Content content_clone(const Content& c, Span span);

// ---- header -------------------------------------------------------------------------------

bool content_lifecycle_bit(const Content& c, std::size_t n) noexcept;
void content_set_lifecycle_bit(Content& c, std::size_t n);
void content_set_label(Content& c, Label label);
void content_set_location(Content& c, const Location& location);

// ---- hashing and equality -----------------------------------------------------------------

// The cached hash of the element's fields, computed once per record state.
Hash128 content_element_digest(const Content& content);
// The record feed: label, location, lifecycle marks, then the element digest; no span.
void content_hash_record(const Content& content, HashSink& sink);
// The record feed followed by the span: the hash a memoisation key takes.
Hash128 content_hash128(const Content& content);
// Same kind and equal fields; labels, locations, lifecycle marks and spans take no part.
bool content_eq(const Content& a, const Content& b);

// ---- fields -------------------------------------------------------------------------------

std::string_view content_element_name(const Content& content) noexcept;
// "label" answers the label; any other name goes through the kind's field ids.
std::optional<Value> content_field_by_name(const Content& content, std::string_view name);
bool content_has_field(const Content& content, std::string_view name);
// The element's fields, then "label" when labelled.
Dict content_fields(const Content& content);
Str content_repr(const Content& content);

// ---- building -----------------------------------------------------------------------------

// A sequence without children.
Content content_empty();
// None: empty content; one: that content itself; more: a new sequence (nothing flattened).
Content content_sequence(CowVec<Content> children);
// Concatenation (the `+` of content): appends to an unshared sequence in place.
Content content_add(Content a, Content b);
Content content_add_borrowed(Content a, const Content& b);
void content_add_assign(Content& target, Content b);
// The most copies `[..] * n` makes. Repetition is the one building step that can fail: every
// other one grows content by what the document itself holds, but a count is a single number,
// and `[a] * 1000000000` would otherwise ask for gigabytes before anything could stop it.
#ifdef ZARVO_FUZZ_BOUNDS
inline constexpr std::uint64_t kMaxContentRepeat = std::uint64_t{1} << 16;
#else
inline constexpr std::uint64_t kMaxContentRepeat = std::uint64_t{1} << 20;
#endif
// Repetition (the `*` of content by an integer); "cannot repeat this content {n} times"
// above the bound.
StrResult<Content> content_repeat(Content content, std::uint64_t n);
// Visits the pieces of nested sequences in order (styled and other elements are leaves).
void content_for_each_leaf(const Content& content, ContentVisitor visit);
// Visits the content, then every content reached through fields (arrays included), outermost
// first, in field order.
void content_traverse(const Content& content, ContentVisitor visit);

// ---- capabilities -------------------------------------------------------------------------

template <class Cap>
const Cap* content_capability(const Content& c) noexcept {
  return c ? static_cast<const Cap*>(element_capability(content_element(c), Cap::kId)) : nullptr;
}

// The element appends its text (text, raw, spaces).
struct PlainTextCapability {
  static constexpr CapabilityId kId = capability_id("PlainTextCapability");
  void (*plain_text)(const ElementRecord& e, std::string& out);
};
// Marker of the kinds that receive a location during layout.
struct LocatableCapability {
  static constexpr CapabilityId kId = capability_id("LocatableCapability");
};
// Marker of the kinds that a label written after them passes over.
struct NoLabelCapability {
  static constexpr CapabilityId kId = capability_id("NoLabelCapability");
};

// How many elements the content holds when every shared part is counted as often as it
// occurs: the work of walking it. Content can share a part many times at little cost
// (`c = [#c #c]` doubles it), so a walk over it can take far longer than building it; the
// evaluator refuses content beyond kMaxContentElements. Saturates; cached in the records.
inline constexpr std::uint64_t kMaxContentElements = std::uint64_t{1} << 24;
std::uint64_t content_expanded_size(const Content& content);

// The text of every element with the plain-text capability, in traversal order.
Str content_plain_text(const Content& content);

// Elements the value layer makes: a run of text, and inline raw code in a language.
Content pack_text(Str text);
Content pack_raw_inline(Str text, Str lang);

}  // namespace zarvo
