#pragma once

// Reading a built-in's parameters out of its captured arguments. Each reader removes what it
// takes and casts it; a cast failure becomes a diagnostic at the argument's value span.

#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "zarvo/foundations/diag.h"
#include "zarvo/foundations/value.h"

namespace zarvo {

// A value kept with the span of its argument, for errors found after the cast.
template <class T>
struct Spanned {
  T v;
  Span span;
};

// "the argument `{what}` is positional" at a named item of that name (with the hint "try
// removing `{what}:`"), else "missing argument: {what}" at the list's span.
DiagList args_missing_argument(const Arguments& args, std::string_view what);
// Fails on the first item left: "unexpected argument: {name}" or "unexpected argument".
SourceResult<void> args_finish(const Arguments& args);
// Whether a named item of that name is among the arguments.
bool args_has_named(const Arguments& args, std::string_view name) noexcept;
// Removes and returns the item at `index`.
ArgItem args_take(Arguments& args, std::size_t index);
std::optional<std::size_t> args_first_positional(const Arguments& args) noexcept;

// Removes the first n positional items, in order, and gives them back; named items stay in
// place. Fewer than n: "not enough arguments" at the list's span (the ones taken are gone).
SourceResult<std::vector<ArgItem>> args_consume(Arguments& args, std::size_t n);
// Copies of the positional values, in order; the list is unchanged.
Array args_positional_values(const Arguments& args);
// Removes every named item; positional ones keep their order.
void args_drop_named(Arguments& args);

template <class Cast>
using CastTarget = typename std::invoke_result_t<Cast, Value>::value_type;

// The first positional item, cast; absent when there is none.
template <class Cast>
SourceResult<std::optional<Spanned<CastTarget<Cast>>>> args_eat_spanned(Arguments& args, Cast&& cast) {
  const auto pos = args_first_positional(args);
  if (!pos) return std::optional<Spanned<CastTarget<Cast>>>();
  ArgItem item = args_take(args, *pos);
  auto r = cast(std::move(item.value));
  if (!r) return error_at(item.value_span, r.error());
  return std::optional(Spanned<CastTarget<Cast>>{std::move(*r), item.value_span});
}

template <class Cast>
SourceResult<std::optional<CastTarget<Cast>>> args_eat(Arguments& args, Cast&& cast) {
  auto r = args_eat_spanned(args, std::forward<Cast>(cast));
  if (!r) return std::unexpected(std::move(r.error()));
  if (!*r) return std::optional<CastTarget<Cast>>();
  return std::optional(std::move((*r)->v));
}

// The first positional item, cast; the missing-argument error when there is none.
template <class Cast>
SourceResult<Spanned<CastTarget<Cast>>> args_expect_spanned(Arguments& args, std::string_view what, Cast&& cast) {
  auto r = args_eat_spanned(args, std::forward<Cast>(cast));
  if (!r) return std::unexpected(std::move(r.error()));
  if (!*r) return std::unexpected(args_missing_argument(args, what));
  return std::move(**r);
}

template <class Cast>
SourceResult<CastTarget<Cast>> args_expect(Arguments& args, std::string_view what, Cast&& cast) {
  auto r = args_expect_spanned(args, what, std::forward<Cast>(cast));
  if (!r) return std::unexpected(std::move(r.error()));
  return std::move(r->v);
}

// Every named item of that name is removed and cast in written order; the last wins, and the
// first that fails to cast fails the read.
template <class Cast>
SourceResult<std::optional<Spanned<CastTarget<Cast>>>> args_named_spanned(Arguments& args, std::string_view name,
                                                                         Cast&& cast) {
  std::optional<Spanned<CastTarget<Cast>>> found;
  std::size_t i = 0;
  while (i < args.items.size()) {
    const ArgItem& probe = args.items[i];
    if (!probe.name || probe.name->view() != name) {
      ++i;
      continue;
    }
    ArgItem item = args_take(args, i);
    auto r = cast(std::move(item.value));
    if (!r) return error_at(item.value_span, r.error());
    found.emplace(Spanned<CastTarget<Cast>>{std::move(*r), item.value_span});
  }
  return found;
}

template <class Cast>
SourceResult<std::optional<CastTarget<Cast>>> args_named(Arguments& args, std::string_view name, Cast&& cast) {
  auto r = args_named_spanned(args, name, std::forward<Cast>(cast));
  if (!r) return std::unexpected(std::move(r.error()));
  if (!*r) return std::optional<CastTarget<Cast>>();
  return std::optional(std::move((*r)->v));
}

// The first positional item that `castable` accepts, cast; items it passes over stay. Absent
// when there is none (the list unchanged).
template <class Test, class Cast>
SourceResult<std::optional<CastTarget<Cast>>> args_find(Arguments& args, Test&& castable, Cast&& cast) {
  for (std::size_t i = 0; i < args.items.size(); ++i) {
    const ArgItem& probe = args.items[i];
    if (probe.name || !castable(probe.value)) continue;
    ArgItem item = args_take(args, i);
    auto r = cast(std::move(item.value));
    if (!r) return error_at(item.value_span, r.error());
    return std::optional(std::move(*r));
  }
  return std::optional<CastTarget<Cast>>();
}

// `args_named`; only when the name is absent, `args_find`. A named value always wins.
template <class Test, class Cast>
SourceResult<std::optional<CastTarget<Cast>>> args_named_or_find(Arguments& args, std::string_view name,
                                                                 Test&& castable, Cast&& cast) {
  auto named = args_named(args, name, cast);
  if (!named || *named) return named;
  return args_find(args, std::forward<Test>(castable), std::forward<Cast>(cast));
}

// Every positional item, cast; one diagnostic per failed item (without hints).
template <class Cast>
SourceResult<std::vector<Spanned<CastTarget<Cast>>>> args_all(Arguments& args, Cast&& cast) {
  std::vector<Spanned<CastTarget<Cast>>> out;
  DiagList errors;
  CowVec<ArgItem> kept;
  for (const ArgItem& item : args.items) {
    if (item.name) {
      kept.push_back(item);
      continue;
    }
    auto r = cast(item.value);
    if (r) {
      out.push_back({std::move(*r), item.value_span});
    } else {
      errors.push_back(Diagnostic{.span = item.value_span, .message = r.error()});
    }
  }
  args.items = std::move(kept);
  if (!errors.empty()) return std::unexpected(std::move(errors));
  return out;
}

// The identity cast, for parameters that take any value.
inline StrResult<Value> any_value(Value v) { return v; }

}  // namespace zarvo
