// The array value: index rules, element operations, casts and builders.

#include "zarvo/foundations/array.h"

#include <limits>
#include <string>

#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/ops.h"

namespace zarvo {

Str array_too_large_error() {
  return Str("the array would have more than " + std::to_string(kMaxArrayLen) + " items");
}

namespace {

// A negative index counts from the end; a sum that leaves the 64-bit range is out of bounds.
std::optional<std::int64_t> from_end(std::int64_t index, std::size_t len) noexcept {
  if (index >= 0) return index;
  std::int64_t resolved;
  // With length 3, index -1 resolves to 2, while -4 resolves to -1 and is refused.
  if (__builtin_add_overflow(index, static_cast<std::int64_t>(len), &resolved) || resolved < 0) return std::nullopt;
  return resolved;
}

}  // namespace

// Resolves an index that must name an existing item, so with length 3 the valid range is -3 to 2.
// An empty array has no valid index.
std::optional<std::size_t> array_resolve_index(std::int64_t index, std::size_t len) noexcept {
  const auto i = from_end(index, len);
  if (!i || static_cast<std::uint64_t>(*i) >= len) return std::nullopt;
  return static_cast<std::size_t>(*i);
}

// Resolves a place between items, so the length itself is allowed: with length 3, position 3 is
// the end. Insertion and slice bounds use this one; reading or removing an item needs
// array_resolve_index.
std::optional<std::size_t> array_resolve_position(std::int64_t index, std::size_t len) noexcept {
  const auto i = from_end(index, len);
  if (!i || static_cast<std::uint64_t>(*i) > len) return std::nullopt;
  return static_cast<std::size_t>(*i);
}

Str array_index_out_of_bounds_error(std::int64_t index, std::size_t len) {
  return Str("array index out of bounds (index: " + std::to_string(index) + ", len: " + std::to_string(len) + ")");
}

Str array_index_out_of_bounds_no_default_error(std::int64_t index, std::size_t len) {
  return array_index_out_of_bounds_error(index, len) + " and no default value was specified";
}

namespace {
constexpr std::string_view kEmpty = "array is empty";
}  // namespace

StrResult<Value> array_at(const Array& array, std::int64_t index, std::optional<Value> default_value) {
  if (const auto i = array_resolve_index(index, array.size())) return array[*i];
  // The default counts only when the index is out of bounds; a valid index ignores it.
  if (default_value) return std::move(*default_value);
  return std::unexpected(array_index_out_of_bounds_no_default_error(index, array.size()));
}

StrResult<Value> array_first(const Array& array) {
  if (array.empty()) return fail(kEmpty);
  return array.front();
}

StrResult<Value> array_last(const Array& array) {
  if (array.empty()) return fail(kEmpty);
  return array.back();
}

void array_push(Array& array, Value value) { array.push_back(std::move(value)); }

StrResult<Value> array_pop(Array& array) {
  if (array.empty()) return fail(kEmpty);
  // The value is moved out before the slot is dropped, and the empty check above keeps `size() -
  // 1` from wrapping around.
  Value out = std::move(array.at_mut(array.size() - 1));
  array.pop_back();
  return out;
}

// A negative index is resolved against the length before the insertion: -1 in an array of three
// means position 2, so the new item lands before the last one.
StrResult<void> array_insert(Array& array, std::int64_t index, Value value) {
  const auto i = array_resolve_position(index, array.size());
  if (!i) return std::unexpected(array_index_out_of_bounds_error(index, array.size()));
  array.insert(*i, std::move(value));
  return {};
}

StrResult<Value> array_remove(Array& array, std::int64_t index, std::optional<Value> default_value) {
  const auto i = array_resolve_index(index, array.size());
  if (!i) {
    if (default_value) return std::move(*default_value);
    return std::unexpected(array_index_out_of_bounds_no_default_error(index, array.size()));
  }
  // The item must be moved out first, as erasing shifts the later items into its place.
  Value out = std::move(array.at_mut(*i));
  array.erase(*i);
  return out;
}

// An explicit end takes precedence over a count, and with neither the slice runs to the end of the
// array. The end is exclusive. Both bounds are resolved as positions, and one that is out of range
// is an error, not clipped.
StrResult<Array> array_slice(const Array& array, std::int64_t start, std::optional<std::int64_t> end,
                             std::optional<std::int64_t> count) {
  const std::size_t len = array.size();
  std::int64_t end_index = static_cast<std::int64_t>(len);
  if (end) {
    end_index = *end;
  } else if (count) {
    // Two's-complement sum, resolved like any index.
    end_index = static_cast<std::int64_t>(static_cast<std::uint64_t>(start) + static_cast<std::uint64_t>(*count));
  }
  const auto from = array_resolve_position(start, len);
  if (!from) return std::unexpected(array_index_out_of_bounds_error(start, len));
  const auto to = array_resolve_position(end_index, len);
  if (!to) return std::unexpected(array_index_out_of_bounds_error(end_index, len));
  // An end before the start gives an empty slice: from 3 to 1, `last` becomes 3 and the range is
  // empty.
  const std::size_t last = std::max(*from, *to);
  return Array(array.begin() + *from, array.begin() + last);
}

bool array_contains(const Array& array, const Value& value) {
  for (const Value& item : array) {
    if (value_equal(item, value)) return true;
  }
  return false;
}

StrResult<Array> array_concat(Array a, const Array& b) {
  if (a.empty()) return b;
  // Comparing against the room that is left avoids an overflowing sum of both sizes. The inner
  // minimum keeps the subtraction from going below zero when `a` is already past the limit.
  if (b.size() > kMaxArrayLen - std::min(a.size(), kMaxArrayLen)) return std::unexpected(array_too_large_error());
  a.append_range(b.begin(), b.end());
  return a;
}

StrResult<Array> array_repeat(const Array& array, std::uint64_t count) {
  if (array.empty() || count == 0) return Array();
  // Dividing the limit avoids the product, which could overflow before being compared. The check
  // above ensures that the divisor is not zero, and once this passes, `size * count` is within the
  // limit and fits the reservation.
  if (count > kMaxArrayLen / array.size()) {
    return fail("cannot repeat this array " + std::to_string(count) + " times");
  }
  Array out;
  out.reserve(array.size() * count);
  for (std::uint64_t i = 0; i < count; ++i) out.append_range(array.begin(), array.end());
  return out;
}

// ---- casts ---------------------------------------------------------------------------------

StrResult<Array> array_from_value(Value v) {
  if (v.is(Tag::Array)) return v.take_array();
  return mismatch_type(kArrayType, v);
}

// Converts where array_from_value only accepts: bytes become an array of integers and a version an
// array of its components. Any other kind gives an error naming the three accepted types.
StrResult<Array> to_array_from_value(Value v) {
  switch (v.tag()) {
    case Tag::Array: return v.take_array();
    case Tag::Bytes: return bytes_to_array(v.as_bytes());
    case Tag::Version: return version_to_array(v.as_version());
    default:
      return mismatch(InputSpec::of(kArrayType) | InputSpec::of(kBytesType) | InputSpec::of(kVersionType), v);
  }
}

// ---- builders ------------------------------------------------------------------------------

Value array_of_two_values(Value a, Value b) {
  Array pair;
  pair.reserve(2);
  pair.push_back(std::move(a));
  pair.push_back(std::move(b));
  return Value::array(std::move(pair));
}

Value str_list_into_value(std::span<const Str> list) {
  Array out;
  out.reserve(list.size());
  for (const Str& s : list) out.push_back(Value::str(s));
  return Value::array(std::move(out));
}

// Each entry becomes a two-item array of key and value, in the dictionary's index order: (a: 1, b:
// 2) gives (("a", 1), ("b", 2)). The key and value lists below follow the same order, so their
// items correspond by index.
Array dict_pairs_array(const Dict& dict) {
  Array out;
  out.reserve(dict.size());
  for (std::size_t i = 0; i < dict.size(); ++i) {
    out.push_back(array_of_two_values(Value::str(dict.key_at(i)), dict.value_at(i)));
  }
  return out;
}

Array dict_keys_array(const Dict& dict) {
  Array out;
  out.reserve(dict.size());
  for (std::size_t i = 0; i < dict.size(); ++i) out.push_back(Value::str(dict.key_at(i)));
  return out;
}

Array dict_values_array(const Dict& dict) {
  Array out;
  out.reserve(dict.size());
  for (std::size_t i = 0; i < dict.size(); ++i) out.push_back(dict.value_at(i));
  return out;
}

Array bytes_to_array(const Bytes& bytes) {
  Array out;
  out.reserve(bytes.size());
  // `char` may be signed; without the cast the byte 0xFF could come out as -1 instead of 255.
  for (const char c : bytes.view()) out.push_back(Value::integer(static_cast<unsigned char>(c)));
  return out;
}

Array version_to_array(const Version& version) {
  Array out;
  out.reserve(version.size());
  for (const std::uint32_t c : version) out.push_back(Value::integer(c));
  return out;
}

Arguments single_number_list(std::uint64_t number, Span span) {
  // Integers are signed 64-bit values, so a number above 9223372036854775807 becomes a float,
  // which may round it, instead of turning negative.
  Value v = number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                ? Value::integer(static_cast<std::int64_t>(number))
                : Value::float_(static_cast<double>(number));
  Arguments args(span);
  // The missing name makes this a positional argument; the item and its value share the span.
  args.items.push_back(ArgItem{span, std::nullopt, std::move(v), span});
  return args;
}

}  // namespace zarvo
