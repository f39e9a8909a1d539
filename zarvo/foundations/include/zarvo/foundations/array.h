#pragma once

// Arrays: the index rules, the element operations that the evaluator also applies to arrays in
// assignable places, the casts and builders that make arrays of other values, and the bound on
// the length of arrays that the library builds.

#include <cstdint>
#include <optional>
#include <span>

#include "zarvo/foundations/descriptors.h"
#include "zarvo/foundations/diag.h"
#include "zarvo/foundations/value.h"

namespace zarvo {

// The longest array the library builds from a size that a document chooses (ranges,
// flattening, repetition, concatenation), so that no document can exhaust memory that way.
// (The fuzz build, ZARVO_FUZZ_BOUNDS, lowers this bound and those of strings and content, so
// that no single operation runs for long under the sanitizers.)
#ifdef ZARVO_FUZZ_BOUNDS
inline constexpr std::size_t kMaxArrayLen = std::size_t{1} << 16;
#else
inline constexpr std::size_t kMaxArrayLen = std::size_t{1} << 24;
#endif
// "the array would have more than {kMaxArrayLen} items"
Str array_too_large_error();

// The item that `index` designates among `len` items (0 <= i < len; a negative index counts from
// the end), or nothing when it is out of bounds.
std::optional<std::size_t> array_resolve_index(std::int64_t index, std::size_t len) noexcept;
// The position between items (0 <= i <= len) that `index` designates.
std::optional<std::size_t> array_resolve_position(std::int64_t index, std::size_t len) noexcept;

// "array index out of bounds (index: {index}, len: {len})", the index as the user gave it.
Str array_index_out_of_bounds_error(std::int64_t index, std::size_t len);
// ... followed by " and no default value was specified".
Str array_index_out_of_bounds_no_default_error(std::int64_t index, std::size_t len);

// The operations behind the element methods; none changes the array when it fails.
StrResult<Value> array_at(const Array& array, std::int64_t index, std::optional<Value> default_value);
StrResult<Value> array_first(const Array& array);
StrResult<Value> array_last(const Array& array);
void array_push(Array& array, Value value);
StrResult<Value> array_pop(Array& array);
StrResult<void> array_insert(Array& array, std::int64_t index, Value value);
StrResult<Value> array_remove(Array& array, std::int64_t index, std::optional<Value> default_value);
// `end` wins over `count`; the end is start + count (wrapping) when only `count` is given.
StrResult<Array> array_slice(const Array& array, std::int64_t start, std::optional<std::int64_t> end,
                             std::optional<std::int64_t> count);
bool array_contains(const Array& array, const Value& value);
// The items of `a`, then those of `b`; fails beyond the length bound.
StrResult<Array> array_concat(Array a, const Array& b);
// The items repeated `count` times; "cannot repeat this array {count} times" beyond the bound.
StrResult<Array> array_repeat(const Array& array, std::uint64_t count);

// Casts: an array ("expected array, found {type}"); and the `array` constructor's conversion of
// an array, bytes (one integer per byte) or a version (its components).
StrResult<Array> array_from_value(Value v);
StrResult<Array> to_array_from_value(Value v);

// Builders of arrays from other values, in the source's order.
Value array_of_two_values(Value a, Value b);
Value str_list_into_value(std::span<const Str> list);
Array dict_pairs_array(const Dict& dict);
Array dict_keys_array(const Dict& dict);
Array dict_values_array(const Dict& dict);
Array bytes_to_array(const Bytes& bytes);
Array version_to_array(const Version& version);
// An argument list of one positional number (a float when it exceeds the integer range), the
// list and its item carrying the span: how a nesting depth is passed to a user function.
Arguments single_number_list(std::uint64_t number, Span span);

// The `range` function, bound both in the array type's scope and in the global scope.
const FuncDescriptor& array_range_func() noexcept;

}  // namespace zarvo
