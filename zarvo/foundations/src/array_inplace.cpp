/*
 * Runs the array and dictionary methods that change a collection in place, and those that give
 * access to an item for assignment. The two public functions choose by the kind of the value and
 * the method name, and report an unknown combination as a missing method. For changes, a KnownSize
 * is read first, adjusted by the helper that makes the change, and stored back on success.
 * Leftover arguments are an error in each method.
 */
#include <cstdint>
#include <limits>
#include <string>

#include "zarvo/foundations/args_typed.h"
#include "zarvo/foundations/array.h"
#include "zarvo/foundations/descriptors.h"
#include "zarvo/foundations/inplace.h"
#include "zarvo/foundations/repr.h"

namespace zarvo {

namespace {

std::string missing_key(std::string_view key) { return "dictionary does not contain key " + str_repr(key).str(); }

std::unexpected<DiagList> no_method(const Value& place, std::string_view method, Span span) {
  return error_at(span, "type " + std::string(value_type(place).long_name) + " has no method `" + std::string(method) + "`");
}

// Replaces the result with an error when arguments are left over, so the caller must have taken
// all of its own before this.
template <class T>
SourceResult<T> finish_with(const Arguments& args, T result) {
  auto done = args_finish(args);
  if (!done) return std::unexpected(std::move(done.error()));
  return result;
}

// The collection's size (value_expanded_size) across one change, while it is known: 0 stands
// for unknown. Measuring the whole collection after every call would make a loop of calls
// quadratic, so each change adds what it put in and takes off what it took out.
class KnownSize {
 public:
  // Built before the change, because its starting value is the size that the later additions and
  // removals are counted from.
  explicit KnownSize(const Value& place) : size_(value_known_size(place)) {
    // A saturated size no longer tells what a removal leaves.
    if (size_ == std::numeric_limits<std::uint64_t>::max()) size_ = 0;
  }
  void add(const Value& item) {
    if (size_ == 0) return;
    const std::uint64_t n = value_expanded_size(item);
    // Staying strictly below the maximum keeps a saturated value from being recorded as an exact
    // size. Once the size is 0 it remains unknown for the rest of the change.
    size_ = n < std::numeric_limits<std::uint64_t>::max() - size_ ? size_ + n : 0;
  }
  void take_off(const Value& item) {
    const std::uint64_t n = size_ != 0 ? value_expanded_size(item) : 0;
    // 10 less 3 leaves 7. An item as large as the whole recorded size leaves 0, which reads as
    // unknown, and the comparison also keeps the subtraction from wrapping.
    size_ = n < size_ ? size_ - n : 0;
  }
  // Stores the size for a collection that still holds items (an empty one needs no walk).
  void store(const Value& place) const {
    // A size that the value already knows is left alone.
    if (size_ != 0 && value_known_size(place) == 0) value_cache_size(place, size_);
  }

 private:
  std::uint64_t size_;
};

// The caller must have checked the method name: whatever is not push, pop or insert is treated as
// remove.
SourceResult<Value> array_mutating(Array& array, std::string_view method, Arguments& args, Span span,
                                   KnownSize& size) {
  if (method == "push") {
    ZARVO_TRY(value, args_expect<Value>(args, "value"));
    if (array.size() >= kMaxArrayLen) return error_at(span, array_too_large_error());
    // Measured before the move in the next line, which gives the value away.
    size.add(value);
    array_push(array, std::move(value));
    return finish_with(args, Value::none());
  }
  if (method == "pop") {
    auto last = array_pop(array);
    if (!last) return error_at(span, last.error());
    // The removed item is still whole here; it is moved into the result only afterwards.
    size.take_off(*last);
    return finish_with(args, std::move(*last));
  }
  if (method == "insert") {
    ZARVO_TRY(index, args_expect<std::int64_t>(args, "index"));
    ZARVO_TRY(value, args_expect<Value>(args, "value"));
    if (array.size() >= kMaxArrayLen) return error_at(span, array_too_large_error());
    // This copy is kept because the value is moved into the array, yet its size may be counted
    // only after the insertion has succeeded.
    const Value inserted = value;
    auto done = array_insert(array, index, std::move(value));
    if (!done) return error_at(span, done.error());
    size.add(inserted);
    return finish_with(args, Value::none());
  }
  // remove
  ZARVO_TRY(index, args_expect<std::int64_t>(args, "index"));
  ZARVO_TRY(fallback, args_named<Value>(args, "default"));
  const std::size_t len = array.size();
  auto removed = array_remove(array, index, std::move(fallback));
  if (!removed) return error_at(span, removed.error());
  // The default comes back without a removal.
  if (array.size() < len) size.take_off(*removed);
  return finish_with(args, std::move(*removed));
}

SourceResult<Value> dict_mutating(Dict& dict, std::string_view method, Arguments& args, Span span, KnownSize& size) {
  ZARVO_TRY(key, args_expect<Str>(args, "key"));
  if (method == "insert") {
    ZARVO_TRY(value, args_expect<Value>(args, "value"));
    // An existing key is overwritten, so the old value's size goes off before the new one is
    // added: 10 with an old value of 4 and a new one of 1 becomes 7. The old value must be
    // measured before insert replaces it.
    if (const Value* old = dict.get(key.view())) size.take_off(*old);
    size.add(value);
    dict.insert(std::move(key), std::move(value));
    return finish_with(args, Value::none());
  }
  // remove
  ZARVO_TRY(fallback, args_named<Value>(args, "default"));
  auto removed = dict.take(key.view());
  if (!removed) {
    // The fallback matters only for an absent key. Nothing was removed in that case, so the size
    // stays as it is.
    if (!fallback) return error_at(span, missing_key(key.view()));
    return finish_with(args, std::move(*fallback));
  }
  size.take_off(*removed);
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
  KnownSize size(place);
  // The name is checked before mutable access is requested, so an unknown method leaves the
  // collection alone and falls through to the error at the end.
  if (place.is(Tag::Array) && is_one_of(method, {"push", "pop", "insert", "remove"})) {
    auto result = array_mutating(place.as_array_mut(), method, args, span, size);
    if (result) size.store(place);
    return result;
  }
  if (place.is(Tag::Dict) && is_one_of(method, {"insert", "remove"})) {
    auto result = dict_mutating(place.as_dict_mut(), method, args, span, size);
    if (result) size.store(place);
    return result;
  }
  return no_method(place, method, span);
}

// The returned pointer leads into the collection held by `place`, so it must be used before items
// are added or removed there. There is no default as in array_at: a missing item is an error,
// because an assignment needs an existing slot.
SourceResult<Value*> value_call_access_method(Value& place, std::string_view method, Arguments args, Span span) {
  if (place.is(Tag::Array) && is_one_of(method, {"first", "last", "at"})) {
    Array& array = place.as_array_mut();
    std::size_t at = 0;
    if (method == "at") {
      ZARVO_TRY(index, args_expect<std::int64_t>(args, "index"));
      const auto resolved = array_resolve_index(index, array.size());
      if (!resolved) return error_at(span, array_index_out_of_bounds_error(index, array.size()));
      at = *resolved;
    } else {
      // This check also keeps `size() - 1` in the next line from wrapping around for an empty
      // array.
      if (array.empty()) return error_at(span, "array is empty");
      at = method == "first" ? 0 : array.size() - 1;
    }
    ZARVO_TRY_VOID(args_finish(args));
    return &array.at_mut(at);
  }
  if (place.is(Tag::Dict) && method == "at") {
    ZARVO_TRY(key, args_expect<Str>(args, "key"));
    // A missing key is not created here; the error points to `insert` for that.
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
