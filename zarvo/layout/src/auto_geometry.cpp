/*
 * Resolves auto-or-relative sizes at a text size, and optionally against a base, with auto passed
 * through as auto, and turns stack children back into an array of script values.
 */
#include "zarvo/layout/auto_geometry.h"

namespace zarvo {

namespace {

template <class Out, class F>
AutoOr<Out> map_custom(const AutoOr<Rel>& v, F&& f) {
  if (v.is_auto()) return AutoOr<Out>::automatic();
  return AutoOr<Out>::custom(f(v.get()));
}

Value spacing_value(const Spacing& s) {
  if (const Fr* fr = std::get_if<Fr>(&s)) return Value::fraction(*fr);
  const Rel& r = std::get<Rel>(s);
  // A relative length shrinks to its simplest value: 0% + 5pt gives the length 5pt, and 50% + 0pt
  // the ratio 50%. The ratio is tested first, so a spacing that is zero in both parts comes back
  // as a length.
  if (r.rel.is_zero()) return Value::length(r.abs);
  if (r.abs.is_zero()) return Value::ratio(r.rel);
  return Value::relative(r);
}

}  // namespace

Axes<AutoOr<RelAbs>> resolve_smart_rel_pair(const Axes<AutoOr<Rel>>& pair, Abs text_size) {
  auto one = [&](const AutoOr<Rel>& v) { return map_custom<RelAbs>(v, [&](const Rel& r) { return resolve_rel(r, text_size); }); };
  return {one(pair.x), one(pair.y)};
}

Axes<AutoOr<Abs>> resolve_rel_axes_relative_to(const Axes<AutoOr<Rel>>& pair, Size base, Abs text_size) {
  auto one = [&](const AutoOr<Rel>& v, Abs whole) {
    return map_custom<Abs>(v, [&](const Rel& r) { return relative_to(resolve_rel(r, text_size), whole); });
  };
  // Each axis is measured against its own side of the base: 50% + 10pt on a 200pt wide base gives
  // 110pt.
  return {one(pair.x, base.x), one(pair.y, base.y)};
}

Array stack_children_to_array(CowVec<StackChild> children) {
  Array out;
  out.reserve(children.size());
  for (const StackChild& child : children) {
    if (const Spacing* s = std::get_if<Spacing>(&child)) {
      out.push_back(spacing_value(*s));
    } else {
      out.push_back(Value::content(std::get<Content>(child)));
    }
  }
  return out;
}

}  // namespace zarvo
