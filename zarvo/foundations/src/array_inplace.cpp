#include <string>

#include "zarvo/foundations/args_typed.h"
#include "zarvo/foundations/descriptors.h"
#include "zarvo/foundations/inplace.h"
#include "zarvo/foundations/repr.h"

namespace zarvo {

namespace {

enum class IndexRule : std::uint8_t {
  Item,      // an existing item: 0 <= i < len
  Position,  // a place between items: 0 <= i <= len
};

// A negative index counts from the end.
std::optional<std::size_t> resolve_index(std::int64_t index, std::size_t len, IndexRule rule) noexcept {
  const auto n = static_cast<std::int64_t>(len);
  const std::int64_t i = index < 0 ? n + index : index;
  if (i < 0 || i > n || (i == n && rule == IndexRule::Item)) return std::nullopt;
  return static_cast<std::size_t>(i);
}

std::string out_of_bounds(std::int64_t index, std::size_t len) {
  return "array index out of bounds (index: " + std::to_string(index) + ", len: " + std::to_string(len) + ")";
}

std::string missing_key(std::string_view key) { return "dictionary does not contain key " + str_repr(key).str(); }

std::unexpected<DiagList> no_method(const Value& place, std::string_view method, Span span) {
  return error_at(span, "type " + std::string(value_type(place).long_name) + " has no method `" + std::string(method) + "`");
}

template <class T>
SourceResult<T> finish_with(const Arguments& args, T result) {
  auto done = args_finish(args);
  if (!done) return std::unexpected(std::move(done.error()));
  return result;
}

SourceResult<Value> array_mutating(Array& array, std::string_view method, Arguments& args, Span span) {
  if (method == "push") {
    ZARVO_TRY(value, args_expect<Value>(args, "value"));
    array.push_back(std::move(value));
    return finish_with(args, Value::none());
  }
  if (method == "pop") {
    if (array.empty()) return error_at(span, "array is empty");
    Value last = array.back();
    array.pop_back();
    return finish_with(args, std::move(last));
  }
  if (method == "insert") {
    ZARVO_TRY(index, args_expect<std::int64_t>(args, "index"));
    ZARVO_TRY(value, args_expect<Value>(args, "value"));
    const auto at = resolve_index(index, array.size(), IndexRule::Position);
    if (!at) return error_at(span, out_of_bounds(index, array.size()));
    array.insert(*at, std::move(value));
    return finish_with(args, Value::none());
  }
  // remove
  ZARVO_TRY(index, args_expect<std::int64_t>(args, "index"));
  ZARVO_TRY(fallback, args_named<Value>(args, "default"));
  const auto at = resolve_index(index, array.size(), IndexRule::Item);
  if (!at) {
    if (!fallback) return error_at(span, out_of_bounds(index, array.size()) + " and no default value was specified");
    return finish_with(args, std::move(*fallback));
  }
  Value removed = std::move(array.at_mut(*at));
  array.erase(*at);
  return finish_with(args, std::move(removed));
}

SourceResult<Value> dict_mutating(Dict& dict, std::string_view method, Arguments& args, Span span) {
  ZARVO_TRY(key, args_expect<Str>(args, "key"));
  if (method == "insert") {
    ZARVO_TRY(value, args_expect<Value>(args, "value"));
    dict.insert(std::move(key), std::move(value));
    return finish_with(args, Value::none());
  }
  // remove
  ZARVO_TRY(fallback, args_named<Value>(args, "default"));
  auto removed = dict.take(key.view());
  if (!removed) {
    if (!fallback) return error_at(span, missing_key(key.view()));
    return finish_with(args, std::move(*fallback));
  }
  return finish_with(args, std::move(*removed));
}

bool is_one_of(std::string_view method, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names) {
    if (n == method) return true;
  }
  return false;
}

}  // namespace

SourceResult<Value> value_call_mutating_method(Value& place, std::string_view method, Arguments args, Span span) {
  if (place.is(Tag::Array) && is_one_of(method, {"push", "pop", "insert", "remove"})) {
    return array_mutating(place.as_array_mut(), method, args, span);
  }
  if (place.is(Tag::Dict) && is_one_of(method, {"insert", "remove"})) {
    return dict_mutating(place.as_dict_mut(), method, args, span);
  }
  return no_method(place, method, span);
}

SourceResult<Value*> value_call_access_method(Value& place, std::string_view method, Arguments args, Span span) {
  if (place.is(Tag::Array) && is_one_of(method, {"first", "last", "at"})) {
    Array& array = place.as_array_mut();
    std::size_t at = 0;
    if (method == "at") {
      ZARVO_TRY(index, args_expect<std::int64_t>(args, "index"));
      const auto resolved = resolve_index(index, array.size(), IndexRule::Item);
      if (!resolved) return error_at(span, out_of_bounds(index, array.size()));
      at = *resolved;
    } else {
      if (array.empty()) return error_at(span, "array is empty");
      at = method == "first" ? 0 : array.size() - 1;
    }
    ZARVO_TRY_VOID(args_finish(args));
    return &array.at_mut(at);
  }
  if (place.is(Tag::Dict) && method == "at") {
    ZARVO_TRY(key, args_expect<Str>(args, "key"));
    Value* slot = place.as_dict_mut().get_mut(key.view());
    if (!slot) {
      const HintedError missing{Str(missing_key(key.view())), CowVec<Str>{Str("use `insert` to add or update values")}};
      return std::unexpected(hinted_error_at_span(span, missing));
    }
    ZARVO_TRY_VOID(args_finish(args));
    return slot;
  }
  return no_method(place, method, span);
}

}  // namespace zarvo
