#pragma once
// Helpers the two bibliography readers share.

#include <optional>
#include <string>
#include <string_view>

#include "zarvo/csl/bibliography_data.h"

namespace zarvo::bib::detail {

// How deep `parent` chains and crossref/xdata chains may go, and how deep braces may nest.
inline constexpr std::size_t kMaxParentDepth = 32;
inline constexpr std::size_t kMaxInheritDepth = 64;
inline constexpr std::size_t kMaxBraceDepth = 128;
// How many fields one entry may give (inherited fields come on top); real entries have a few
// dozen.
inline constexpr std::size_t kMaxEntryFields = 4096;

// Reads an EDTF date or interval: "2004", "2004-05", "2004-05-17", "2004-21" (spring), "-0044",
// "2004?", "2004~", "2004%", "2001/2004", "2004/..", "../2004". Nothing when the text is none.
std::optional<EntryDate> parse_edtf(std::string_view text);

// A month as a number: "1".."12", "jan".."dec" and English month names (any case).
int parse_month(std::string_view text);

std::string_view trim(std::string_view s);
std::string to_lower(std::string_view s);

// Turns combining marks into precomposed letters where Unicode has them.
std::string nfc(std::string_view utf8);

}  // namespace zarvo::bib::detail
