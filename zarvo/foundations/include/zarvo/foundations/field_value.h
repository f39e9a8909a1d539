#pragma once

// What element fields and style properties do with their values, by type: turn them into a
// `Value` (field access, repr), feed them to a hasher, compare them, and find the contents they
// hold. `FieldOps<T>` gives the four for the engine's own types; any other type provides them
// as members:
//   Value into_value() const;
//   void hash_into(HashSink& sink) const;
//   bool equals(const T& other, ContentPairs& deferred) const;
//   void visit_content(ContentVisitor visit) const;     // optional: only types holding content
// or specialises FieldOps<T>.
//
// Hash forms: the kind of value first where several are possible (0 unset / 1 set, 0 auto /
// 1 value, 0 none / 1 value, a variant's index), integers and counts as 64-bit words, booleans
// as one byte, floats by their bit patterns, texts as their bytes and 0xFF, lists as their
// count and then the items, content as its record feed and then its span. Labels feed their
// text (interned ids depend on the order names were first seen).

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "zarvo/foundations/cast_list.h"
#include "zarvo/foundations/cast_named.h"
#include "zarvo/foundations/cast_traits.h"
#include "zarvo/foundations/content.h"
#include "zarvo/foundations/enum_cast.h"
#include "zarvo/foundations/ops.h"
#include "zarvo/foundations/value_hash.h"

namespace zarvo {

// A settable field as an element holds it: unset (read from the style chain) or set. Unset is
// distinct from every value, `none` and `auto` included.
template <class T>
class Settable {
 public:
  using value_type = T;
  Settable() = default;
  Settable(T value) : v_(std::move(value)) {}  // NOLINT: a set field from its value

  bool is_set() const noexcept { return v_.has_value(); }
  const T* get() const noexcept { return v_ ? &*v_ : nullptr; }
  T* get_mut() noexcept { return v_ ? &*v_ : nullptr; }
  void set(T value) { v_.emplace(std::move(value)); }
  void unset() noexcept { v_.reset(); }

 private:
  std::optional<T> v_;
};

template <class T>
struct FieldOps;

namespace detail {

template <class T>
concept HasFieldMembers = requires(const T& v, HashSink& sink, ContentPairs& pairs) {
  { v.into_value() } -> std::same_as<Value>;
  v.hash_into(sink);
  { v.equals(v, pairs) } -> std::same_as<bool>;
};
template <class T>
concept VisitsContent = requires(const T& v, ContentVisitor visit) { v.visit_content(visit); };

template <class T>
inline constexpr bool kIsVariant = false;
template <class... A>
inline constexpr bool kIsVariant<std::variant<A...>> = true;

}  // namespace detail

// Types that hold no content visit nothing.
template <class T>
void field_visit(const T& v, ContentVisitor visit);

template <class T>
  requires detail::HasFieldMembers<T>
struct FieldOps<T> {
  static Value into(const T& v) { return v.into_value(); }
  static void hash(HashSink& sink, const T& v) { v.hash_into(sink); }
  static bool eq(const T& a, const T& b, ContentPairs& deferred) { return a.equals(b, deferred); }
  static void visit(const T& v, ContentVisitor visit) {
    if constexpr (detail::VisitsContent<T>) v.visit_content(visit);
  }
};

// Plain data compared with ==, with a fixed conversion and hash.
template <class T, Value (*Into)(const T&), void (*Hash)(HashSink&, const T&)>
struct PlainFieldOps {
  static Value into(const T& v) { return Into(v); }
  static void hash(HashSink& sink, const T& v) { Hash(sink, v); }
  static bool eq(const T& a, const T& b, ContentPairs&) { return a == b; }
  static void visit(const T&, ContentVisitor) {}
};

namespace field_forms {
inline Value bool_into(const bool& v) { return Value::boolean(v); }
inline void bool_hash(HashSink& s, const bool& v) { s.write_u8(v ? 1 : 0); }
inline Value int_into(const std::int64_t& v) { return Value::integer(v); }
inline void int_hash(HashSink& s, const std::int64_t& v) { s.write_i64(v); }
inline Value float_into(const double& v) { return Value::float_(v); }
inline void float_hash(HashSink& s, const double& v) { s.write_f64(v); }
inline Value length_into(const Length& v) { return Value::length(v); }
inline void length_hash(HashSink& s, const Length& v) {
  s.write_f64(v.abs.pt.get());
  s.write_f64(v.em.v.get());
}
inline Value rel_into(const Rel& v) { return Value::relative(v); }
inline void rel_hash(HashSink& s, const Rel& v) {
  s.write_f64(v.rel.v.get());
  length_hash(s, v.abs);
}
inline Value ratio_into(const Ratio& v) { return Value::ratio(v); }
inline void ratio_hash(HashSink& s, const Ratio& v) { s.write_f64(v.v.get()); }
inline Value angle_into(const Angle& v) { return Value::angle(v); }
inline void angle_hash(HashSink& s, const Angle& v) { s.write_f64(v.rad.get()); }
inline Value fr_into(const Fr& v) { return Value::fraction(v); }
inline void fr_hash(HashSink& s, const Fr& v) { s.write_f64(v.v.get()); }
inline Value str_into(const Str& v) { return Value::str(v); }
inline void str_hash(HashSink& s, const Str& v) { s.write_str(v.view()); }
inline Value label_into(const Label& v) { return Value::label(v); }
inline void label_hash(HashSink& s, const Label& v) { s.write_str(pico_str_resolve(v.name)); }
inline Value nonneg_into(const NonNegInt& v) { return Value::integer(v.v); }
inline void nonneg_hash(HashSink& s, const NonNegInt& v) { s.write_i64(v.v); }
inline Value positive_into(const PositiveInt& v) { return Value::integer(v.v); }
inline void positive_hash(HashSink& s, const PositiveInt& v) { s.write_i64(v.v); }
}  // namespace field_forms

template <>
struct FieldOps<bool> : PlainFieldOps<bool, field_forms::bool_into, field_forms::bool_hash> {};
template <>
struct FieldOps<std::int64_t> : PlainFieldOps<std::int64_t, field_forms::int_into, field_forms::int_hash> {};
template <>
struct FieldOps<double> : PlainFieldOps<double, field_forms::float_into, field_forms::float_hash> {};
template <>
struct FieldOps<Length> : PlainFieldOps<Length, field_forms::length_into, field_forms::length_hash> {};
template <>
struct FieldOps<Rel> : PlainFieldOps<Rel, field_forms::rel_into, field_forms::rel_hash> {};
template <>
struct FieldOps<Ratio> : PlainFieldOps<Ratio, field_forms::ratio_into, field_forms::ratio_hash> {};
template <>
struct FieldOps<Angle> : PlainFieldOps<Angle, field_forms::angle_into, field_forms::angle_hash> {};
template <>
struct FieldOps<Fr> : PlainFieldOps<Fr, field_forms::fr_into, field_forms::fr_hash> {};
template <>
struct FieldOps<Str> : PlainFieldOps<Str, field_forms::str_into, field_forms::str_hash> {};
template <>
struct FieldOps<Label> : PlainFieldOps<Label, field_forms::label_into, field_forms::label_hash> {};
template <>
struct FieldOps<NonNegInt> : PlainFieldOps<NonNegInt, field_forms::nonneg_into, field_forms::nonneg_hash> {};
template <>
struct FieldOps<PositiveInt> : PlainFieldOps<PositiveInt, field_forms::positive_into, field_forms::positive_hash> {};

// The automatic track size: `auto`; nothing to feed beyond the variant's index.
template <>
struct FieldOps<SizingAuto> {
  static Value into(const SizingAuto&) { return Value::auto_(); }
  static void hash(HashSink&, const SizingAuto&) {}
  static bool eq(const SizingAuto&, const SizingAuto&, ContentPairs&) { return true; }
  static void visit(const SizingAuto&, ContentVisitor) {}
};

// Content: the record feed and the span; equality is left to the caller's loop.
template <>
struct FieldOps<Content> {
  static Value into(const Content& c) { return Value::content(c); }
  static void hash(HashSink& sink, const Content& c) {
    content_hash_record(c, sink);
    sink.write_u64(c.span().raw());
  }
  static bool eq(const Content& a, const Content& b, ContentPairs& deferred) {
    deferred.emplace_back(&a, &b);
    return true;
  }
  static void visit(const Content& c, ContentVisitor visit) { visit(c); }
};

// A value of any kind (fields that keep what was given): the value hash and `==`.
template <>
struct FieldOps<Value> {
  static Value into(const Value& v) { return v; }
  static void hash(HashSink& sink, const Value& v) { value_hash(v, sink); }
  static bool eq(const Value& a, const Value& b, ContentPairs&) { return value_equal(a, b); }
  static void visit(const Value& v, ContentVisitor visit) {
    if (v.is(Tag::Content)) {
      visit(v.as_content());
    } else if (v.is(Tag::Array)) {
      for (const Value& item : v.as_array()) {
        if (item.is(Tag::Content)) visit(item.as_content());
      }
    }
  }
};
template <>
struct FieldOps<Array> {
  static Value into(const Array& a) { return Value::array(a); }
  static void hash(HashSink& sink, const Array& a) { value_hash(Value::array(a), sink); }
  static bool eq(const Array& a, const Array& b, ContentPairs&) { return value_equal(Value::array(a), Value::array(b)); }
  static void visit(const Array& a, ContentVisitor visit) { FieldOps<Value>::visit(Value::array(a), visit); }
};
template <>
struct FieldOps<Dict> {
  static Value into(const Dict& d) { return Value::dict(d); }
  static void hash(HashSink& sink, const Dict& d) { value_hash(Value::dict(d), sink); }
  static bool eq(const Dict& a, const Dict& b, ContentPairs&) { return value_equal(Value::dict(a), Value::dict(b)); }
  static void visit(const Dict&, ContentVisitor) {}
};
template <>
struct FieldOps<Function> {
  static Value into(const Function& f) { return Value::func(f); }
  static void hash(HashSink& sink, const Function& f) { func_hash(f, sink); }
  static bool eq(const Function& a, const Function& b, ContentPairs&) {
    return value_equal(Value::func(a), Value::func(b));
  }
  static void visit(const Function&, ContentVisitor) {}
};
template <>
struct FieldOps<Datetime> {
  static Value into(const Datetime& d) { return Value::datetime(d); }
  static void hash(HashSink& sink, const Datetime& d) { value_hash(Value::datetime(d), sink); }
  static bool eq(const Datetime& a, const Datetime& b, ContentPairs&) { return a == b; }
  static void visit(const Datetime&, ContentVisitor) {}
};
// A location: the `location` value; the hash, the disambiguator and the variant.
template <>
struct FieldOps<Location> {
  static Value into(const Location& l);
  static void hash(HashSink& sink, const Location& l) {
    sink.write_u128(l.hash);
    sink.write_u64(l.disambiguator);
    sink.write_u64(l.variant);
  }
  static bool eq(const Location& a, const Location& b, ContentPairs&) { return a == b; }
  static void visit(const Location&, ContentVisitor) {}
};

// A fixed-string setting: its word as a value, its variant number in the hash.
template <FixedStringType E>
struct FieldOps<E> {
  static Value into(const E& e) { return Value::str(Str(fixed_string_name(e))); }
  static void hash(HashSink& sink, const E& e) { sink.write_u64(static_cast<std::uint64_t>(e)); }
  static bool eq(const E& a, const E& b, ContentPairs&) { return a == b; }
  static void visit(const E&, ContentVisitor) {}
};

// `none` or a value: 0, or 1 and the value.
template <class T>
struct FieldOps<std::optional<T>> {
  static Value into(const std::optional<T>& v) { return v ? FieldOps<T>::into(*v) : Value::none(); }
  static void hash(HashSink& sink, const std::optional<T>& v) {
    sink.write_u64(v ? 1 : 0);
    if (v) FieldOps<T>::hash(sink, *v);
  }
  static bool eq(const std::optional<T>& a, const std::optional<T>& b, ContentPairs& deferred) {
    if (a.has_value() != b.has_value()) return false;
    return !a || FieldOps<T>::eq(*a, *b, deferred);
  }
  static void visit(const std::optional<T>& v, ContentVisitor visit) {
    if (v) FieldOps<T>::visit(*v, visit);
  }
};

// `auto` or a value: 0, or 1 and the value.
template <class T>
struct FieldOps<AutoOr<T>> {
  static Value into(const AutoOr<T>& v) { return v.is_auto() ? Value::auto_() : FieldOps<T>::into(v.get()); }
  static void hash(HashSink& sink, const AutoOr<T>& v) {
    sink.write_u64(v.is_auto() ? 0 : 1);
    if (v.is_custom()) FieldOps<T>::hash(sink, v.get());
  }
  static bool eq(const AutoOr<T>& a, const AutoOr<T>& b, ContentPairs& deferred) {
    if (a.is_auto() != b.is_auto()) return false;
    return a.is_auto() || FieldOps<T>::eq(a.get(), b.get(), deferred);
  }
  static void visit(const AutoOr<T>& v, ContentVisitor visit) {
    if (v.is_custom()) FieldOps<T>::visit(v.get(), visit);
  }
};

// A list: an array of the items; the count, then the items.
template <class T>
struct FieldOps<CowVec<T>> {
  static Value into(const CowVec<T>& list) {
    Array out;
    out.reserve(list.size());
    for (const T& item : list) out.push_back(FieldOps<T>::into(item));
    return Value::array(std::move(out));
  }
  static void hash(HashSink& sink, const CowVec<T>& list) {
    sink.write_size(list.size());
    for (const T& item : list) FieldOps<T>::hash(sink, item);
  }
  static bool eq(const CowVec<T>& a, const CowVec<T>& b, ContentPairs& deferred) {
    if (a.size() != b.size()) return false;
    if (CowVec<T>::ptr_eq(a, b)) return true;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!FieldOps<T>::eq(a[i], b[i], deferred)) return false;
    }
    return true;
  }
  static void visit(const CowVec<T>& list, ContentVisitor visit) {
    for (const T& item : list) FieldOps<T>::visit(item, visit);
  }
};

// One of several alternatives: the index, then the alternative.
template <class... A>
struct FieldOps<std::variant<A...>> {
  using V = std::variant<A...>;
  static Value into(const V& v) {
    return std::visit([](const auto& x) { return FieldOps<std::decay_t<decltype(x)>>::into(x); }, v);
  }
  static void hash(HashSink& sink, const V& v) {
    sink.write_u64(static_cast<std::uint64_t>(v.index()));
    std::visit([&](const auto& x) { FieldOps<std::decay_t<decltype(x)>>::hash(sink, x); }, v);
  }
  static bool eq(const V& a, const V& b, ContentPairs& deferred) {
    if (a.index() != b.index()) return false;
    return std::visit(
        [&](const auto& x) {
          using X = std::decay_t<decltype(x)>;
          return FieldOps<X>::eq(x, *std::get_if<X>(&b), deferred);
        },
        a);
  }
  static void visit(const V& v, ContentVisitor visit) {
    std::visit([&](const auto& x) { FieldOps<std::decay_t<decltype(x)>>::visit(x, visit); }, v);
  }
};

// Two values given as a two-item array.
template <class T, const char* kMessage>
struct FieldOps<PairOf<T, kMessage>> {
  using P = PairOf<T, kMessage>;
  static Value into(const P& p) { return Value::array(Array{FieldOps<T>::into(p.x), FieldOps<T>::into(p.y)}); }
  static void hash(HashSink& sink, const P& p) {
    FieldOps<T>::hash(sink, p.x);
    FieldOps<T>::hash(sink, p.y);
  }
  static bool eq(const P& a, const P& b, ContentPairs& deferred) {
    return FieldOps<T>::eq(a.x, b.x, deferred) && FieldOps<T>::eq(a.y, b.y, deferred);
  }
  static void visit(const P&, ContentVisitor) {}
};

template <class T>
void field_visit(const T& v, ContentVisitor visit) {
  FieldOps<T>::visit(v, visit);
}

template <class T>
concept FieldValue = requires(const T& v, HashSink& sink, ContentPairs& pairs, ContentVisitor visit) {
  { FieldOps<T>::into(v) } -> std::same_as<Value>;
  FieldOps<T>::hash(sink, v);
  { FieldOps<T>::eq(v, v, pairs) } -> std::same_as<bool>;
  FieldOps<T>::visit(v, visit);
};

// Equality of two values of T where content is compared in full (outside element routines).
template <FieldValue T>
bool field_value_eq(const T& a, const T& b) {
  ContentPairs deferred;
  if (!FieldOps<T>::eq(a, b, deferred)) return false;
  for (const auto& [x, y] : deferred) {
    if (!content_eq(*x, *y)) return false;
  }
  return true;
}

}  // namespace zarvo
