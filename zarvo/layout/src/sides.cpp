/*
 * Converts between values and per-side or per-corner settings. keyed_form and split_keys sort out
 * dictionary input, with reject_leftover_keys checking what no key claimed. The Rel casts run
 * through kRelEntry, and keyed_into_value writes both record kinds back as a single relative
 * length or a dictionary. sides_resolve resolves each given side against a text size.
 */
#include "zarvo/layout/sides.h"

#include <vector>

#include "zarvo/foundations/cast_traits.h"
#include "zarvo/foundations/dictionary.h"

namespace zarvo {

KeyedForm keyed_form(const Value& v, std::span<const std::string_view> keys) {
  if (!v.is(Tag::Dict)) return KeyedForm::Single;
  const Dict& d = v.as_dict();
  // An empty dictionary counts as keyed rather than unexpected; otherwise one known key is enough,
  // even beside unknown ones.
  if (d.empty()) return KeyedForm::Keys;
  for (std::size_t i = 0; i < d.size(); ++i) {
    for (std::string_view k : keys)
      if (std::string_view(d.key_at(i)) == k) return KeyedForm::Keys;
  }
  return KeyedForm::Unexpected;
}

SettingKeys split_keys(Dict dict, std::span<const std::string_view> keys) {
  SettingKeys out;
  // Keys past the capacity of entries are not taken and so remain in the leftover.
  for (std::size_t i = 0; i < keys.size() && i < std::size(out.entries); ++i) {
    if (auto v = dict.take(keys[i])) out.entries[i] = std::move(*v);
  }
  out.leftover = std::move(dict);
  return out;
}

StrResult<void> reject_leftover_keys(const Dict& leftover, std::optional<std::span<const std::string_view>> valid) {
  return dict_finish(leftover, valid);
}

namespace {

const EntryCast<Rel> kRelEntry{
    .cast = [](Value v) { return CastTraits<Rel>::convert(std::move(v)); },
    .castable = [](const Value& v) { return CastTraits<Rel>::castable(v); },
    .input = [] { return InputSpec::of(kRelativeType) | InputSpec::of(kDictType); },
};

// A relative length always comes back as a relative-length value.
Value rel_into_value(const std::optional<Rel>& r) { return Value::relative(*r); }

template <class Record, std::size_t N>
Value keyed_into_value(const Record& rec, const std::optional<Rel>* const (&entries)[N],
                       const std::string_view (&names)[N]) {
  // Uniform but unset entries do not collapse to one value, as there is nothing to dereference;
  // they fall through to an empty dictionary.
  if (rec.is_uniform() && *entries[0]) return rel_into_value(*entries[0]);
  Dict d;
  for (std::size_t i = 0; i < N; ++i)
    if (*entries[i]) dict_insert(d, Str(names[i]), rel_into_value(*entries[i]));
  return Value::dict(std::move(d));
}

}  // namespace

StrResult<RelSides> rel_sides_from_value(Value v) { return sides_from_value(std::move(v), kRelEntry); }
StrResult<RelCorners> rel_corners_from_value(Value v) { return corners_from_value(std::move(v), kRelEntry); }

Value sides_into_value(const RelSides& s) {
  // Entries and names are paired by index, so both arrays must keep the same order.
  const std::optional<Rel>* const entries[] = {&s.left, &s.top, &s.right, &s.bottom};
  static constexpr std::string_view kNames[] = {"left", "top", "right", "bottom"};
  return keyed_into_value(s, entries, kNames);
}

Value corners_into_value(const RelCorners& c) {
  const std::optional<Rel>* const entries[] = {&c.top_left, &c.top_right, &c.bottom_right, &c.bottom_left};
  static constexpr std::string_view kNames[] = {"top-left", "top-right", "bottom-right", "bottom-left"};
  return keyed_into_value(c, entries, kNames);
}

Sides<std::optional<RelAbs>> sides_resolve(const RelSides& sides, Abs text_size) noexcept {
  return sides.map([&](const std::optional<Rel>& r) -> std::optional<RelAbs> {
    // An unset side stays unset, which keeps it distinct from a side of zero length.
    if (!r) return std::nullopt;
    return resolve_rel(*r, text_size);
  });
}

}  // namespace zarvo
