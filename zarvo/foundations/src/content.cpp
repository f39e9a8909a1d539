/*
 * Implements the shared, reference-counted content handle: releasing and cloning records, hashing,
 * comparing, field access, printing and walking. A handle pairs a record with the operations of
 * its element kind, and the functions here reach the element's own data through those. Label,
 * location and lifecycle changes go through content_header_mut, which first makes the handle the
 * sole holder of its record. Release, digests, equality and walks keep pending work in lists
 * rather than on the call stack, so deep trees don't exhaust it.
 */
#include "zarvo/foundations/content.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "src/expanded_size.h"
#include "zarvo/foundations/elements/sequence.h"
#include "zarvo/foundations/field_value.h"
#include "zarvo/foundations/repr.h"

namespace zarvo {

// ---- release --------------------------------------------------------------------------------

namespace {

// Records whose last holder went while another record was being freed. They are chained
// through their (now unused) count word, so the list needs no storage and nothing to tear down
// when a thread ends.
thread_local ElementRecord* pending_release = nullptr;
thread_local bool releasing = false;

void free_record(ElementRecord* r) noexcept { element_ops_of(*r).free(r); }

}  // namespace

// Frees a record without nesting. If A is the last holder of B and B of C, freeing A releases B,
// which is merely chained because releasing is set; the loop then frees B, which chains C, and so
// on at a constant stack depth.
void element_record_release(Record* record) noexcept {
  auto* r = static_cast<ElementRecord*>(record);
  if (releasing) {
    // The last holder is gone, so no one else can reach the record: its count word is free to
    // carry the link, and relaxed order is enough.
    r->rc.count.store(reinterpret_cast<std::uintptr_t>(pending_release), std::memory_order_relaxed);
    pending_release = r;
    return;
  }
  releasing = true;
  free_record(r);
  while (pending_release) {
    ElementRecord* next = pending_release;
    // The link lives inside the record, so it must be read before free_record gives up the memory.
    pending_release = reinterpret_cast<ElementRecord*>(next->rc.count.load(std::memory_order_relaxed));
    free_record(next);
  }
  releasing = false;
}

// ---- capabilities ---------------------------------------------------------------------------

const void* element_capability(const ElementDescriptor& element, CapabilityId id) noexcept {
  // The element's own list is searched first, so its entry wins over an installed one with the
  // same id.
  for (const Capability& c : element.capabilities) {
    // A capability without a table answers with the entry's own address, so that null keeps
    // meaning "not supported".
    if (c.id == id) return c.table ? c.table : &c;
  }
  if (const auto* more = element.installed_capabilities.load(std::memory_order_acquire)) {
    for (const Capability& c : *more) {
      if (c.id == id) return c.table ? c.table : &c;
    }
  }
  return nullptr;
}

// Replaces the installed list as a whole. The span is kept by pointer, so it and its entries must
// outlive later lookups; the release store pairs with the acquire load in element_capability.
void install_element_capabilities(const ElementDescriptor& element, const std::span<const Capability>* list) noexcept {
  element.installed_capabilities.store(list, std::memory_order_release);
}

// ---- records --------------------------------------------------------------------------------

const ElementRecord* Content::record() const noexcept { return rec_.get(); }

const ElementDescriptor& content_element(const Content& c) noexcept { return *c.ops()->descriptor; }

// Gives a record that may be changed, cloning it first if other handles share it, so that those
// keep the old state. Needs a non-empty handle. A reference taken to the record before the call
// may afterwards point to the old one.
ElementRecord& content_header_mut(Content& c) {
  if (!c.record_handle().is_unique()) {
    Rc<ElementRecord> fresh = c.ops()->clone(*c.record());
    c = Content(std::move(fresh), c.ops(), c.span());
  }
  // The only holder may change the record.
  return const_cast<ElementRecord&>(*c.record());
}

std::uint64_t content_expanded_size(const Content& content) {
  if (!content) return 0;
  return detail::expanded_size(
      content, [](const Content& c) { return c ? c.record()->expanded_size.load(std::memory_order_relaxed) : 1; },
      [](const Content& c, auto&& f) {
        if (const auto visit = c.ops()->visit_children) {
          auto nonempty = [&](const Content& child) {
            if (child) f(child);
          };
          visit(*c.record(), nonempty);
        }
      },
      [](const Content& c, std::uint64_t n) { c.record()->expanded_size.store(n, std::memory_order_relaxed); });
}

void content_kind_fault(const Content& c, std::string_view wanted) {
  const std::string_view found = c ? c.ops()->descriptor->qualified_name : std::string_view("nothing");
  std::fprintf(stderr, "zarvo: changing a %.*s element as a %.*s\n", static_cast<int>(found.size()), found.data(),
               static_cast<int>(wanted.size()), wanted.data());
  std::abort();
}

Content content_clone(const Content& c, Span span) { return Content(c.ops()->clone(*c.record()), c.ops(), span); }

// Bits 0 to 63 sit in lifecycle and later ones in lifecycle_more, which starts at bit 64: bit 130
// is bit 2 of word 130 / 64 - 1 = 1. A word not stored yet reads as unset.
bool content_lifecycle_bit(const Content& c, std::size_t n) noexcept {
  const ElementRecord& r = *c.record();
  if (n < 64) return (r.lifecycle >> n) & 1u;
  const std::size_t word = n / 64 - 1;
  if (word >= r.lifecycle_more.size()) return false;
  return (r.lifecycle_more[word] >> (n % 64)) & 1u;
}

void content_set_lifecycle_bit(Content& c, std::size_t n) {
  ElementRecord& r = content_header_mut(c);
  if (n < 64) {
    r.lifecycle |= std::uint64_t{1} << n;
    return;
  }
  const std::size_t word = n / 64 - 1;
  while (r.lifecycle_more.size() <= word) r.lifecycle_more.push_back(0);
  r.lifecycle_more.at_mut(word) |= std::uint64_t{1} << (n % 64);
}

void content_set_label(Content& c, Label label) { content_header_mut(c).label = label; }
void content_set_location(Content& c, const Location& location) { content_header_mut(c).location = location; }

// ---- hashing --------------------------------------------------------------------------------

namespace {

Hash128 compute_digest(const ElementRecord& r) {
  Hasher h;
  HashSinkFor<Hasher> sink(h);
  element_ops_of(r).hash_into(r, sink);
  return h.finish();
}

}  // namespace

Hash128 content_element_digest(const Content& content) {
  // An empty handle is no element; it stands for the empty content.
  if (!content) return content_element_digest(content_empty());
  const ElementRecord* root = content.record();
  if (auto h = root->element_hash.get()) return *h;
  // Digests of the uncached records below are computed bottom-up with a stack of our own, so
  // the element's own hash finds every child cached and deep trees need no deep recursion.
  struct Frame {
    const ElementRecord* rec;
    bool expanded;
  };
  std::vector<Frame> stack{{root, false}};
  while (!stack.empty()) {
    // Frames are reached by index and the record pointer is copied, since push_back may move the
    // frames.
    const std::size_t top = stack.size() - 1;
    const ElementRecord* rec = stack[top].rec;
    if (rec->element_hash.get()) {
      stack.pop_back();
      continue;
    }
    // The first visit queues the uncached children above this frame. The frame comes up again once
    // they are done, and is hashed then.
    if (!stack[top].expanded) {
      stack[top].expanded = true;
      auto push = [&](const Content& child) {
        if (child && !child.record()->element_hash.get()) stack.push_back({child.record(), false});
      };
      element_ops_of(*rec).visit_children(*rec, push);
      continue;
    }
    const_cast<HashCell&>(rec->element_hash).set(compute_digest(*rec));
    stack.pop_back();
  }
  return *root->element_hash.get();
}

// Label, location and lifecycle are hashed afresh here, beside the cached element digest. The 1 or
// 0 before an optional part keeps its absence from reading like the data that follows.
void content_hash_record(const Content& content, HashSink& sink) {
  if (!content) {
    content_hash_record(content_empty(), sink);
    return;
  }
  const ElementRecord& e = *content.record();
  if (e.label) {
    sink.write_u64(1);
    sink.write_str(pico_str_resolve(e.label->name));  // by text: ids depend on interning order
  } else {
    sink.write_u64(0);
  }
  if (e.location) {
    sink.write_u64(1);
    sink.write_u128(e.location->hash);
    sink.write_u64(e.location->disambiguator);
    sink.write_u64(e.location->variant);
  } else {
    sink.write_u64(0);
  }
  sink.write_u64(e.lifecycle);
  if (e.lifecycle_more.empty()) {
    sink.write_u64(0);
  } else {
    sink.write_u64(1);
    sink.write_size(e.lifecycle_more.size());
    for (std::uint64_t w : e.lifecycle_more) sink.write_u64(w);
  }
  sink.write_u128(content_element_digest(content));
}

// Adds the handle's own span, which content_hash_record leaves out, so one record under two spans
// gives two hashes.
Hash128 content_hash128(const Content& content) {
  Hasher h;
  HashSinkFor<Hasher> sink(h);
  content_hash_record(content, sink);
  sink.write_u64(content.span().raw());
  return h.finish();
}

// ---- equality -------------------------------------------------------------------------------

bool content_eq(const Content& a, const Content& b) {
  // Pairs still to compare; an element's fields push its contents here instead of recursing.
  ContentPairs pending{{&a, &b}};
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    if (!*x || !*y) {
      if (static_cast<bool>(*x) != static_cast<bool>(*y)) return false;
      continue;
    }
    if (x->ops()->descriptor != y->ops()->descriptor) return false;
    if (x->record() == y->record()) continue;
    // True means equal so far: nested contents are queued in pending and may still differ. The
    // queue holds pointers, so what equals pushes must stay alive until the loop has compared it.
    if (!x->ops()->equals(*x->record(), *y->record(), pending)) return false;
  }
  return true;
}

// ---- fields ---------------------------------------------------------------------------------

std::string_view content_element_name(const Content& content) noexcept {
  return content ? content.ops()->descriptor->name : std::string_view();
}

// An empty handle, an unset label or an unknown name gives nullopt. The label lives in the record
// header, so it is resolved before the element's own field ids.
std::optional<Value> content_field_by_name(const Content& content, std::string_view name) {
  if (!content) return std::nullopt;
  const ElementRecord& r = *content.record();
  if (name == "label") {
    if (r.label) return Value::label(*r.label);
    return std::nullopt;
  }
  const auto id = content_element(content).routines.field_id(name);
  if (!id) return std::nullopt;
  return content.ops()->field(r, *id);
}

bool content_has_field(const Content& content, std::string_view name) {
  if (!content) return false;
  const ElementRecord& r = *content.record();
  if (name == "label") return r.label.has_value();
  const auto id = content_element(content).routines.field_id(name);
  return id && content.ops()->has(r, *id);
}

Dict content_fields(const Content& content) {
  if (!content) return {};
  Dict d = content.ops()->fields(*content.record());
  if (content.record()->label) d.insert(Str("label"), Value::label(*content.record()->label));
  return d;
}

namespace {

// Nested content deeper than this prints as "..": the text of a deep tree grows with the
// square of its depth (each level indents the lines below it).
constexpr int kMaxReprDepth = 64;
thread_local int repr_depth = 0;

}  // namespace

Str content_repr(const Content& content) {
  if (!content) return Str("[]");
  // The outermost call sees 0 and the 64th level sees 63, so the 65th prints as "..".
  if (repr_depth >= kMaxReprDepth) return Str("..");
  // The element's repr comes back here for nested content, so the count must drop again afterwards
  // or siblings would seem nested.
  ++repr_depth;
  Str out = content.ops()->repr(*content.record());
  --repr_depth;
  return out;
}

// ---- walks ----------------------------------------------------------------------------------

void content_for_each_leaf(const Content& content, ContentVisitor visit) {
  std::vector<const Content*> stack{&content};
  while (!stack.empty()) {
    const Content* c = stack.back();
    stack.pop_back();
    if (const SequenceElem* seq = content_to<SequenceElem>(*c)) {
      // Pushed in reverse so that the first child is popped first. The sequence itself is not
      // visited, and an empty one yields nothing.
      for (std::size_t i = seq->children.size(); i-- > 0;) stack.push_back(&seq->children[i]);
    } else {
      visit(*c);
    }
  }
}

// Visits an element before its contents, in field order. Content in arrays is reached, nested
// arrays included, but dictionaries are not opened.
void content_traverse(const Content& content, ContentVisitor visit) {
  // Values still to walk, the next one last; arrays are opened in place.
  std::vector<Value> stack{Value::content(content)};
  while (!stack.empty()) {
    Value v = std::move(stack.back());
    stack.pop_back();
    if (v.is(Tag::Content)) {
      const Content& c = v.as_content();
      if (!c) continue;
      visit(c);
      const Dict fields = c.ops()->fields(*c.record());
      for (std::size_t i = fields.size(); i-- > 0;) {
        const Value& f = fields.value_at(i);
        // The copy on the stack keeps the child's record alive after fields is gone.
        if (f.is(Tag::Content) || f.is(Tag::Array)) stack.push_back(f);
      }
    } else if (v.is(Tag::Array)) {
      const Array& items = v.as_array();
      for (std::size_t i = items.size(); i-- > 0;) {
        if (items[i].is(Tag::Content) || items[i].is(Tag::Array)) stack.push_back(items[i]);
      }
    }
  }
}

Str content_plain_text(const Content& content) {
  std::string out;
  auto append = [&](const Content& c) {
    // Elements without the capability add no text, but their fields are still walked, so text
    // deeper down is kept.
    if (const auto* cap = content_capability<PlainTextCapability>(c)) cap->plain_text(*c.record(), out);
  };
  content_traverse(content, append);
  return Str(out);
}

}  // namespace zarvo
