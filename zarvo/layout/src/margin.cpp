#include "zarvo/layout/margin.h"

#include "zarvo/foundations/cast_named.h"
#include "zarvo/foundations/dictionary.h"
#include "zarvo/foundations/elements/page_paper.h"

namespace zarvo {

namespace {

constexpr std::string_view kMarginKeys[] = {"left", "top", "right", "bottom", "outside", "inside", "x", "y", "rest"};

Value auto_rel_into_value(const AutoRel& v) { return v.is_auto() ? Value::auto_() : Value::relative(v.get()); }

StrResult<std::optional<AutoRel>> take_entry(Dict& dict, std::string_view key) {
  // An absent key is simply not given.
  std::optional<Value> v = dict.take(key);
  if (!v) return std::optional<AutoRel>();
  auto cast = relative_or_auto_from_value(std::move(*v));
  if (!cast) return std::unexpected(cast.error());
  return std::optional<AutoRel>(std::move(*cast));
}

template <class T>
const std::optional<T>& or_else(const std::optional<T>& a, const std::optional<T>& b) {
  return a ? a : b;
}

StrResult<Margin> margin_from_dict(Dict dict) {
  std::optional<AutoRel> read[9];
  // The keys in the order their values are cast: rest, x, y, top, bottom, outside, inside,
  // left, right.
  static constexpr std::string_view kOrder[] = {"rest", "x", "y", "top", "bottom", "outside", "inside", "left", "right"};
  for (std::size_t i = 0; i < std::size(kOrder); ++i) {
    auto entry = take_entry(dict, kOrder[i]);
    if (!entry) return std::unexpected(entry.error());
    read[i] = std::move(*entry);
  }
  const auto& [rest, x_key, y_key, top, bottom, outside, inside, left, right] = read;
  const std::optional<AutoRel>& x = or_else(x_key, rest);
  const std::optional<AutoRel>& y = or_else(y_key, rest);
  const bool inner_outer = inside || outside;
  const bool left_right = left || right;
  if (inner_outer && left_right)
    return fail("`inside` and `outside` are mutually exclusive with `left` and `right`");
  if (auto done = dict_finish(dict, kMarginKeys); !done) return std::unexpected(done.error());
  Margin m;
  m.sides.top = or_else(top, y);
  m.sides.bottom = or_else(bottom, y);
  m.sides.left = inside ? inside : or_else(left, x);
  m.sides.right = outside ? outside : or_else(right, x);
  if (inner_outer) m.two_sided = true;
  else if (left_right) m.two_sided = false;
  return m;
}

}  // namespace

Margin Margin::automatic() { return Margin{Sides<std::optional<AutoRel>>::splat(AutoRel::automatic()), std::nullopt}; }

StrResult<Margin> margin_from_value(Value v) {
  if (v.is(Tag::Auto)) return Margin::automatic();
  if (CastTraits<Rel>::castable(v)) {
    auto r = relative_from_value(std::move(v));
    if (!r) return std::unexpected(r.error());
    return Margin{Sides<std::optional<AutoRel>>::splat(AutoRel::custom(*r)), std::nullopt};
  }
  if (v.is(Tag::Dict)) return margin_from_dict(v.as_dict());
  return std::unexpected(input_spec_error(
      InputSpec::of(kAutoType) | InputSpec::of(kRelativeType) | InputSpec::of(kDictType), v));
}

Value margin_into_value(const Margin& m) {
  const auto& s = m.sides;
  if (m.two_sided != true && s.is_uniform() && s.left) return auto_rel_into_value(*s.left);
  const bool two = m.two_sided == true;
  Dict d;
  auto put = [&](std::string_view key, const std::optional<AutoRel>& e) {
    if (e) dict_insert(d, Str(key), auto_rel_into_value(*e));
  };
  put("top", s.top);
  put("bottom", s.bottom);
  put(two ? "inside" : "left", s.left);
  put(two ? "outside" : "right", s.right);
  return Value::dict(std::move(d));
}

Margin margin_fold(const Margin& inner, const Margin& outer) {
  Margin m;
  m.sides = {or_else(inner.sides.left, outer.sides.left), or_else(inner.sides.top, outer.sides.top),
             or_else(inner.sides.right, outer.sides.right), or_else(inner.sides.bottom, outer.sides.bottom)};
  m.two_sided = inner.two_sided;
  return m;
}

Abs default_margin(Size page) noexcept {
  const Abs smaller = abs_min(page.x, page.y);
  if (!abs_is_finite(smaller)) return Abs::points(70.86625);
  return smaller * (2.5 / 21.0);
}

bool margin_swaps_sides(PageBinding binding, std::uint64_t physical_page) noexcept {
  const bool even = physical_page % 2 == 0;
  return binding == PageBinding::Left ? even : !even;
}

PageBinding binding_for_direction(Direction text_dir) noexcept {
  return text_dir == Direction::Rtl ? PageBinding::Right : PageBinding::Left;
}

StrResult<PageBinding> binding_from_value(Value v) {
  const std::optional<Alignment> a = alignment_of(v);
  if (!a) return std::unexpected(input_spec_error(InputSpec::of(kAlignmentType), v));
  auto checked = check_alignment(AlignTarget::Binding, *a, [&] { return alignment_repr(*a); });
  if (!checked) return std::unexpected(checked.error());
  return *a->x == HAlign::Left ? PageBinding::Left : PageBinding::Right;
}

Value binding_into_value(PageBinding b) { return alignment_into_value(align_h(b == PageBinding::Left ? HAlign::Left : HAlign::Right)); }

void install_page_margins() noexcept {
  install_margin_lookup(MarginLookup{
      .check = [](const Value& v) -> StrResult<void> {
        ZARVO_TRY_VOID(margin_from_value(v));
        return {};
      },
      // Read back through the styles (`context page.margin`), the settings fold onto a margin
      // whose sides are all unspecified, as every folded field ends on its declared default,
      // not onto four `auto` sides as page layout does: a side no rule gave is left out of the
      // dictionary rather than shown as `auto`. What the document said is what it reads back,
      // and layout, which takes an unspecified side for the default margin just as it takes
      // `auto`, places the page the same either way.
      .value_form = [](std::span<const Value> outermost_first) {
        Margin folded{Sides<std::optional<AutoRel>>::splat(std::nullopt), std::nullopt};
        for (const Value& v : outermost_first)
          if (auto m = margin_from_value(v)) folded = margin_fold(*m, folded);
        return margin_into_value(folded);
      }});
}

bool parity_matches(Parity p, std::uint64_t page) noexcept { return (page % 2 == 0) == (p == Parity::Even); }

}  // namespace zarvo
