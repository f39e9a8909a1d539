#include "zarvo/foundations/content.h"

#include <string>
#include <utility>
#include <vector>

#include "zarvo/foundations/descriptors.h"
#include "zarvo/foundations/ops.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/foundations/value_hash.h"

namespace zarvo {

namespace {

// One type identity shared by every element kind for the element digest.
constexpr std::uint64_t kElementTypeId = record_type_id("element");

// The elements that value display makes, until the content model declares them: a record of
// named fields.
struct PlaceholderElement : ElementRecord {
  static const RecordOps kOps;
  PlaceholderElement() noexcept : ElementRecord(&kOps) {}
  PlaceholderElement(const PlaceholderElement& o) : ElementRecord(o), element_ops(o.element_ops), fields(o.fields) {}

  const ElementOps* element_ops = nullptr;
  std::vector<std::pair<std::string_view, Value>> fields;
};
const RecordOps PlaceholderElement::kOps{.kind = "element", .destroy = &destroy_record<PlaceholderElement>};

const PlaceholderElement& as_placeholder(const ElementRecord& e) { return static_cast<const PlaceholderElement&>(e); }

Str placeholder_repr(const ElementRecord& e);
void placeholder_hash(const ElementRecord& e, HashSink& sink);
bool placeholder_equals(const ElementRecord& a, const ElementRecord& b);
std::optional<Value> placeholder_field(const ElementRecord& e, std::string_view name);
Dict placeholder_fields(const ElementRecord& e);

const ElementDescriptor kTextElem{.name = "text", .qualified_name = "text", .title = "Text"};
const ElementDescriptor kRawElem{.name = "raw", .qualified_name = "raw", .title = "Raw Text / Code"};
const ElementDescriptor kSequenceElem{.name = "sequence", .qualified_name = "sequence", .title = "Sequence"};

constexpr ElementOps make_ops(const ElementDescriptor* desc) {
  return ElementOps{.descriptor = desc, .repr = &placeholder_repr, .hash_into = &placeholder_hash,
                    .equals = &placeholder_equals, .field = &placeholder_field, .fields = &placeholder_fields};
}
const ElementOps kTextOps = make_ops(&kTextElem);
const ElementOps kRawOps = make_ops(&kRawElem);
const ElementOps kSequenceOps = make_ops(&kSequenceElem);

const ElementOps* ops_of(const ElementRecord& e);

Str placeholder_repr(const ElementRecord& e) {
  const auto& p = as_placeholder(e);
  std::vector<std::string> parts;
  for (const auto& [name, value] : p.fields) parts.push_back(std::string(name) + ": " + value_repr(value).str());
  return Str(std::string(ops_of(e)->descriptor->name) + format_paren_list(parts, false));
}

void placeholder_hash(const ElementRecord& e, HashSink& sink) {
  const auto& p = as_placeholder(e);
  sink.write_str(ops_of(e)->descriptor->qualified_name);
  for (const auto& [name, value] : p.fields) value_hash(value, sink);
}

bool placeholder_equals(const ElementRecord& a, const ElementRecord& b) {
  const auto& x = as_placeholder(a);
  const auto& y = as_placeholder(b);
  if (x.fields.size() != y.fields.size()) return false;
  for (std::size_t i = 0; i < x.fields.size(); ++i) {
    if (x.fields[i].first != y.fields[i].first || !value_equal(x.fields[i].second, y.fields[i].second)) return false;
  }
  return true;
}

std::optional<Value> placeholder_field(const ElementRecord& e, std::string_view name) {
  if (name == "label") {
    if (e.label) return Value::label(*e.label);
    return std::nullopt;
  }
  for (const auto& [n, value] : as_placeholder(e).fields) {
    if (n == name) return value;
  }
  return std::nullopt;
}

Dict placeholder_fields(const ElementRecord& e) {
  Dict d;
  for (const auto& [n, value] : as_placeholder(e).fields) d.insert(Str(n), value);
  return d;
}

const ElementOps* ops_of(const ElementRecord& e) { return as_placeholder(e).element_ops; }

Content make(const ElementOps* ops, std::vector<std::pair<std::string_view, Value>> fields) {
  auto rec = Rc<PlaceholderElement>::make();
  rec.get_mut()->element_ops = ops;
  rec.get_mut()->fields = std::move(fields);
  return Content(Rc<ElementRecord>::adopt(std::move(rec).release()), ops);
}

}  // namespace

const ElementRecord* Content::record() const noexcept { return rec_.get(); }

Content content_empty() { return make(&kSequenceOps, {{"children", Value::array({})}}); }

Content pack_text(Str text) { return make(&kTextOps, {{"text", Value::str(std::move(text))}}); }

Content pack_raw_inline(Str text, Str lang) {
  return make(&kRawOps, {{"text", Value::str(std::move(text))}, {"block", Value::boolean(false)},
                         {"lang", Value::str(std::move(lang))}});
}

Content content_sequence(CowVec<Content> children) {
  Array items;
  for (const Content& c : children) items.push_back(Value::content(c));
  return make(&kSequenceOps, {{"children", Value::array(std::move(items))}});
}

Content content_add(Content a, Content b) {
  Array items;
  for (const Content* c : {&a, &b}) {
    if (c->ops() == &kSequenceOps) {
      const Array& children = as_placeholder(*c->record()).fields.front().second.as_array();
      items.append_range(children.begin(), children.end());
    } else {
      items.push_back(Value::content(*c));
    }
  }
  return make(&kSequenceOps, {{"children", Value::array(std::move(items))}});
}

std::optional<std::string_view> content_plain_text(const Content& content) {
  if (!content || (content.ops() != &kTextOps && content.ops() != &kRawOps)) return std::nullopt;
  const auto& p = as_placeholder(*content.record());
  return p.fields.front().second.as_str().view();
}

Hash128 content_element_digest(const Content& content) {
  const ElementRecord& e = *content.record();
  return record_digest(const_cast<HashCell&>(e.element_hash), kElementTypeId,
                       [&](HashSink& sink) { content.ops()->hash_into(e, sink); });
}

void content_hash_record(const Content& content, HashSink& sink) {
  const ElementRecord& e = *content.record();
  if (e.label) {
    sink.write_size(1);
    sink.write_str(pico_str_resolve(e.label->name));  // by text: ids depend on interning order
  } else {
    sink.write_size(0);
  }
  if (e.location) {
    sink.write_size(1);
    sink.write_u128(e.location->hash);
    sink.write_u64(e.location->disambiguator);
    sink.write_u64(e.location->variant);
  } else {
    sink.write_size(0);
  }
  sink.write_u64(e.lifecycle);
  if (e.lifecycle_more.empty()) {
    sink.write_size(0);
  } else {
    sink.write_size(1);
    sink.write_size(e.lifecycle_more.size());
    for (std::uint64_t w : e.lifecycle_more) sink.write_u64(w);
  }
  sink.write_u128(content_element_digest(content));
}

Str content_repr(const Content& content) {
  if (!content) return Str("[]");
  return content.ops()->repr(*content.record());
}

bool content_eq(const Content& a, const Content& b) {
  if (!a || !b) return !a && !b;
  if (a.ops()->descriptor != b.ops()->descriptor) return false;
  if (a.record() == b.record()) return true;
  return a.ops()->equals(*a.record(), *b.record());
}

std::string_view content_element_name(const Content& content) noexcept {
  return content ? content.ops()->descriptor->name : std::string_view();
}

std::optional<Value> content_field_by_name(const Content& content, std::string_view name) {
  if (!content) return std::nullopt;
  return content.ops()->field(*content.record(), name);
}

Dict content_fields(const Content& content) {
  if (!content) return {};
  return content.ops()->fields(*content.record());
}

}  // namespace zarvo
