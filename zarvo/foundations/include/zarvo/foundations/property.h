#pragma once

// Building style properties: a field of an element kind with a value of any field type, boxed
// with the operation table of that type (one per type, made from its FieldOps).

#include <utility>

#include "zarvo/foundations/field_value.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/foundations/styles.h"

namespace zarvo {

template <FieldValue T>
struct PropertyType {
  static const T& of(const PropertyBox& b) { return static_cast<const TypedPropertyBox<T>&>(b).value; }
  static void hash(const PropertyBox& b, HashSink& sink) {
    sink.write_u64(kTypeIdentity<T>.lo);
    FieldOps<T>::hash(sink, of(b));
  }
  static bool equals(const PropertyBox& a, const PropertyBox& b, ContentPairs& deferred) {
    return b.vops->type_id == kTypeIdentity<T> && FieldOps<T>::eq(of(a), of(b), deferred);
  }
  static Str debug(const PropertyBox& b) { return value_repr(FieldOps<T>::into(of(b))); }
  static void visit(const PropertyBox& b, ContentVisitor v) { FieldOps<T>::visit(of(b), v); }
  static void record_hash(const Record& r, HashSink& sink) { hash(static_cast<const PropertyBox&>(r), sink); }

  static constexpr RecordOps kRecordOps{
      .kind = "style property", .destroy = &destroy_record<TypedPropertyBox<T>>, .hash = &record_hash};
  static constexpr PropertyValueOps kOps{
      .type_id = kTypeIdentity<T>, .type_name = kTypeName<T>, .hash = &hash, .equals = &equals,
      .debug = &debug, .visit = &visit};
};

// A property of the element's field with the value (`property_new`); it has no span yet.
template <FieldValue T>
Property property_new(const ElementDescriptor& element, FieldId field, T value) {
  Rc<PropertyBox> box = Rc<TypedPropertyBox<T>>::make(&PropertyType<T>::kRecordOps, &PropertyType<T>::kOps,
                                                      std::move(value));
  return Property{&element, field, PropertyValue(std::move(box)), std::nullopt};
}

}  // namespace zarvo
