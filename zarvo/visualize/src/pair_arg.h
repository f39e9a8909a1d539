#pragma once

// Named arguments that take a pair of values (a centre, a tile size, a spacing) or `auto`.

#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "zarvo/foundations/args.h"
#include "zarvo/foundations/cast_named.h"
#include "zarvo/foundations/cast_traits.h"
#include "zarvo/foundations/input_spec.h"

namespace zarvo {

// What an array of another length is told; ratio pairs name their kind.
template <class T>
inline constexpr const char* kPairCountMessage = "array must contain exactly two items";
template <>
inline constexpr const char* kPairCountMessage<Ratio> = kRatioPairCountMessage;

// An array of exactly two items, each cast to T.
template <Castable T>
StrResult<std::pair<T, T>> pair_from_value(Value v) {
  if (!v.is(Tag::Array)) return mismatch(InputSpec::of(kArrayType), v);
  const Array& a = v.as_array();
  if (a.size() != 2) return fail(kPairCountMessage<T>);
  // Lengths are taken as written: a tile's size and spacing are checked, infinite ones
  // included, by the tiling with messages of its own.
  if constexpr (std::is_same_v<T, Length>) {
    if (a[0].is(Tag::Length) && a[1].is(Tag::Length)) return std::pair(a[0].as_length(), a[1].as_length());
  }
  auto x = cast_value<T>(a[0]);
  if (!x) return std::unexpected(x.error());
  auto y = cast_value<T>(a[1]);
  if (!y) return std::unexpected(y.error());
  return std::pair(std::move(*x), std::move(*y));
}

// Every named item of that name, in written order (the last wins); `auto` resets to absent
// where `allow_auto` holds. A failed cast fails at the item's value.
template <Castable T>
SourceResult<std::optional<Spanned<std::pair<T, T>>>> args_named_pair(Arguments& args, std::string_view name,
                                                                      bool allow_auto) {
  std::optional<Spanned<std::pair<T, T>>> out;
  std::size_t i = 0;
  while (i < args.items.size()) {
    if (!args.items[i].name || args.items[i].name->view() != name) {
      ++i;
      continue;
    }
    ArgItem item = args_take(args, i);
    if (allow_auto && item.value.is(Tag::Auto)) {
      out.reset();
      continue;
    }
    // Where auto is accepted too, a value of another kind is told so.
    if (allow_auto && !item.value.is(Tag::Array))
      return error_at(item.value_span, input_spec_error(InputSpec::of(kArrayType) | InputSpec::of(kAutoType), item.value));
    auto p = pair_from_value<T>(std::move(item.value));
    if (!p) return error_at(item.value_span, p.error().view());
    out = Spanned<std::pair<T, T>>{std::move(*p), item.value_span};
  }
  return out;
}

}  // namespace zarvo
