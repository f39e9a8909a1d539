#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace folivra {

// The size of a JSON text as a parser would build it, found in one pass without parsing,
// so that a text can be refused before it costs memory. `values` is an upper bound on the
// number of values (1 + the commas + the opening brackets outside strings); `depth` is the
// deepest nesting of arrays and objects. The scan stops early once `values` passes
// `value_limit` or `depth` passes `depth_limit`.
struct JsonShape {
  std::uint64_t values = 0;
  std::size_t depth = 0;
};
JsonShape measure_json(std::string_view text, std::uint64_t value_limit = UINT64_MAX,
                       std::size_t depth_limit = SIZE_MAX);

// Both bounds at once: nothing, or the cause ("nesting deeper than N levels", "more than N
// JSON values").
std::expected<void, std::string> check_json_limits(std::string_view text, std::size_t max_depth,
                                                   std::uint64_t max_values);

std::string json_depth_cause(std::size_t max_depth);
std::string json_values_cause(std::uint64_t max_values);

}  // namespace folivra
