/*
 * Keeps style entries (properties, recipes, revocations) in reference-counted lists that are
 * copied on write, and hashes, compares, prints and searches them. Lists run from outermost to
 * innermost: push adds at the inner end, apply puts an outer list in front, and StyleWalk reads
 * from the back, so the innermost property comes first. Hashes are cached per entry and per list
 * record, and make_mut clears the record's cell before a change. Chains link such runs of entries
 * outward through tail and can be flattened into one list. The last functions run recipes on
 * content or wrap content in a list.
 */
#include "zarvo/foundations/styles.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/elements/sequence.h"
#include "zarvo/foundations/func_call.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/foundations/span_within.h"
#include "zarvo/foundations/value_hash.h"

namespace zarvo {

// ---- the list -------------------------------------------------------------------------------

struct StylesRecord : Record {
  static const RecordOps kOps;
  StylesRecord() noexcept : Record(&kOps) {}
  // Builds the base anew from kOps instead of copying it and leaves digest empty, so a copy starts
  // with no list hash of its own.
  StylesRecord(const StylesRecord& o) : Record(&kOps), entries(o.entries) {}

  std::vector<StyleEntry> entries;
  // The hash of the list as a value: its type, its length and the entries' hashes.
  mutable HashCell digest;
};

namespace {

constexpr std::uint64_t kStylesTypeId = record_type_id("styles");

void styles_record_hash(const Record& r, HashSink& sink) {
  const auto& rec = static_cast<const StylesRecord&>(r);
  sink.write_u128(record_digest(rec.digest, kStylesTypeId, [&](HashSink& inner) {
    inner.write_size(rec.entries.size());
    for (const StyleEntry& e : rec.entries) inner.write_u128(style_entry_hash(e));
  }));
}

}  // namespace

const RecordOps StylesRecord::kOps{
    .kind = "styles", .destroy = &destroy_record<StylesRecord>, .hash = &styles_record_hash};

Styles Styles::of(Style style) {
  Styles s;
  s.push(std::move(style));
  return s;
}

// A null rec_ is the empty list; size, entries and entries_mut test for it before touching the
// record.
std::size_t Styles::size() const noexcept { return rec_ ? rec_->entries.size() : 0; }

std::span<const StyleEntry> Styles::entries() const noexcept {
  if (!rec_) return {};
  return {rec_->entries.data(), rec_->entries.size()};
}

// Returns a record that this list alone holds: a new one when rec_ is null, a copy when the record
// is shared, else the present one. Other holders keep the old entries. A span taken from entries()
// before the call may refer to the old record afterwards.
StylesRecord& Styles::make_mut() {
  if (!rec_) {
    rec_ = Rc<StylesRecord>::make();
  } else if (!rec_.is_unique()) {
    rec_ = Rc<StylesRecord>::make(*rec_);
  }
  StylesRecord& r = *rec_.get_mut();
  // The reset comes before the caller's write, so nothing may hash the list between this call and
  // that write: the cell would then keep the hash of the old entries.
  r.digest.reset();
  return r;
}

// Clears the list's digest but not the hash cells inside the entries, so code that changes a style
// through this span must also reset that entry's hash. The span holds only until the next call
// that adds entries.
std::span<StyleEntry> Styles::entries_mut() {
  if (!rec_) return {};
  StylesRecord& r = make_mut();
  return {r.entries.data(), r.entries.size()};
}

void Styles::set(Property property) { push(Style(std::move(property))); }

void Styles::push(Style style) {
  // A shared list is copied with room for the new entry: a copy of its exact size would be
  // moved again at once to make room.
  if (rec_ && !rec_.is_unique()) {
    Rc<StylesRecord> fresh = Rc<StylesRecord>::make();
    fresh.get_mut()->entries.reserve(rec_->entries.size() + 1);
    fresh.get_mut()->entries.assign(rec_->entries.begin(), rec_->entries.end());
    rec_ = std::move(fresh);
  }
  // rec_ is null or unique by now, so make_mut does not copy. The new entry starts with an empty
  // hash cell, which style_entry_hash fills on first use.
  make_mut().entries.push_back(StyleEntry{HashCell(), std::move(style)});
}

// Adds the style as the outermost entry. All present entries shift by one, so the cost grows with
// the list, unlike push.
void Styles::push_front(Style style) {
  auto& entries = make_mut().entries;
  entries.insert(entries.begin(), StyleEntry{HashCell(), std::move(style)});
}

// Puts outer's entries before this list's own, which stay innermost: applying [a, b] to [c] gives
// [a, b, c], and a backward walk still meets c first.
void Styles::apply(Styles outer) {
  if (outer.empty()) return;
  if (empty()) {
    *this = std::move(outer);
    return;
  }
  StylesRecord& mine = make_mut();
  std::vector<StyleEntry> joined(outer.entries().begin(), outer.entries().end());
  joined.insert(joined.end(), mine.entries.begin(), mine.entries.end());
  mine.entries = std::move(joined);
}

// The mirror of apply: the argument goes to the inner end, so [a] with [b, c] appended becomes [a,
// b, c].
void Styles::append(const Styles& inner) {
  if (inner.empty()) return;
  if (empty()) {
    *this = inner;
    return;
  }
  auto& entries = make_mut().entries;
  entries.insert(entries.end(), inner.entries().begin(), inner.entries().end());
}

bool Styles::ptr_eq(const Styles& o) const noexcept { return Rc<StylesRecord>::ptr_eq(rec_, o.rec_); }

Value Styles::into_value() const { return Value::styles(Rc<Record>(rec_)); }

// nullopt means that the value is not tagged as styles. A styles value with a null record gives an
// engaged but empty list, so callers must not take empty for failure.
std::optional<Styles> Styles::from_value(const Value& v) {
  if (!v.is(Tag::Styles)) return std::nullopt;
  Styles s;
  const Record* r = v.record();
  // Comparing the ops table proves the record's real type before it is shared as a StylesRecord.
  if (r && r->ops == &StylesRecord::kOps) s.rec_ = Rc<StylesRecord>::share(r);
  return s;
}

// Writes the length and the entry hashes straight into the sink, without the type id and the
// record's digest cell that styles_record_hash uses.
void Styles::hash_into(HashSink& sink) const {
  sink.write_size(size());
  for (const StyleEntry& e : entries()) sink.write_u128(style_entry_hash(e));
}

// A true result is provisional: pairs of content still to be compared are added to deferred, and
// the lists are equal only if those match too. After false, deferred may still hold pairs from
// earlier entries.
bool Styles::equals(const Styles& other, ContentPairs& deferred) const {
  if (size() != other.size()) return false;
  if (ptr_eq(other)) return true;
  const auto a = entries();
  const auto b = other.entries();
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!style_eq(a[i].style, b[i].style, deferred)) return false;
  }
  return true;
}

// Reaches content in property values and in recipe transforms, descending into nested style lists.
// Selectors, function transforms and revocations hand nothing to the visitor.
void Styles::visit_content(ContentVisitor visit) const {
  for (const StyleEntry& e : entries()) {
    if (const auto* p = std::get_if<Property>(&e.style)) {
      p->value.ops().visit(p->value.box(), visit);
    } else if (const auto* r = std::get_if<Recipe>(&e.style)) {
      if (const auto* c = std::get_if<Content>(&r->transform)) {
        visit(*c);
      } else if (const auto* s = std::get_if<Styles>(&r->transform)) {
        s->visit_content(visit);
      }
    }
  }
}

StrResult<Styles> styles_from_value(Value v) {
  if (auto s = Styles::from_value(v)) return std::move(*s);
  return fail("expected styles, found " + std::string(value_type(v).long_name));
}

// ---- entries --------------------------------------------------------------------------------

namespace {

// Identifies the element by type id, or by qualified name when it has no ops table. The
// descriptor's address stays out of the hash, as it can differ between runs, although style_eq
// compares by it.
void element_identity_hash(const ElementDescriptor& element, HashSink& sink) {
  if (element.routines.ops) {
    sink.write_u128(element.routines.ops->type_id);
  } else {
    sink.write_str(element.qualified_name);
  }
}

void transformation_hash(const Transformation& t, HashSink& sink) {
  // The index of the alternative goes first, so that equal bytes from two kinds of transform do
  // not read as the same input.
  sink.write_u64(t.index());
  if (const auto* c = std::get_if<Content>(&t)) {
    content_hash_record(*c, sink);
    sink.write_u64(c->span().raw());
  } else if (const auto* f = std::get_if<Function>(&t)) {
    func_hash(*f, sink);
  } else {
    std::get<Styles>(t).hash_into(sink);
  }
}

}  // namespace

// Spans of properties and recipes count here but are ignored by style_eq, so equal styles can have
// different hashes. Differing hashes therefore do not prove that two styles differ.
void style_hash(const Style& style, HashSink& sink) {
  sink.write_u64(style.index());
  if (const auto* p = std::get_if<Property>(&style)) {
    element_identity_hash(*p->element, sink);
    sink.write_u8(p->field);
    p->value.ops().hash(p->value.box(), sink);
    // The flag keeps a missing span distinct from a present one, whatever is written next.
    sink.write_u64(p->span ? 1 : 0);
    if (p->span) sink.write_u64(p->span->raw());
  } else if (const auto* r = std::get_if<Recipe>(&style)) {
    sink.write_u64(r->span.raw());
    sink.write_u64(r->selector ? 1 : 0);
    if (r->selector) selector_hash(*r->selector, sink);
    transformation_hash(r->transform, sink);
  } else {
    sink.write_size(std::get<Revocation>(style).index);
  }
}

Hash128 style_entry_hash(const StyleEntry& entry) {
  return entry.hash.get_or_compute([&] {
    Hasher h;
    HashSinkFor<Hasher> sink(h);
    style_hash(entry.style, sink);
    return h.finish();
  });
}

bool style_eq(const Style& a, const Style& b, ContentPairs& deferred) {
  if (a.index() != b.index()) return false;
  if (const auto* p = std::get_if<Property>(&a)) {
    const auto& q = std::get<Property>(b);
    if (p->element != q.element || p->field != q.field) return false;
    if (p->value.same_box(q.value)) return true;
    // One ops table reads both boxes, which relies on the element and field, matched above, fixing
    // the value's type.
    return p->value.ops().equals(p->value.box(), q.value.box(), deferred);
  }
  if (const auto* r = std::get_if<Recipe>(&a)) {
    const auto& s = std::get<Recipe>(b);
    if (r->selector.has_value() != s.selector.has_value()) return false;
    if (r->selector && !selector_eq(*r->selector, *s.selector)) return false;
    if (r->transform.index() != s.transform.index()) return false;
    if (const auto* c = std::get_if<Content>(&r->transform)) {
      // The pair points into both styles, so a and b must stay alive and in place until the caller
      // has worked through deferred.
      deferred.emplace_back(c, &std::get<Content>(s.transform));
      return true;
    }
    if (const auto* f = std::get_if<Function>(&r->transform)) {
      return value_equal(Value::func(*f), Value::func(std::get<Function>(s.transform)));
    }
    return std::get<Styles>(r->transform).equals(std::get<Styles>(s.transform), deferred);
  }
  return std::get<Revocation>(a).index == std::get<Revocation>(b).index;
}

Str style_debug(const Style& style) {
  if (const auto* p = std::get_if<Property>(&style)) {
    std::string field = "label";
    if (p->field != kLabelField) {
      const auto name = p->element->routines.field_name ? p->element->routines.field_name(p->field) : std::nullopt;
      field = name ? std::string(*name) : std::to_string(p->field);
    }
    return Str("Set(" + std::string(p->element->name) + "." + field + ": " +
               p->value.ops().debug(p->value.box()).str() + ")");
  }
  if (const auto* r = std::get_if<Recipe>(&style)) {
    std::string out = "Show(";
    if (r->selector) out += selector_repr(*r->selector).str() + ", ";
    if (const auto* c = std::get_if<Content>(&r->transform)) {
      out += content_repr(*c).str();
    } else if (const auto* f = std::get_if<Function>(&r->transform)) {
      out += func_repr(*f).str();
    } else {
      out += "Styles [";
      bool first = true;
      for (const StyleEntry& e : std::get<Styles>(r->transform).entries()) {
        if (!first) out += ", ";
        first = false;
        out += style_debug(e.style).str();
      }
      out += "]";
    }
    return Str(out + ")");
  }
  return Str("RecipeIndex(" + std::to_string(std::get<Revocation>(style).index) + ")");
}

// The outer optional tells whether an entry concerns the element, the inner one whether that entry
// has a span. A matching property without a span thus gives an engaged result holding nullopt. The
// first match from the outer end wins.
std::optional<std::optional<Span>> styles_interruption(const Styles& styles, const ElementDescriptor& element) {
  for (const StyleEntry& e : styles.entries()) {
    if (const auto* p = std::get_if<Property>(&e.style)) {
      if (p->element == &element) return std::optional<std::optional<Span>>(p->span);
    } else if (const auto* r = std::get_if<Recipe>(&e.style)) {
      if (!r->selector) continue;
      // Only a selector that is itself an element selector counts; an element nested inside a
      // compound selector is not looked for.
      if (const auto* sel = std::get_if<Selector::Elem>(&r->selector->repr()); sel && sel->element == &element) {
        return std::optional<std::optional<Span>>(r->span);
      }
    }
  }
  return std::nullopt;
}

// ---- chains ---------------------------------------------------------------------------------

std::size_t StyleChain::links() const noexcept {
  std::size_t n = 0;
  for (const StyleChain* link = this; link; link = link->tail) n += link->len > 0 ? 1 : 0;
  return n;
}

// Skips empty links, so they do not affect the hash. Links of 3, 0 and 2 entries write 3, three
// hashes, 1, then 2, two hashes, 0, the same as links of 3 and 2. The flag after each link marks
// whether another non-empty one follows.
void style_chain_hash(const StyleChain& chain, HashSink& sink) {
  for (const StyleChain* link = &chain; link; link = link->tail) {
    if (link->len == 0) continue;
    sink.write_size(link->len);
    for (std::size_t i = 0; i < link->len; ++i) sink.write_u128(style_entry_hash(link->head[i]));
    const StyleChain* outer = link->tail;
    while (outer && outer->len == 0) outer = outer->tail;
    sink.write_u64(outer ? 1 : 0);
  }
}

Hash128 style_chain_hash128(const StyleChain& chain) {
  Hasher h;
  HashSinkFor<Hasher> sink(h);
  style_chain_hash(chain, sink);
  return h.finish();
}

namespace {

std::size_t non_empty_links(const StyleChain& chain) noexcept {
  std::size_t n = 0;
  for (const StyleChain* link = &chain; link; link = link->tail) n += link->len > 0;
  return n;
}

// The entries of the innermost `count` non-empty links, the outermost of them first. Paragraphs
// ask this of every chain of their children: the links are gathered on the stack when few.
Styles join_links(const StyleChain& chain, std::size_t count) {
  // count must not exceed the number of non-empty links, since the loops below read that many
  // gathered pointers.
  if (count == 0) return {};
  constexpr std::size_t kInline = 16;
  std::array<const StyleChain*, kInline> inline_links;
  std::vector<const StyleChain*> more;
  if (count > kInline) more.resize(count);
  const StyleChain** links = count > kInline ? more.data() : inline_links.data();
  std::size_t taken = 0;
  for (const StyleChain* link = &chain; link && taken < count; link = link->tail) {
    if (link->len > 0) links[taken++] = link;
  }
  Styles out;
  // Links were gathered from the innermost outward, so they are read in reverse. With count 2 and
  // links A (inner), B, C, the result holds B's entries and then A's.
  for (std::size_t i = count; i-- > 0;) {
    for (std::size_t j = 0; j < links[i]->len; ++j) out.push(links[i]->head[j].style);
  }
  // Copied entries keep their hashes.
  auto entries = out.entries_mut();
  // These loops must visit entries in the same order as the pushes above, or k would pair a hash
  // with the wrong style.
  std::size_t k = 0;
  for (std::size_t i = count; i-- > 0;) {
    for (std::size_t j = 0; j < links[i]->len; ++j) entries[k++].hash = links[i]->head[j].hash;
  }
  return out;
}

}  // namespace

Styles style_chain_to_map(const StyleChain& chain) { return join_links(chain, non_empty_links(chain)); }

// Drops the n outermost non-empty links: with 5 links and n = 3 the innermost 2 are joined. The
// early return also keeps the unsigned subtraction from wrapping.
Styles style_chain_suffix(const StyleChain& chain, std::size_t n) {
  const std::size_t links = non_empty_links(chain);
  if (n >= links) return {};
  return join_links(chain, links - n);
}

// Yields matching properties from the innermost outward, continuing where the last call stopped.
// Within a link it moves end_ down to begin_, then loads the next link outward. Once it returns
// null, further calls do too.
const Property* StyleWalk::next() noexcept {
  while (true) {
    while (end_ != begin_) {
      --end_;
      const auto* p = std::get_if<Property>(&end_->style);
      if (p && p->element == element_ && p->field == field_) return p;
    }
    if (!next_) return nullptr;
    begin_ = next_->head;
    end_ = next_->head + next_->len;
    next_ = next_->tail;
  }
}

void style_type_fault(const ElementDescriptor& element, FieldId field) {
  std::string name = std::to_string(field);
  if (element.routines.field_name) {
    if (auto n = element.routines.field_name(field)) name = std::string(*n);
  }
  std::fprintf(stderr, "zarvo: attempted to read a value of a different type than was written (%.*s.%s)\n",
               static_cast<int>(element.name.size()), element.name.data(), name.c_str());
  std::abort();
}

// ---- recipes and styling --------------------------------------------------------------------

StrResult<Transformation> transformation_from_value(Value v) {
  switch (v.tag()) {
    case Tag::None:
    case Tag::Symbol:
    case Tag::Str:
    case Tag::Content: {
      auto c = content_from_value(std::move(v));
      if (!c) return std::unexpected(std::move(c.error()));
      return Transformation(std::move(*c));
    }
    // A type is accepted alongside functions, as func_from_value decides whether it can be called.
    case Tag::Func:
    case Tag::Type: {
      auto f = func_from_value(std::move(v));
      if (!f) return std::unexpected(std::move(f.error()));
      return Transformation(std::move(*f));
    }
    // A styles value is refused here too, although a Transformation can hold one.
    default: return mismatch(InputSpec::of(kContentType) | InputSpec::of(kFuncType), v);
  }
}

SourceResult<Content> recipe_apply(Engine* engine, Context* context, const Recipe& recipe, Content content) {
  Content out;
  if (const auto* c = std::get_if<Content>(&recipe.transform)) {
    out = *c;
  } else if (const auto* f = std::get_if<Function>(&recipe.transform)) {
    // The span and name are read now because content is moved into the arguments below, yet error
    // handling still needs them.
    const Span at = content.span();
    const Str name(content_element_name(content));
    // A function of the library (`upper`, `panic`) has no place in the source: the call stands
    // at the rule.
    const Span call = f->span().is_detached() ? recipe.span : f->span();
    Arguments args(call);
    args.items.push_back(ArgItem{call, std::nullopt, Value::content(std::move(content)), call});
    auto result = func_call(engine, context, *f, std::move(args));
    if (!result) {
      DiagList errors = std::move(result.error());
      // An error of no place of its own stands at the element shown, else at the rule.
      const Span place = at.is_detached() ? recipe.span : at;
      for (Diagnostic& d : errors.as_mut_span())
        if (d.span.is_detached()) d.span = place;
      // Errors raised outside the matched element's own text point back at it.
      if (recipe.selector) errors_trace_outside(engine, errors, at, "show " + name.str());
      return std::unexpected(std::move(errors));
    }
    out = value_display(*result);
  } else {
    out = content_styled_with_list(std::move(content), std::get<Styles>(recipe.transform));
  }
  // Output without a place of its own takes the rule's; a span already set is kept.
  if (out.span().is_detached()) out.set_span(recipe.span);
  return out;
}

Content content_styled_with_list(Content content, Styles styles) {
  if (styles.empty()) return content;
  if (content_is<StyledElem>(content)) {
    StyledElem& s = content_payload_mut<StyledElem>(content);
    // The new styles lie outside those already on the element, so the old ones are appended after
    // them: [b] put on content styled [a] gives [b, a]. Merging avoids a second StyledElem around
    // the first.
    styles.append(s.styles);
    s.styles = std::move(styles);
    return content;
  }
  return pack(StyledElem{std::move(content), std::move(styles)});
}

// Keeps the same order as content_styled_with_list, with the new style outermost, but inserts into
// an existing StyledElem without building a list first.
Content content_styled(Content content, Style style) {
  if (content_is<StyledElem>(content)) {
    content_payload_mut<StyledElem>(content).styles.push_front(std::move(style));
    return content;
  }
  return content_styled_with_list(std::move(content), Styles::of(std::move(style)));
}

// A recipe without a selector runs at once and can fail. One with a selector is only stored as a
// style, and the content is not transformed here.
SourceResult<Content> content_styled_with_recipe(Engine* engine, Context* context, Content content, Recipe recipe) {
  if (!recipe.selector) return recipe_apply(engine, context, recipe, std::move(content));
  return content_styled(std::move(content), Style(std::move(recipe)));
}

}  // namespace zarvo
