#pragma once

// Rules every format shares: how a decoded map may become a datetime, the limits of nesting,
// the texts of refused items, UTF-8 checks and the shortest text of a float.

#include <cstdint>
#include <string>
#include <string_view>

#include "zarvo/foundations/value.h"

namespace zarvo::loading {

// Nesting limits: of the JSON and YAML readers, of the CBOR reader, of XML elements, and of
// every writer (deeper values fail instead of exhausting the stack).
inline constexpr std::size_t kTextNestingLimit = 128;
inline constexpr std::size_t kCborNestingLimit = 256;
inline constexpr std::size_t kXmlNestingLimit = 256;
inline constexpr std::size_t kWriteNestingLimit = 256;
inline constexpr std::string_view kRecursionLimit = "recursion limit exceeded";

// The dictionary of one decoded map, or the datetime its one-entry TOML form stands for.
Value value_from_map(Dict dict);

// "invalid type: {found}, expected {expected}"
std::string invalid_type(std::string_view found, std::string_view expected = "a zarvo value");

bool valid_utf8(std::string_view text) noexcept;

// The shortest decimal digits that read back as `v`, with the exponent style of the format:
// JSON "1e+16", YAML "1e16"; "NaN", "inf" and "-inf" for the values without digits (writers
// that have their own forms for those check first).
enum class ExponentStyle : std::uint8_t { Json, Yaml };
std::string float_text(double v, ExponentStyle style);

// The decimal text of a 128-bit integer.
std::string int128_text(__int128 v);
std::string uint128_text(unsigned __int128 v);

}  // namespace zarvo::loading
