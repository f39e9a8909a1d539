#pragma once

// The two textual faces of a value: its repr (code-like text for `repr`, messages and data
// writers) and its display (the content shown when a value is placed in markup), with the
// number and list formats they share.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zarvo/foundations/value.h"

namespace zarvo {

Str value_repr(const Value& value);
Content value_display(const Value& value);

// x rounded to `decimals` (halves away from zero) when given; "NaN"; the separator form
// (at least one fractional digit, exponent form from 1e16 up and below 1e-4) when forced,
// else the plain form (shortest digits, no exponent); then the suffix.
Str format_float(double x, std::optional<std::uint8_t> decimals, bool force_separator, std::string_view suffix);
// "NaN"; U+2212 and the plain form of the magnitude for negatives; "0" for -0.0.
Str display_float(double x);
// Digits in base 2..36 (lowercase), U+2212 before a negative number.
Str format_int_radix(std::int64_t value, int base);
// The shortest round-trip decimal digits of x in plain form (no exponent), "inf"/"-inf".
std::string float_plain(double x);

Str str_repr(std::string_view text);
std::string format_paren_list(std::span<const std::string> parts, bool trailing_comma);
std::string join_with_conjunction(std::span<const std::string> items, std::string_view conjunction);

Str points_repr(double points);
Str length_repr(const Length& length);
Str angle_repr(const Angle& angle);
Str ratio_repr(double ratio);
Str fraction_repr(double fraction);
Str rel_repr(const Rel& rel);
Str version_repr(const Version& version);
Str version_display(const Version& version);
Str datetime_repr(const Datetime& datetime);
Str duration_repr(const Duration& duration);
Str func_repr(const Function& func);
Str args_repr(const Arguments& args);
// The UTF-8 form of one character.
Str char_to_str(char32_t ch);

}  // namespace zarvo
