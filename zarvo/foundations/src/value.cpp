/*
 * Implements how values copy, move and drop their payloads, and the symbol, bytes and function
 * types that such payloads hold. The tag in a value's header selects the C++ type of its raw
 * payload, and one dispatcher makes that choice for copying, moving and dropping alike. Symbols
 * pick a character from a list of variants by their active modifiers, bytes cache a digest in
 * their record, and functions wrap a descriptor, a closure or a partial application. Nested drops
 * share a depth counter and a parking list per thread.
 */
#include "zarvo/foundations/value.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "zarvo/foundations/content.h"
#include "zarvo/foundations/scope.h"
#include "src/records.h"

namespace zarvo {

// ---- copying and dropping ------------------------------------------------------------------

// Calls f with the payload type of every shared (or sometimes shared) kind.
template <class F>
static void with_shared_payload(Tag tag, F&& f) {
  // The type chosen for a tag must be the one the payload was constructed with, because the
  // callers read and destroy raw storage as that type. A new shared kind needs a case here.
  switch (tag) {
    case Tag::Gradient: f.template operator()<Gradient>(); break;
    case Tag::Pattern:
    case Tag::Styles:
    case Tag::Plugin:
    case Tag::Dyn: f.template operator()<Rc<Record>>(); break;
    case Tag::Symbol: f.template operator()<Symbol>(); break;
    case Tag::Version: f.template operator()<Version>(); break;
    case Tag::Str: f.template operator()<Str>(); break;
    case Tag::Bytes: f.template operator()<Bytes>(); break;
    case Tag::Content: f.template operator()<Content>(); break;
    case Tag::Array: f.template operator()<Array>(); break;
    case Tag::Dict: f.template operator()<Dict>(); break;
    case Tag::Func: f.template operator()<Function>(); break;
    case Tag::Args: f.template operator()<Arguments>(); break;
    case Tag::Module: f.template operator()<Module>(); break;
    default:
      std::fputs("zarvo: plain value on the shared path\n", stderr);
      // Going on would treat the payload as a type it does not have, so the process ends instead.
      std::abort();
  }
}

// Constructs into raw storage without destroying anything first, so this value must not hold a
// live payload when it is called.
void Value::copy_from(const Value& o) {
  header_ = o.header_;
  with_shared_payload(o.tag(), [&]<class T>() { ::new (static_cast<void*>(payload_)) T(o.get<T>()); });
}

void Value::move_from(Value&& o) noexcept {
  header_ = o.header_;
  with_shared_payload(o.tag(), [&]<class T>() {
    T& src = o.get_mut<T>();
    ::new (static_cast<void*>(payload_)) T(std::move(src));
    // The moved-from payload is still an object and has to be destroyed here. Clearing the header
    // afterwards leaves the source in the same state as a dropped value, so the payload is not
    // destroyed twice.
    src.~T();
  });
  o.header_ = 0;
}

namespace {

// Dropping a value drops the values its payload holds, which recurses as deep as values nest,
// and a loop in a document can nest them a million levels deep. Up to a depth the drop recurses;
// deeper values are parked, and the outermost drop drops the parked ones in a loop, each again
// with the full depth below it. The stack use stays bounded whatever the nesting.
struct DropState {
  // Number of payload destructions now in progress on this thread, one inside the other.
  int depth = 0;
  // Values met at the depth limit, owned by this list until the outermost drop takes them out.
  std::vector<Value> parked;
};
// Being per thread, the counter and the list need no lock.
thread_local DropState drop_state;
constexpr int kDropDepth = 64;

}  // namespace

void Value::destroy_slow() noexcept {
  // A payload kept inline (a short string) owns nothing; parking it would also re-enter the
  // parking list while that list moves its items.
  if (is_plain()) {
    header_ = 0;
    return;
  }
  DropState& state = drop_state;
  // In a chain of singly owned values, the first descent drops 64 and parks the 65th. A parked
  // value starts from depth 1, so 63 more go before the next is parked.
  if (state.depth >= kDropDepth) {
    state.parked.push_back(std::move(*this));
    header_ = 0;
    return;
  }
  ++state.depth;
  // The payload's destructor may drop nested values and so re-enter this function, which is why
  // the depth is raised before this call.
  with_shared_payload(tag(), [&]<class T>() { get_mut<T>().~T(); });
  header_ = 0;
  if (state.depth == 1) {
    while (!state.parked.empty()) {
      // The value leaves the list before it is dropped at the end of the loop body, because that
      // drop may park more values and reallocate the list.
      Value next = std::move(state.parked.back());
      state.parked.pop_back();
    }
  }
  // Lowered after the loop, so the drops made inside it run at depth 2 or more and do not start a
  // loop of their own.
  --state.depth;
}

// Keeps the colour inside the value: the space goes into the header above the low byte, and the
// slot with `ops` and the components is copied into the payload. `ops` is held as a bare pointer.
Value Value::color(const Color& c, const ColorOps* ops) noexcept {
  Value v = with_tag(Tag::Color);
  v.header_ |= std::uint64_t{c.space} << 8;
  ColorSlot slot{ops, {}};
  std::memcpy(slot.components, c.components, sizeof slot.components);
  std::memcpy(v.payload_, &slot, sizeof slot);
  return v;
}

Color Value::as_color() const noexcept {
  Color c;
  // The narrowing cast cuts off the header bits above the space, undoing the shift in
  // Value::color.
  c.space = static_cast<std::uint8_t>(header_ >> 8);
  std::memcpy(c.components, get<ColorSlot>().components, sizeof c.components);
  return c;
}

// Covers the kinds whose payload is a generic record. Symbols, bytes and functions may have
// records of their own, but give null here. The pointer is borrowed from the value.
const Record* Value::record() const noexcept {
  switch (tag()) {
    case Tag::Gradient: return get<Gradient>().record.record();
    case Tag::Pattern:
    case Tag::Styles:
    case Tag::Plugin:
    case Tag::Dyn: return get<Rc<Record>>().record();
    default: return nullptr;
  }
}

// ---- symbols -------------------------------------------------------------------------------

namespace {

// Splits a modifier text at "." and drops empty pieces.
template <class F>
void for_each_modifier(std::string_view text, F&& f) {
  // "r..long" yields "r" and "long". Without a further dot, substr takes the whole remainder and
  // the loop ends after it.
  while (!text.empty()) {
    const std::size_t dot = text.find('.');
    const std::string_view piece = text.substr(0, dot);
    if (!piece.empty()) f(piece);
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
}

// Compares whole pieces, so "l" is not found in "long".
bool has_modifier(std::string_view modifiers, std::string_view name) {
  bool found = false;
  for_each_modifier(modifiers, [&](std::string_view m) { found = found || m == name; });
  return found;
}

// The first best-fitting variant: it holds every active modifier; more of them matched wins,
// then fewer modifiers of its own; the earlier one wins a tie.
template <class Get>
std::optional<char32_t> select_variant(std::size_t count, Get&& get, std::string_view active) {
  // Without active modifiers every variant fits and none matches: the first with the fewest
  // modifiers wins, and a variant without any (the default, mostly listed first) ends the search.
  if (active.empty()) {
    std::optional<char32_t> best;
    std::size_t best_total = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const auto [modifiers, ch] = get(i);
      if (modifiers.empty()) return ch;
      std::size_t total = 0;
      for_each_modifier(modifiers, [&](std::string_view) { ++total; });
      // The strict comparison keeps the earlier of two equals: among "r.long", "r" and "l" the
      // result is "r", with one modifier.
      if (!best || total < best_total) {
        best = ch;
        best_total = total;
        if (total == 0) return best;
      }
    }
    return best;
  }
  std::optional<char32_t> best;
  std::size_t best_matched = 0, best_total = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const auto [modifiers, ch] = get(i);
    bool fits = true;
    // The order of modifiers does not matter: active "long.r" fits a variant listed as "r.long".
    for_each_modifier(active, [&](std::string_view m) { fits = fits && has_modifier(modifiers, m); });
    if (!fits) continue;
    std::size_t matched = 0, total = 0;
    for_each_modifier(modifiers, [&](std::string_view m) {
      ++total;
      if (has_modifier(active, m)) ++matched;
    });
    // For active "r", the variants "r.long" and "r" both match once, and "r" wins with a total of
    // 1 against 2.
    if (!best || matched > best_matched || (matched == best_matched && total < best_total)) {
      best = ch;
      best_matched = matched;
      best_total = total;
    }
  }
  return best;
}

// A record draws its variants from a static list or from `owned`; a non-null static_list decides
// for the former.
std::optional<char32_t> select_in(const SymbolRecord& rec, std::string_view active) {
  if (rec.static_list) {
    return symbol_select_variant(rec.static_list, rec.static_count, active);
  }
  return select_variant(
      rec.owned.size(),
      [&](std::size_t i) { return std::pair<std::string_view, char32_t>(rec.owned[i].modifiers.view(), rec.owned[i].ch); },
      active);
}

}  // namespace

const RecordOps SymbolRecord::kOps{.kind = "symbol", .destroy = &destroy_record<SymbolRecord>};

std::optional<char32_t> symbol_select_variant(const SymbolVariant* list, std::size_t count,
                                              std::string_view active) {
  return select_variant(
      count, [&](std::size_t i) { return std::pair<std::string_view, char32_t>(list[i].modifiers, list[i].ch); },
      active);
}

// The new symbol has no active modifiers, so get() picks the default variant. `variants` must not
// be empty, or get() finds nothing and aborts.
Symbol Symbol::constructed(CowVec<OwnedVariant> variants) {
  auto rec = Rc<SymbolRecord>::make();
  rec.get_mut()->owned = std::move(variants);
  return Symbol(Repr(std::move(rec)));
}

char32_t Symbol::get() const noexcept {
  switch (form()) {
    case Form::Single: return std::get<char32_t>(repr_);
    case Form::Static: {
      const auto& s = std::get<StaticList>(repr_);
      // Without active modifiers a non-empty list yields some variant, so the dereference relies
      // on static lists having at least one entry.
      return *symbol_select_variant(s.list, s.count, {});
    }
    case Form::Modified: {
      const auto picked = select_in(*std::get<Rc<SymbolRecord>>(repr_), std::get<Rc<SymbolRecord>>(repr_)->active);
      // modified() refuses modifiers that select nothing, so in this code an empty owned list is
      // what can lead here.
      if (!picked) {
        std::fputs("zarvo: symbol without a fitting variant\n", stderr);
        std::abort();
      }
      return *picked;
    }
  }
  return 0;
}

// The view points into the symbol's record and must not outlive it.
std::string_view Symbol::active() const noexcept {
  if (form() != Form::Modified) return {};
  return std::get<Rc<SymbolRecord>>(repr_)->active.view();
}

std::expected<Symbol, Str> Symbol::modified(std::string_view modifier) const {
  Rc<SymbolRecord> rec;
  switch (form()) {
    case Form::Single: return std::unexpected(Str("unknown symbol modifier"));
    case Form::Static: {
      const auto& s = std::get<StaticList>(repr_);
      // A static symbol has no place for active modifiers, so it gets a record that refers to the
      // same list.
      rec = Rc<SymbolRecord>::make();
      rec.get_mut()->static_list = s.list;
      rec.get_mut()->static_count = s.count;
      break;
    }
    case Form::Modified: rec = std::get<Rc<SymbolRecord>>(repr_); break;
  }
  // The record may still be shared with this symbol, hence make_mut; changing it in place would
  // alter this symbol's modifiers too.
  SymbolRecord& r = rec.make_mut();
  if (!r.active.empty()) r.active.push_back('.');
  r.active.append(modifier);
  // The test covers the combination, not the new modifier alone: with "r" active, adding "long"
  // succeeds only if one variant holds both.
  if (!select_in(r, r.active)) return std::unexpected(Str("unknown symbol modifier"));
  return Symbol(Repr(std::move(rec)));
}

// Must feed the same data for any two symbols that operator== calls equal. It therefore hashes
// list contents, not addresses, and writes the form and the lengths first to keep different shapes
// apart.
void Symbol::hash_into(HashSink& sink) const {
  sink.write_i64(static_cast<std::int64_t>(form()));
  auto feed_static = [&](const SymbolVariant* list, std::size_t n) {
    sink.write_size(n);
    for (std::size_t i = 0; i < n; ++i) {
      sink.write_str(list[i].modifiers);
      sink.write_u32(static_cast<std::uint32_t>(list[i].ch));
    }
  };
  switch (form()) {
    case Form::Single: sink.write_u32(static_cast<std::uint32_t>(std::get<char32_t>(repr_))); break;
    case Form::Static: {
      const auto& s = std::get<StaticList>(repr_);
      feed_static(s.list, s.count);
      break;
    }
    case Form::Modified: {
      const SymbolRecord& r = *std::get<Rc<SymbolRecord>>(repr_);
      if (r.static_list) {
        // The 1 or 2 records where the variants come from, since operator== treats a static and an
        // owned list as different even with equal contents.
        sink.write_i64(1);
        feed_static(r.static_list, r.static_count);
      } else {
        sink.write_i64(2);
        sink.write_size(r.owned.size());
        for (const auto& v : r.owned) {
          sink.write_str(v.modifiers);
          sink.write_u32(static_cast<std::uint32_t>(v.ch));
        }
      }
      sink.write_str(r.active);
      break;
    }
  }
}

// Compares structure, not the resulting character: a single symbol and a static one differ even if
// both show the same code point.
bool operator==(const Symbol& a, const Symbol& b) noexcept {
  if (a.form() != b.form()) return false;
  auto same_static = [](const SymbolVariant* x, std::size_t nx, const SymbolVariant* y, std::size_t ny) {
    if (nx != ny) return false;
    for (std::size_t i = 0; i < nx; ++i) {
      if (x[i].modifiers != y[i].modifiers || x[i].ch != y[i].ch) return false;
    }
    return true;
  };
  switch (a.form()) {
    case Symbol::Form::Single: return std::get<char32_t>(a.repr_) == std::get<char32_t>(b.repr_);
    case Symbol::Form::Static: {
      const auto& x = std::get<Symbol::StaticList>(a.repr_);
      const auto& y = std::get<Symbol::StaticList>(b.repr_);
      return same_static(x.list, x.count, y.list, y.count);
    }
    case Symbol::Form::Modified: {
      const auto& ra = std::get<Rc<SymbolRecord>>(a.repr_);
      const auto& rb = std::get<Rc<SymbolRecord>>(b.repr_);
      if (Rc<SymbolRecord>::ptr_eq(ra, rb)) return true;
      if ((ra->static_list != nullptr) != (rb->static_list != nullptr)) return false;
      // Modifiers are compared as text, so "r.long" and "long.r" are unequal although they select
      // the same variant.
      if (ra->active != rb->active) return false;
      if (ra->static_list) return same_static(ra->static_list, ra->static_count, rb->static_list, rb->static_count);
      if (ra->owned.size() != rb->owned.size()) return false;
      for (std::size_t i = 0; i < ra->owned.size(); ++i) {
        if (ra->owned[i].modifiers != rb->owned[i].modifiers || ra->owned[i].ch != rb->owned[i].ch) return false;
      }
      return true;
    }
  }
  return false;
}

// ---- bytes ---------------------------------------------------------------------------------

const RecordOps BytesRecord::kOps{.kind = "bytes", .destroy = &destroy_record<BytesRecord>};

Bytes Bytes::copy_of(std::string_view data) { return adopt(std::string(data)); }

Bytes Bytes::adopt(std::string data) {
  Bytes b;
  b.rec_ = Rc<BytesRecord>::make();
  BytesRecord* r = b.rec_.get_mut();
  r->owned = std::move(data);
  // The view is taken once the string has reached its final place; a view of `data` taken before
  // the move could dangle, as short strings keep their characters inside the object.
  r->data = r->owned;
  return b;
}

// Copies nothing, so the caller's storage must outlive the resulting bytes and their copies.
Bytes Bytes::from_static(std::string_view data) {
  Bytes b;
  b.rec_ = Rc<BytesRecord>::make();
  b.rec_.get_mut()->data = data;
  return b;
}

std::string_view Bytes::view() const noexcept { return rec_ ? rec_->data : std::string_view(); }

Hash128 Bytes::digest() const {
  auto compute = [&] {
    Hasher h;
    // Writing the type id first keeps bytes from sharing a digest with another kind of value that
    // hashes the same content.
    h.write_u64(kBytesTypeId);
    h.write_bytes(view());
    return h.finish();
  };
  // Without a record there is nowhere to cache. The result equals that of a record with empty
  // data, since view() is empty in both cases.
  if (!rec_) return compute();
  // The record is read as const, but filling its cache does not change the contents. The cached
  // digest stays right as long as the data is not altered afterwards.
  return const_cast<HashCell&>(rec_->digest).get_or_compute(compute);
}

// ---- functions -----------------------------------------------------------------------------

const RecordOps PartialRecord::kOps{.kind = "partial", .destroy = &destroy_record<PartialRecord>};

// Stores the descriptor's address, so the descriptor must outlive the function and its copies; the
// same holds for element().
Function Function::native(const FuncDescriptor& desc, Span span) noexcept { return Function(Repr(&desc), span); }
Function Function::element(const ElementDescriptor& desc, Span span) noexcept { return Function(Repr(&desc), span); }
Function Function::closure(Rc<Record> record, Span span) noexcept {
  return Function(Repr(ClosureRef{std::move(record)}), span);
}
// `inner` may itself be partial, which builds the chain that innermost() walks.
Function Function::partial(Function inner, Arguments args, Span span) {
  return Function(Repr(Rc<PartialRecord>::make(std::move(inner), std::move(args))), span);
}

// Gives null for the other forms, so it doubles as a test. A partial application of a native
// function also gives null; call innermost() first to see through it.
const FuncDescriptor* Function::native_desc() const noexcept {
  const auto* p = std::get_if<const FuncDescriptor*>(&repr_);
  return p ? *p : nullptr;
}
const ElementDescriptor* Function::element_desc() const noexcept {
  const auto* p = std::get_if<const ElementDescriptor*>(&repr_);
  return p ? *p : nullptr;
}
const Record* Function::closure_record() const noexcept {
  const auto* p = std::get_if<ClosureRef>(&repr_);
  return p ? p->rec.record() : nullptr;
}
const Function* Function::partial_inner() const noexcept {
  const auto* p = std::get_if<Rc<PartialRecord>>(&repr_);
  // The record stores the inner function as a Value, hence as_func(). The pointer stays valid only
  // while something holds that record.
  return p ? &(*p)->inner.as_func() : nullptr;
}
const Arguments* Function::partial_args() const noexcept {
  const auto* p = std::get_if<Rc<PartialRecord>>(&repr_);
  return p ? &(*p)->args : nullptr;
}
// Returns this function itself if it is not partial. The reference may point into a record that
// this function keeps alive, so it must not outlast it.
const Function& Function::innermost() const noexcept {
  const Function* f = this;
  while (const Function* inner = f->partial_inner()) f = inner;
  return *f;
}

}  // namespace zarvo
