// Numbers in values: numeric tests, ranges, plurals, ordinals and roman numerals.

#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "locales.h"

namespace zarvo::csl::detail {

// The leading number of a text, clamped to a safe range (0 when there is none): style attributes
// and values may hold any digits.
long to_long(std::string_view s);

inline const std::set<std::string, std::less<>> kNumberVariables = {
    "chapter-number", "citation-number", "collection-number", "edition", "first-reference-note-number",
    "issue", "locator", "number", "number-of-pages", "number-of-volumes", "page", "page-first",
    "part-number", "printing-number", "section", "supplement-number", "version", "volume"};

// A value is numeric when it is numbers, each with letters around it at most, joined by
// commas, ampersands or hyphens ("12", "2nd", "L2", "3-5", "1, 3 & 5").
bool is_numeric(std::string_view s);

std::string trim_spaces(std::string_view s);

// The two ends of a range written "a-b" or "a–b" (spaces around the dash allowed), when both
// are numbers behind the same letters ("110-5", "N110 - N115") or both roman numerals ("i-ix").
struct RangeEnds {
  std::string a_prefix, a_digits, b_prefix, b_digits;
  bool numeric = true;  // digits rather than roman numerals
};

std::optional<RangeEnds> range_ends(std::string_view part);

// A value as written, an escaped hyphen ("3\\-B": no range) read as a plain one.
std::string unescape_hyphens(std::string_view s);

// A piece that is no range: escaped hyphens become plain ones and the spaces around a dash go.
std::string plain_range_text(std::string_view part);

// A value counts as more than one when it lists numbers ("1, 3", "1 & 3", "213 and 235", with the
// locale's word for "and") or holds a true range; "3\-B" and "Michaelson-Morely" are one.
bool is_plural_value(std::string_view s, std::string_view and_term = {});

std::string roman(long n);

std::string ordinal(const Locales& loc, long n, std::string_view gender);

std::string long_ordinal(const Locales& loc, long n, std::string_view gender);

}  // namespace zarvo::csl::detail
