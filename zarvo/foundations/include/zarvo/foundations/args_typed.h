#pragma once

// The argument readers for a castable target type: the cast and the find test come from the
// type's CastTraits, so `args_named<AutoOr<Length>>(args, "width")` is one reader instance.

#include "zarvo/foundations/args.h"
#include "zarvo/foundations/cast_traits.h"

namespace zarvo {

template <Castable T>
SourceResult<std::optional<T>> args_named(Arguments& args, std::string_view name) {
  return args_named(args, name, CastTo<T>{});
}
template <Castable T>
SourceResult<std::optional<Spanned<T>>> args_named_spanned(Arguments& args, std::string_view name) {
  return args_named_spanned(args, name, CastTo<T>{});
}
template <Castable T>
SourceResult<std::optional<T>> args_find(Arguments& args) {
  return args_find(args, &is_castable<T>, CastTo<T>{});
}
template <Castable T>
SourceResult<std::optional<T>> args_named_or_find(Arguments& args, std::string_view name) {
  return args_named_or_find(args, name, &is_castable<T>, CastTo<T>{});
}
template <Castable T>
SourceResult<std::optional<T>> args_eat(Arguments& args) {
  return args_eat(args, CastTo<T>{});
}
template <Castable T>
SourceResult<T> args_expect(Arguments& args, std::string_view what) {
  return args_expect(args, what, CastTo<T>{});
}
template <Castable T>
SourceResult<Spanned<T>> args_expect_spanned(Arguments& args, std::string_view what) {
  return args_expect_spanned(args, what, CastTo<T>{});
}
template <Castable T>
SourceResult<std::vector<Spanned<T>>> args_all(Arguments& args) {
  return args_all(args, CastTo<T>{});
}

}  // namespace zarvo
