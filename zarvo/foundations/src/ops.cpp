#include "zarvo/foundations/ops.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <unordered_set>
#include <string>
#include <vector>

#include "zarvo/foundations/content.h"
#include "zarvo/foundations/descriptors.h"
#include "zarvo/foundations/named_colors.h"
#include "zarvo/foundations/length_order.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/foundations/scope.h"

namespace zarvo {

namespace {

using Ord = std::strong_ordering;

bool is_number(const Value& v) { return v.is(Tag::Int) || v.is(Tag::Float); }
double number_of(const Value& v) { return v.is(Tag::Int) ? static_cast<double>(v.as_int()) : v.as_float(); }

bool version_eq(const Version& a, const Version& b) {
  const std::size_t n = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if ((i < a.size() ? a[i] : 0) != (i < b.size() ? b[i] : 0)) return false;
  }
  return true;
}

bool args_eq(const Arguments& a, const Arguments& b) {
  // Positional values pairwise in order, named values as dictionaries.
  Array pa, pb;
  Dict na, nb;
  for (const ArgItem& i : a.items) {
    if (i.name) {
      na.insert(*i.name, i.value);
    } else {
      pa.push_back(i.value);
    }
  }
  for (const ArgItem& i : b.items) {
    if (i.name) {
      nb.insert(*i.name, i.value);
    } else {
      pb.push_back(i.value);
    }
  }
  return value_equal(Value::array(std::move(pa)), Value::array(std::move(pb))) &&
         value_equal(Value::dict(std::move(na)), Value::dict(std::move(nb)));
}

bool func_eq(const Function& outer_a, const Function& outer_b) {
  // Partial applications chain; walk the chain in a loop.
  const Function* a = &outer_a;
  const Function* b = &outer_b;
  while (true) {
    if (a->form() != b->form()) return false;
    switch (a->form()) {
      case Function::Form::Native: return a->native_desc() == b->native_desc();
      case Function::Form::Element: return a->element_desc() == b->element_desc();
      case Function::Form::Closure: {
        // Closures of one kind compare by what their owner says makes them the same.
        const Record* ra = a->closure_record();
        const Record* rb = b->closure_record();
        return ra == rb || (ra && rb && ra->ops == rb->ops && ra->ops->equals && ra->ops->equals(*ra, *rb));
      }
      case Function::Form::Partial:
        if (!args_eq(*a->partial_args(), *b->partial_args())) return false;
        a = a->partial_inner();
        b = b->partial_inner();
        break;
    }
  }
}

bool length_eq_rel(const Length& l, const Rel& r) { return r.rel.is_zero() && r.abs == l; }
bool ratio_eq_rel(const Ratio& q, const Rel& r) { return r.abs.is_zero() && r.rel == q; }

Ord num_order(double a, double b) {
  if (a < b) return Ord::less;
  if (a > b) return Ord::greater;
  return Ord::equal;
}

StrResult<Ord> cannot_with(const Str& a, const Str& b) {
  return fail("cannot compare " + a.str() + " with " + b.str());
}
StrResult<Ord> cannot_and(std::string_view a, std::string_view b) {
  return fail("cannot compare " + std::string(a) + " and " + std::string(b));
}

Ord strong(std::partial_ordering o) {
  if (o == std::partial_ordering::less) return Ord::less;
  if (o == std::partial_ordering::greater) return Ord::greater;
  return Ord::equal;
}

StrResult<Ord> length_cmp(const Length& a, const Length& b) {
  const auto o = length_partial_cmp(a, b);
  if (o == std::partial_ordering::unordered) return cannot_with(length_repr(a), length_repr(b));
  return strong(o);
}

std::string_view datetime_kind_name(const Datetime& d) {
  switch (d.kind) {
    case Datetime::Kind::Date: return "date";
    case Datetime::Kind::Time: return "time";
    case Datetime::Kind::DateTime: return "datetime";
  }
  return "datetime";
}

// Equality of two values, except that arrays and dictionaries only check their sizes and give
// their item pairs to `nested`, which answers false when it knows them unequal already, true
// when they are equal or it has kept them for later: nesting costs heap, not call stack.
template <class Nested>
bool equal_shallow(const Value& a, const Value& b, Nested&& nested) {
  const Tag ta = a.tag(), tb = b.tag();
  if (is_number(a) && is_number(b)) {
    if (ta == Tag::Int && tb == Tag::Int) return a.as_int() == b.as_int();
    return number_of(a) == number_of(b);
  }
  if (ta == Tag::Length && tb == Tag::Relative) return length_eq_rel(a.as_length(), b.as_relative());
  if (ta == Tag::Relative && tb == Tag::Length) return length_eq_rel(b.as_length(), a.as_relative());
  if (ta == Tag::Ratio && tb == Tag::Relative) return ratio_eq_rel(a.as_ratio(), b.as_relative());
  if (ta == Tag::Relative && tb == Tag::Ratio) return ratio_eq_rel(b.as_ratio(), a.as_relative());
  if (ta == Tag::Str && tb == Tag::Type) return a.as_str().view() == b.as_type().long_name;
  if (ta == Tag::Type && tb == Tag::Str) return b.as_str().view() == a.as_type().long_name;
  if (ta != tb) return false;
  switch (ta) {
    case Tag::None:
    case Tag::Auto: return true;
    case Tag::Bool: return a.as_bool() == b.as_bool();
    case Tag::Length: return a.as_length() == b.as_length();
    case Tag::Angle: return a.as_angle() == b.as_angle();
    case Tag::Ratio: return a.as_ratio() == b.as_ratio();
    case Tag::Relative: return a.as_relative() == b.as_relative();
    case Tag::Fraction: return a.as_fraction() == b.as_fraction();
    case Tag::Color: {
      const ColorOps* ops = color_ops_of(a);
      if (ops && ops->equals) return ops->equals(a.as_color(), b.as_color());
      return a.as_color() == b.as_color();
    }
    case Tag::Symbol: return a.as_symbol() == b.as_symbol();
    case Tag::Version: return version_eq(a.as_version(), b.as_version());
    case Tag::Str: return a.as_str() == b.as_str();
    case Tag::Bytes:
      // Equal digests are not proof of equal bytes; they only spare the comparison when they differ.
      return a.as_bytes().same_buffer(b.as_bytes()) ||
             (a.as_bytes().size() == b.as_bytes().size() && a.as_bytes().digest() == b.as_bytes().digest() &&
              a.as_bytes().view() == b.as_bytes().view());
    case Tag::Label: return a.as_label() == b.as_label();
    case Tag::Datetime: return a.as_datetime() == b.as_datetime();
    case Tag::Duration: return a.as_duration() == b.as_duration();
    case Tag::Content: return content_eq(a.as_content(), b.as_content());
    case Tag::Array: {
      const Array& x = a.as_array();
      const Array& y = b.as_array();
      // Shared storage is no proof of equality: an item may differ from itself (a NaN). The
      // items of a shared container are compared once all the same (`value_equal` meets each
      // pair of storages once).
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i) {
        if (!nested(x[i], y[i])) return false;
      }
      return true;
    }
    case Tag::Dict: {
      const Dict& x = a.as_dict();
      const Dict& y = b.as_dict();
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i) {
        const Value* other = y.get(x.key_at(i));
        if (!other || !nested(x.value_at(i), *other)) return false;
      }
      return true;
    }
    case Tag::Func: return func_eq(a.as_func(), b.as_func());
    case Tag::Args: return args_eq(a.as_args(), b.as_args());
    case Tag::Type: return &a.as_type() == &b.as_type();
    case Tag::Module: return a.as_module().name() == b.as_module().name() && a.as_module().same_body(b.as_module());
    // Gradients and tilings compare by what they were made from, so a gradient equals itself and
    // two made from the same arguments are equal: a value that differed from itself would make
    // `x == x`, `x in (x,)` and the deduplication of an array holding it lie.
    case Tag::Gradient:
      if (a.as_gradient().kind != b.as_gradient().kind) return false;
      [[fallthrough]];
    case Tag::Pattern:
    case Tag::Plugin:
    case Tag::Dyn: {
      const Record* x = a.record();
      const Record* y = b.record();
      if (x->ops != y->ops || !x->ops->equals) return false;
      return x->ops->equals(*x, *y);
    }
    case Tag::Styles: return false;
    default: return false;
  }
}

}  // namespace

bool value_equal(const Value& a, const Value& b) {
  std::vector<std::pair<const Value*, const Value*>> pending;
  auto is_container = [](const Value& v) { return v.is(Tag::Array) || v.is(Tag::Dict); };
  // Where the items of a container are kept: a container shared many times over (an array
  // made of itself twice, sixty times) is compared once with each container it meets, so that
  // equality takes time in the size of what is stored, not of what the sharing spells out.
  auto storage = [](const Value& v) -> const void* {
    if (v.is(Tag::Array)) return v.as_array().empty() ? nullptr : v.as_array().begin();
    return v.as_dict().size() == 0 ? nullptr : &v.as_dict().value_at(0);
  };
  struct PairHash {
    std::size_t operator()(const std::pair<const void*, const void*>& p) const noexcept {
      return std::hash<const void*>{}(p.first) * 31 + std::hash<const void*>{}(p.second);
    }
  };
  std::unordered_set<std::pair<const void*, const void*>, PairHash> met;
  // Items that hold no items are compared at once; containers wait on the heap. A pair with at
  // most one container differs in kind, so the leaf comparison never reaches `unreachable`.
  auto unreachable = [](const Value&, const Value&) { return false; };
  auto nested = [&](const Value& x, const Value& y) {
    if (is_container(x) && is_container(y)) {
      const void* sx = storage(x);
      const void* sy = storage(y);
      // A pair met before is already compared or waiting: its answer decides once.
      const bool same_shape = x.tag() == y.tag() && (x.is(Tag::Array) ? x.as_array().size() == y.as_array().size()
                                                                         : x.as_dict().size() == y.as_dict().size());
      if (sx && sy && same_shape && !met.emplace(sx, sy).second) return true;
      pending.emplace_back(&x, &y);
      return true;
    }
    return equal_shallow(x, y, unreachable);
  };
  if (!equal_shallow(a, b, nested)) return false;
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    if (!equal_shallow(*x, *y, nested)) return false;
  }
  return true;
}

namespace {

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h;
}
std::uint64_t bits_of(double d) {
  if (std::isnan(d)) return 0x7ff8ull << 48;
  d += 0.0;  // -0 and 0 are equal
  std::uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}
std::uint64_t text_class(std::string_view s) { return mix(std::uint64_t(Tag::Str), std::hash<std::string_view>{}(s)); }
// Lengths, ratios and relative lengths equal one another across kinds (a relative length
// without ratio equals its length, one without length its ratio): a ratio counts as a length of
// that many points, so that all three meet in one class.
std::uint64_t geometry_class(double abs, double em) { return mix(mix(std::uint64_t(Tag::Length), bits_of(abs)), bits_of(em)); }

// The class of a value whose items (if it has any) are not looked into.
std::uint64_t shallow_class(const Value& v) {
  switch (v.tag()) {
    case Tag::Bool: return mix(std::uint64_t(Tag::Bool), v.as_bool());
    // An integer equals the float it converts to.
    case Tag::Int: return mix(std::uint64_t(Tag::Float), bits_of(static_cast<double>(v.as_int())));
    case Tag::Float: return mix(std::uint64_t(Tag::Float), bits_of(v.as_float()));
    case Tag::Str: return text_class(v.as_str().view());
    case Tag::Type: return text_class(v.as_type().long_name);
    case Tag::Label: return mix(std::uint64_t(Tag::Label), v.as_label().name.id);
    case Tag::Length: return geometry_class(v.as_length().abs.pt.get(), v.as_length().em.v.get());
    case Tag::Ratio: return geometry_class(v.as_ratio().v.get(), 0);
    case Tag::Relative: {
      const Rel& r = v.as_relative();
      if (r.rel.is_zero()) return geometry_class(r.abs.abs.pt.get(), r.abs.em.v.get());
      if (r.abs.is_zero()) return geometry_class(r.rel.v.get(), 0);
      return std::uint64_t(Tag::Relative);
    }
    case Tag::Array: return mix(std::uint64_t(Tag::Array), v.as_array().size());
    case Tag::Dict: return mix(std::uint64_t(Tag::Dict), v.as_dict().size());
    default: return mix(0x51ull, std::uint64_t(v.tag()));
  }
}

}  // namespace

std::uint64_t value_equal_class(const Value& v) {
  if (v.is(Tag::Array)) {
    std::uint64_t h = shallow_class(v);
    for (const Value& item : v.as_array()) h = mix(h, shallow_class(item));
    return h;
  }
  if (v.is(Tag::Dict)) {
    // Entries in any order are equal: their classes are summed.
    const Dict& d = v.as_dict();
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < d.size(); ++i) sum += mix(text_class(d.key_at(i).view()), shallow_class(d.value_at(i)));
    return mix(shallow_class(v), sum);
  }
  return shallow_class(v);
}

namespace {

// The ordering of two values that are not both arrays.
StrResult<std::strong_ordering> compare_shallow(const Value& a, const Value& b) {
  const Tag ta = a.tag(), tb = b.tag();
  const auto& la = value_type(a).long_name;
  const auto& lb = value_type(b).long_name;
  if (is_number(a) && is_number(b)) {
    if (ta == Tag::Int && tb == Tag::Int) return a.as_int() <=> b.as_int();
    const double x = number_of(a), y = number_of(b);
    if (std::isnan(x) || std::isnan(y)) {
      return cannot_with(format_float(x, std::nullopt, true, ""), format_float(y, std::nullopt, true, ""));
    }
    return num_order(x, y);
  }
  if (ta == Tag::Length && tb == Tag::Relative) {
    if (!b.as_relative().rel.is_zero()) return cannot_and(la, lb);
    return length_cmp(a.as_length(), b.as_relative().abs);
  }
  if (ta == Tag::Relative && tb == Tag::Length) {
    if (!a.as_relative().rel.is_zero()) return cannot_and(la, lb);
    return length_cmp(a.as_relative().abs, b.as_length());
  }
  if (ta == Tag::Ratio && tb == Tag::Relative) {
    if (!b.as_relative().abs.is_zero()) return cannot_and(la, lb);
    return num_order(a.as_ratio().v.get(), b.as_relative().rel.v.get());
  }
  if (ta == Tag::Relative && tb == Tag::Ratio) {
    if (!a.as_relative().abs.is_zero()) return cannot_and(la, lb);
    return num_order(a.as_relative().rel.v.get(), b.as_ratio().v.get());
  }
  if (ta != tb) return cannot_and(la, lb);
  switch (ta) {
    case Tag::Bool: return a.as_bool() <=> b.as_bool();
    case Tag::Length: return length_cmp(a.as_length(), b.as_length());
    case Tag::Relative: {
      const Rel& x = a.as_relative();
      const Rel& y = b.as_relative();
      const auto o = rel_length_partial_cmp(x, y);
      if (o == std::partial_ordering::unordered) return cannot_with(rel_repr(x), rel_repr(y));
      return strong(o);
    }
    case Tag::Angle: return num_order(a.as_angle().rad.get(), b.as_angle().rad.get());
    case Tag::Ratio: return num_order(a.as_ratio().v.get(), b.as_ratio().v.get());
    case Tag::Fraction: return num_order(a.as_fraction().v.get(), b.as_fraction().v.get());
    case Tag::Version: {
      const Version& x = a.as_version();
      const Version& y = b.as_version();
      const std::size_t n = std::max(x.size(), y.size());
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t p = i < x.size() ? x[i] : 0;
        const std::uint32_t q = i < y.size() ? y[i] : 0;
        if (p != q) return p <=> q;
      }
      return Ord::equal;
    }
    case Tag::Str: {
      const int c = a.as_str().view().compare(b.as_str().view());
      return c <=> 0;
    }
    case Tag::Datetime: {
      const Datetime& x = a.as_datetime();
      const Datetime& y = b.as_datetime();
      if (x.kind != y.kind) return cannot_and(datetime_kind_name(x), datetime_kind_name(y));
      auto key = [](const Datetime& d) {
        return std::tuple(d.has_date() ? d.year : 0, d.has_date() ? d.month : 0, d.has_date() ? d.day : 0,
                          d.has_time() ? d.hour : 0, d.has_time() ? d.minute : 0, d.has_time() ? d.second : 0,
                          d.has_time() ? d.nanosecond : 0u);
      };
      return key(x) <=> key(y);
    }
    case Tag::Duration: {
      const Duration& x = a.as_duration();
      const Duration& y = b.as_duration();
      if (x.seconds != y.seconds) return x.seconds <=> y.seconds;
      return x.nanoseconds <=> y.nanoseconds;
    }
    default: return cannot_and(la, lb);
  }
}

}  // namespace

StrResult<std::strong_ordering> value_compare(const Value& a, const Value& b) {
  if (!a.is(Tag::Array) || !b.is(Tag::Array)) return compare_shallow(a, b);
  // Arrays compare item by item; the first ordering other than equal, or the first error,
  // decides the whole comparison. Nested arrays get a frame of their own on this stack instead
  // of a recursive call.
  struct Frame {
    const Array* x;
    const Array* y;
    std::size_t i;
  };
  // Shared storage is no proof of equality (a NaN item cannot be compared even with itself),
  // but a pair of storages compared to the end once was equal: an array shared many times over
  // is walked once with each array it meets.
  struct Compared {
    const void* x;
    const void* y;
    std::size_t size;
    bool operator==(const Compared&) const = default;
  };
  struct ComparedHash {
    std::size_t operator()(const Compared& c) const noexcept {
      return (std::hash<const void*>{}(c.x) * 31 + std::hash<const void*>{}(c.y)) * 31 + c.size;
    }
  };
  std::unordered_set<Compared, ComparedHash> equal_pairs;
  auto key = [](const Array* x, const Array* y) {
    return Compared{x->empty() ? nullptr : x->begin(), y->empty() ? nullptr : y->begin(), x->size()};
  };
  std::vector<Frame> frames{{&a.as_array(), &b.as_array(), 0}};
  while (!frames.empty()) {
    Frame& top = frames.back();
    const std::size_t n = std::min(top.x->size(), top.y->size());
    if (top.i == n) {
      const Ord by_length = top.x->size() <=> top.y->size();
      if (by_length != Ord::equal) return by_length;
      if (frames.size() > 1) equal_pairs.insert(key(top.x, top.y));
      frames.pop_back();
      continue;
    }
    const Value& p = (*top.x)[top.i];
    const Value& q = (*top.y)[top.i];
    ++top.i;
    if (p.is(Tag::Array) && q.is(Tag::Array)) {
      const Array* px = &p.as_array();
      const Array* qx = &q.as_array();
      if (px->size() == qx->size() && equal_pairs.contains(key(px, qx))) continue;
      frames.push_back({px, qx, 0});
      continue;
    }
    auto r = compare_shallow(p, q);
    if (!r || *r != Ord::equal) return r;
  }
  return Ord::equal;
}

}  // namespace zarvo
