#pragma once

// Reading numbers from text, and the saturating float-to-integer conversion.

#include <cstdint>
#include <optional>
#include <string_view>

namespace zarvo {

// An optional "+" or "-", then one or more ASCII digits, nothing else, in range.
std::optional<std::int64_t> parse_decimal_int(std::string_view text) noexcept;

// An optional sign, then digits with an optional fraction and exponent, or "inf", "infinity",
// "nan" in any letter case; the nearest float. Out of range is not an error: "1e400" reads as
// infinity and "1e-400" as zero (with the sign).
std::optional<double> parse_decimal_float(std::string_view text) noexcept;

// Truncates toward zero; NaN gives 0; beyond the range gives the nearest end.
std::int64_t saturating_int(double x) noexcept;

}  // namespace zarvo
