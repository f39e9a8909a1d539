/*
 * Implements metadata items both as dynamic script values and as a style property that attaches
 * them to content. Wrapped in a MetaRecord, an item gets its hashing, equality and type from one
 * operations table, and the casts recognise it by that table's address. Attaching goes through
 * content_styled_property, which content_with_backlink uses to anchor a location to some content.
 * marks_located_only goes the other way and tests whether a style entry holds nothing but such
 * element items.
 */
#include "zarvo/foundations/elements/meta.h"

#include <algorithm>

#include "zarvo/foundations/element_decl.h"
#include "zarvo/foundations/spacing_behaviour.h"
#include "zarvo/foundations/value_hash.h"

namespace zarvo {

namespace {

// A `meta` value: one item in a shared record.
struct MetaRecord : Record {
  // Besides holding the callbacks, the address of this table is the type tag that castable
  // compares against.
  static const RecordOps kOps;
  explicit MetaRecord(Meta m) : Record(&kOps), item(std::move(m)) {}
  Meta item;
};

constexpr std::uint64_t kMetaTypeWord = record_type_id("meta");

// The type word goes in first, so a meta value does not feed the sink the same data as another
// kind of record with an equal payload. The downcast is unchecked and relies on being reached
// through MetaRecord::kOps.
void meta_record_hash(const Record& r, HashSink& sink) {
  sink.write_u64(kMetaTypeWord);
  static_cast<const MetaRecord&>(r).item.hash_into(sink);
}
// Meta::equals only queues nested content, so its true result is provisional until the loop below
// has compared each queued pair. Both records must already be known to be MetaRecords.
bool meta_record_equals(const Record& a, const Record& b) {
  ContentPairs deferred;
  if (!static_cast<const MetaRecord&>(a).item.equals(static_cast<const MetaRecord&>(b).item, deferred)) return false;
  for (const auto& [x, y] : deferred) {
    if (!content_eq(*x, *y)) return false;
  }
  return true;
}
const TypeDescriptor* meta_record_type(const Record&) { return &kMetaType; }

const FuncDescriptor* no_constructor() { return nullptr; }

}  // namespace

const RecordOps MetaRecord::kOps{.kind = "meta", .destroy = &destroy_record<MetaRecord>, .hash = &meta_record_hash,
                                 .equals = &meta_record_equals, .type = &meta_record_type};

const TypeDescriptor kMetaType{.name = "meta", .long_name = "meta", .title = "Meta",
                               .constructor = Lazy(&no_constructor), .scope = Lazy(&scope_new)};

// Copies the item into a new shared record, so the value does not depend on the lifetime of this
// object.
Value Meta::into_value() const { return Value::dynamic(Rc<MetaRecord>::make(*this)); }

// The variant index is written before the payload, and a link also writes the index of its
// destination kind, which keeps different alternatives with similar payloads apart. Whatever
// equals compares as equal must feed the same data here, so the two have to change together.
void Meta::hash_into(HashSink& sink) const {
  sink.write_u64(v.index());
  if (const Link* link = std::get_if<Link>(&v)) {
    sink.write_u64(link->dest.index());
    if (const Str* url = std::get_if<Str>(&link->dest)) {
      sink.write_str(url->view());
    } else if (const Position* pos = std::get_if<Position>(&link->dest)) {
      sink.write_u64(pos->page);
      sink.write_f64(pos->x.pt.get());
      sink.write_f64(pos->y.pt.get());
    } else {
      FieldOps<Location>::hash(sink, std::get<Location>(link->dest));
    }
  } else if (const Elem* elem = std::get_if<Elem>(&v)) {
    FieldOps<Content>::hash(sink, elem->content);
  }
}

// Link destinations are compared at once, while element content is queued as pointers into both
// operands. Both operands must therefore stay alive until the caller has worked through the queue.
// For the other alternatives a matching index is enough.
bool Meta::equals(const Meta& other, ContentPairs& deferred) const {
  if (v.index() != other.v.index()) return false;
  if (const Link* link = std::get_if<Link>(&v)) return link->dest == std::get<Link>(other.v).dest;
  if (const Elem* elem = std::get_if<Elem>(&v)) {
    deferred.emplace_back(&elem->content, &std::get<Elem>(other.v).content);
  }
  return true;
}

void Meta::visit_content(ContentVisitor visit) const {
  if (const Elem* elem = std::get_if<Elem>(&v)) visit(elem->content);
}

// The order of the tests matters: the tag is checked before the record is asked for, and the
// record is checked for null before its ops are read. A match on the table's address is what makes
// the downcast in convert valid.
bool CastTraits<Meta>::castable(const Value& v) noexcept {
  return v.is(Tag::Dyn) && v.record() && v.record()->ops == &MetaRecord::kOps;
}

// The item is copied out rather than moved, since other values may share the record.
StrResult<Meta> CastTraits<Meta>::convert(Value v) {
  if (!castable(v)) return mismatch(input(), v);
  return static_cast<const MetaRecord*>(v.record())->item;
}

namespace {

constexpr auto kMetaDecl = element_decl<MetaElem>(field(meta::data, "data",
    "Metadata that should be attached to all elements affected by this style property. It must be "
    "applied by the elements that handle styles themselves."));

constexpr NoLabelCapability kMetaNoLabel{};
// Metadata takes no room: spacing rules look through it.
SpacingBehaviour meta_behaviour(const ElementRecord&) { return SpacingBehaviour::invisible(); }
constexpr SpacingBehaviourCapability kMetaSpacing{&meta_behaviour, nullptr};
constexpr Capability kMetaCapabilities[] = {{NoLabelCapability::kId, &kMetaNoLabel},
                                            {SpacingBehaviourCapability::kId, &kMetaSpacing}};

}  // namespace

constinit const ElementDescriptor MetaElem::kElem{
    .name = "meta",
    .qualified_name = MetaElem::kKey.key,
    .title = "Meta",
    .docs = "Hosts metadata and ensures metadata is produced even for empty elements.",
    .capabilities = kMetaCapabilities,
    .scope = Lazy(&scope_new),
    .routines = ElementGlue<kMetaDecl>::kRoutines,
    .params = Lazy(&ElementGlue<kMetaDecl>::params),
};

Content content_styled_property(Content content, Meta item) {
  return content_styled(std::move(content), Style(meta::data.property(CowVec<Meta>{std::move(item)})));
}

// The marker is an empty content whose only purpose is to carry the location. It is wrapped as an
// element item and applied as a style around the content, with a meta element placed in front.
Content content_with_backlink(Content content, const Location& location) {
  Content marker = content_empty();
  // The location must be set before the marker is moved into the style below.
  content_set_location(marker, location);
  // Layouts turn a `meta` element into the tags of its data items; without one inside, the
  // anchor reached no frame and links to it pointed at the top of the first page.
  Content tagged = content_add(pack(MetaElem{}), std::move(content));
  return content_styled_property(std::move(tagged), Meta{Meta::Elem{std::move(marker)}});
}

// False for any style that is not a property, for other properties and for a value of another
// type. An empty list gives true, because all_of holds on an empty range.
bool marks_located_only(const StyleEntry& entry) {
  const auto* p = std::get_if<Property>(&entry.style);
  // Field ids are numbered per element, so the id alone would also match a field of some other
  // element.
  if (!p || p->element != meta::data.element || p->field != meta::data.id) return false;
  const auto* metas = p->value.get_if<CowVec<Meta>>();
  return metas && std::all_of(metas->begin(), metas->end(),
                              [](const Meta& m) { return std::holds_alternative<Meta::Elem>(m.v); });
}

}  // namespace zarvo
