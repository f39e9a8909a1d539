#pragma once

// Strings as the standard library sees them: byte indices on character boundaries, grapheme
// clusters, repetition, and the conversions between values and text.

#include <cstdint>
#include <string_view>

#include "zarvo/foundations/diag.h"
#include "zarvo/foundations/value.h"

namespace zarvo {

// Repetitions and other string builders refuse results longer than this many bytes.
#ifdef ZARVO_FUZZ_BOUNDS
inline constexpr std::uint64_t kMaxStrBytes = std::uint64_t{1} << 20;
#else
inline constexpr std::uint64_t kMaxStrBytes = std::uint64_t{1} << 28;
#endif

// Resolves a byte index (negative counts from the end) to a position on a character boundary,
// or "string index out of bounds (index: {index}, len: {len})" / "string index {index} is not a
// character boundary".
StrResult<std::size_t> str_locate(std::string_view text, std::int64_t index);

// The text repeated `count` times, or "cannot repeat this string {count} times" when the
// result would be too large.
StrResult<Str> str_repeat(const Str& text, std::uint64_t count);

// The extended grapheme clusters of a text, in order (a `for` loop over a string visits them);
// the array-size error when there are more than an array holds.
StrResult<Array> str_clusters(std::string_view text);
// The byte length of the first / the start of the last extended grapheme cluster.
std::size_t str_first_cluster_len(std::string_view text);
std::size_t str_last_cluster_start(std::string_view text);

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool utf8_valid(std::string_view bytes) noexcept;

// A `str` or `symbol` holding exactly one Unicode scalar value; "expected exactly one
// character" otherwise.
StrResult<char32_t> char_from_value(Value v);

// What `str(..)` accepts: an integer (formatted once the base is known) or a finished text.
struct ToStr {
  bool is_int = false;
  std::int64_t i = 0;
  Str text;
};
StrResult<ToStr> to_str_from_value(Value v);

}  // namespace zarvo
